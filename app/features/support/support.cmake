halvix_feature(support SHOWS support_consent)
