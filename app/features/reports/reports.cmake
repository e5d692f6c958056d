halvix_feature(reports USES devices)
