halvix_feature(sharing)
