halvix_feature(settings)
