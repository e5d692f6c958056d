halvix_feature(wallet)
