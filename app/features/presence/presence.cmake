halvix_feature(presence)
