halvix_feature(privacy SHOWS sharing_people USES ai_usage)
