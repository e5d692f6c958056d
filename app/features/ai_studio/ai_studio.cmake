halvix_feature(ai_studio USES messages)
