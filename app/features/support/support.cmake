halvix_feature(support USES calls SHOWS support_consent)
