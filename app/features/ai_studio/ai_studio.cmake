halvix_feature(ai_studio)
