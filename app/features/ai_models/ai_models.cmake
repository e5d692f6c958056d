halvix_feature(ai_models USES misc)
