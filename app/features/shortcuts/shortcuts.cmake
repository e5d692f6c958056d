halvix_feature(shortcuts)
