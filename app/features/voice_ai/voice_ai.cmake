halvix_feature(voice_ai SHOWS agent_relay USES calls)

# The speech engines include GLib's headers, which must not meet other files of a batch.
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/speech/system_stt_engine_gstreamer.cpp
  TARGET_DIRECTORY app PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
