# The network camera player's pipeline, in a module loaded when a camera
# tile first plays a stream (platform/media/network_video_source.h). It
# links GStreamer itself; the app has started GStreamer, from the same
# libraries, before it calls the module. It goes beside the app library,
# and beside the tests and benchmarks, which hold the app's code
# themselves; whatever links `app` has it built.
pkg_check_modules(CAMERA_MEDIA_GST REQUIRED IMPORTED_TARGET gstreamer-1.0 gstreamer-app-1.0 gstreamer-video-1.0
  gio-2.0)
halvix_walled_library(halvix_camera_media_objects ${_app_root} DIRS modules/camera_media)
halvix_app_layer(halvix_camera_media_objects)
# GLib's headers must not meet other files of a batch.
set_target_properties(halvix_camera_media_objects PROPERTIES UNITY_BUILD OFF)
target_include_directories(halvix_camera_media_objects PRIVATE ${CMAKE_BINARY_DIR}/walled/halvix_platform)
target_link_libraries(halvix_camera_media_objects PRIVATE Qt6::Gui Qt6::Network PkgConfig::CAMERA_MEDIA_GST)
halvix_beside_app_module(halvix_camera_media halvix_camera_media_objects Qt6::Gui Qt6::Network PkgConfig::CAMERA_MEDIA_GST)
target_link_options(halvix_camera_media PRIVATE -Wl,--as-needed)
add_dependencies(app halvix_camera_media)
