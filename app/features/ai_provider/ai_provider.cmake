halvix_feature(ai_provider USES ai_usage ai_host local_ai settings wallet billing auth)
