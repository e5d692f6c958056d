halvix_feature(messages SHOWS calls connections USES ai_calls)
