halvix_feature(settings USES privacy presence)
