halvix_feature(settings USES privacy presence local_ai ai_host ai_usage billing auth sessions device_groups voice_ai cameras calls)
