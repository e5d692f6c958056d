halvix_feature(wallet SHOWS billing USES auth)
