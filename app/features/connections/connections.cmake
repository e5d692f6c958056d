halvix_feature(connections)
