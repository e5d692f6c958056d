halvix_feature(devices SHOWS device_groups USES sessions)
