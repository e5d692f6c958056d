halvix_feature(sharing USES ai_host ai_usage messages auth)
