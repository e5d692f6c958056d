halvix_feature(dashboard SHOWS cameras USES energy)
