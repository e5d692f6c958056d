halvix_feature(settings USES local_ai ai_host ai_usage billing auth sessions voice_ai calls)
