# The fonts the design names, compiled into the library as resources.
file(GLOB_RECURSE _halvix_font_files CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/../../assets/fonts/*.ttf
  ${CMAKE_CURRENT_LIST_DIR}/../../assets/fonts/*.otf)
qt_add_resources(app halvix_fonts
  PREFIX /halvix/fonts
  BASE ${CMAKE_CURRENT_LIST_DIR}/../../assets/fonts
  FILES ${_halvix_font_files})

# The widget library sees no services, sessions, storage or network (texts
# and plain helpers are fine): a file that includes them fails the configure
# step.
file(GLOB_RECURSE _halvix_ds_sources CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/*.h ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
foreach(_f ${_halvix_ds_sources})
  file(STRINGS ${_f} _bad REGEX "#include [<\"](core/(shared/services|services|theme|startup)|features)/|#include <Q(Network|WebSocket|DBus|NetworkAccessManager)")
  if(_bad)
    message(FATAL_ERROR "${_f} reaches outside the design system: ${_bad}")
  endif()
endforeach()
