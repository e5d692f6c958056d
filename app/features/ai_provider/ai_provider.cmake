halvix_feature(ai_provider USES ai_host local_ai billing auth)
