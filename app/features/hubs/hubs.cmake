halvix_feature(hubs)
