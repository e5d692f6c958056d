halvix_feature(spaces)
