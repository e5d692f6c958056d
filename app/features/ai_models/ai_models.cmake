halvix_feature(ai_models USES cameras misc)
