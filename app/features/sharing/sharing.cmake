halvix_feature(sharing SHOWS sharing_people USES ai_host ai_usage messages auth)
