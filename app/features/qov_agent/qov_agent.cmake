halvix_feature(qov_agent)
