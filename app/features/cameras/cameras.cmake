halvix_feature(cameras USES camera_streaming calls billing misc)

# The viewer's player includes GLib's headers, which must not meet other files of a batch.
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/presentation/screens/camera_viewer_media.cpp
  TARGET_DIRECTORY app PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
