# Qt Multimedia, in a module loaded when the app first plays a source or
# takes a still (platform/qt_multimedia_module.h): the app's code does not
# link it, so a start maps none of it and of the audio libraries under it.
# It goes beside the app library, and beside the tests and benchmarks, which
# hold the app's code themselves; whatever links `app` has it built.
halvix_walled_library(halvix_qt_multimedia_objects ${_app_root} DIRS modules/qt_multimedia)
halvix_app_layer(halvix_qt_multimedia_objects)
target_include_directories(halvix_qt_multimedia_objects PRIVATE ${CMAKE_BINARY_DIR}/walled/halvix_platform)
target_link_libraries(halvix_qt_multimedia_objects PRIVATE Qt6::Multimedia QCoro6::Core)
add_library(halvix_qt_multimedia MODULE $<TARGET_OBJECTS:halvix_qt_multimedia_objects>)
target_link_libraries(halvix_qt_multimedia PRIVATE Qt6::Multimedia QCoro6::Core)
set_target_properties(halvix_qt_multimedia PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${HALVIX_DATA_DIR})
add_custom_command(TARGET halvix_qt_multimedia POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tests ${CMAKE_BINARY_DIR}/bench
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:halvix_qt_multimedia> ${CMAKE_BINARY_DIR}/tests/
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:halvix_qt_multimedia> ${CMAKE_BINARY_DIR}/bench/)
add_dependencies(app halvix_qt_multimedia)
