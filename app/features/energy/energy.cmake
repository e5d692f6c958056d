halvix_feature(energy)
