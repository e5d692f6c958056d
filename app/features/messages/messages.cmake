halvix_feature(messages SHOWS calls connections USES ai_studio ai_calls)
