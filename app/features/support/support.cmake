halvix_feature(support USES calls)
