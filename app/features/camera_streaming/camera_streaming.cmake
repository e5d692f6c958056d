halvix_feature(camera_streaming USES calls)
