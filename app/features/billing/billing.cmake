halvix_feature(billing)
