halvix_feature(privacy)
