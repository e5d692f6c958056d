# The fonts the design names, compiled into the library as resources.
file(GLOB_RECURSE _halvix_font_files CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/../../assets/fonts/*.ttf
  ${CMAKE_CURRENT_LIST_DIR}/../../assets/fonts/*.otf)
# Stored uncompressed: the font database reads them in place.
qt_add_resources(halvix_ui halvix_fonts
  PREFIX /halvix/fonts
  OPTIONS --no-compress
  BASE ${CMAKE_CURRENT_LIST_DIR}/../../assets/fonts
  FILES ${_halvix_font_files})
