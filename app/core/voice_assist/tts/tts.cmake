# The system voice includes GLib's headers, which must not meet other files of a batch.
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/engines/espeak_speech_handle_gstreamer.cpp
  TARGET_DIRECTORY app PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
