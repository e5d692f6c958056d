# The device and interface icons the components draw, as resources under
# :/halvix/assets/icons/.
file(GLOB _halvix_icon_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../../../assets/icons/*.svg)
qt_add_resources(halvix_ui halvix_component_icons
  PREFIX /halvix/assets/icons
  BASE ${CMAKE_CURRENT_LIST_DIR}/../../../assets/icons
  FILES ${_halvix_icon_files})
