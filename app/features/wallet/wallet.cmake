halvix_feature(wallet SHOWS billing settings USES auth cameras)
