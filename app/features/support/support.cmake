halvix_feature(support)
