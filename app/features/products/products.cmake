halvix_feature(products USES billing)
