halvix_feature(cameras USES camera_streaming calls billing)
