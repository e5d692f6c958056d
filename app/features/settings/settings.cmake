halvix_feature(settings USES privacy presence local_ai ai_host ai_usage sessions device_groups)
