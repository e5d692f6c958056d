halvix_feature(sessions)
