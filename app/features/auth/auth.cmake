halvix_feature(auth USES calls)
