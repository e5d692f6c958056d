halvix_feature(ai_hub)
