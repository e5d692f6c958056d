halvix_feature(ai_chat SHOWS voice_ai USES messages)
