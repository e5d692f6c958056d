halvix_feature(extension)
