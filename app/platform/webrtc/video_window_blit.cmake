# A video view's frames go to the X server at their own size and the server
# scales them into the window (shared memory and the render extension).
pkg_check_modules(XVIDEOBLIT IMPORTED_TARGET xrender xext)
if(XVIDEOBLIT_FOUND)
  target_link_libraries(halvix_platform PRIVATE PkgConfig::XVIDEOBLIT)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/video_window_blit.cpp
    TARGET_DIRECTORY app PROPERTIES COMPILE_DEFINITIONS HALVIX_HAVE_XVIDEOBLIT)
endif()
# Xlib's macros must not meet other files of a batch, nor the layer's
# precompiled Qt headers come after them.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/video_window_blit.cpp
  TARGET_DIRECTORY app PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
