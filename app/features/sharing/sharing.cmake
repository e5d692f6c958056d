halvix_feature(sharing USES messages)
