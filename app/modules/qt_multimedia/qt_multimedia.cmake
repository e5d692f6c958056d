# Qt Multimedia, in a module loaded when the app first plays a source or
# takes a still (platform/qt_multimedia_module.h): the app's code does not
# link it, so a start maps none of it and of the audio libraries under it.
# It goes beside the app library, and beside the tests and benchmarks, which
# hold the app's code themselves; whatever links `app` has it built.
halvix_walled_library(halvix_qt_multimedia_objects ${_app_root} DIRS modules/qt_multimedia)
halvix_app_layer(halvix_qt_multimedia_objects)
target_include_directories(halvix_qt_multimedia_objects PRIVATE ${CMAKE_BINARY_DIR}/walled/halvix_platform)
target_link_libraries(halvix_qt_multimedia_objects PRIVATE Qt6::Multimedia QCoro6::Core)
halvix_beside_app_module(halvix_qt_multimedia halvix_qt_multimedia_objects Qt6::Multimedia QCoro6::Core)
add_dependencies(app halvix_qt_multimedia)
