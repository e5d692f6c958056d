halvix_feature(privacy USES ai_usage)
