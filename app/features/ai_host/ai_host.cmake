halvix_feature(ai_host)
