halvix_feature(location)
