halvix_feature(ai_usage)
