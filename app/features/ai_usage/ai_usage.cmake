halvix_feature(ai_usage SHOWS sharing_people)
