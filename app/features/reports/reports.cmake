halvix_feature(reports)
