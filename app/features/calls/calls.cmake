halvix_feature(calls)
