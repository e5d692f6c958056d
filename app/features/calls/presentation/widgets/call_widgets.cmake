# The background pictures of the call console's effects sheet, as resources
# under :/halvix/assets/call_backgrounds/.
file(GLOB _call_background_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../../../../assets/call_backgrounds/*.jpg)
qt_add_resources(app halvix_call_backgrounds
  PREFIX /halvix/assets/call_backgrounds
  BASE ${CMAKE_CURRENT_LIST_DIR}/../../../../assets/call_backgrounds
  FILES ${_call_background_files})
