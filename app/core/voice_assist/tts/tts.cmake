# The system voice includes GLib's headers, which must not meet other files of a batch.
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/engines/espeak_speech_handle_gstreamer.cpp
  TARGET_DIRECTORY app PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

# sherpa-onnx's libraries, when scripts/setup fetched them, go beside the app
# library (and beside the tests and benchmarks, which hold the app's code
# themselves); the neural voices load them at run time.
set(_sherpa ${CMAKE_SOURCE_DIR}/scripts/sherpa-onnx/node_modules/sherpa-onnx-linux-x64)
if(EXISTS ${_sherpa}/libsherpa-onnx-c-api.so)
  foreach(_dir ${HALVIX_DATA_DIR} ${CMAKE_BINARY_DIR}/tests ${CMAKE_BINARY_DIR}/bench)
    file(COPY ${_sherpa}/libsherpa-onnx-c-api.so ${_sherpa}/libonnxruntime.so DESTINATION ${_dir})
  endforeach()
endif()
