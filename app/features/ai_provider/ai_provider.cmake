halvix_feature(ai_provider)
