halvix_feature(ai_host USES ai_usage calls local_ai)
