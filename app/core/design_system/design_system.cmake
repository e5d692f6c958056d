# The fonts the design names, compiled into the library as resources.
file(GLOB_RECURSE _halvix_font_files CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/../../assets/fonts/*.ttf
  ${CMAKE_CURRENT_LIST_DIR}/../../assets/fonts/*.otf)
qt_add_resources(app halvix_fonts
  PREFIX /halvix/fonts
  BASE ${CMAKE_CURRENT_LIST_DIR}/../../assets/fonts
  FILES ${_halvix_font_files})
