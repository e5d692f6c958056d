halvix_feature(ai_calls SHOWS calls)
