halvix_feature(dashboard USES energy privacy)
