halvix_feature(settings USES privacy presence local_ai)
