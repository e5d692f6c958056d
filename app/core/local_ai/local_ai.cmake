# The hub knowledge that grounds hosted chat ships as an asset under
# :/halvix/assets/local_ai/duv/.
qt_add_resources(app halvix_duv_assets
  PREFIX /halvix/assets/local_ai/duv
  BASE ${CMAKE_CURRENT_LIST_DIR}/../../assets/local_ai/duv
  FILES ${CMAKE_CURRENT_LIST_DIR}/../../assets/local_ai/duv/hub_knowledge.md)
