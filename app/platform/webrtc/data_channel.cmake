# The data channel speaks to webrtcbin; GLib's headers must not meet other files of a batch.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/webrtc_data_channel.cpp
  TARGET_DIRECTORY app PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
