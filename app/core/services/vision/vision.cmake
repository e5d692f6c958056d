# The vision helper's script ships as an asset under :/halvix/assets/python/.
qt_add_resources(app halvix_python_assets
  PREFIX /halvix/assets/python
  BASE ${CMAKE_CURRENT_LIST_DIR}/../../../assets/python
  FILES ${CMAKE_CURRENT_LIST_DIR}/../../../assets/python/face_recognition_service.py)

# Each vision source is compiled on its own: their file-local helpers share
# names with those of other services.
file(GLOB _vision_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp ${CMAKE_CURRENT_LIST_DIR}/../../utils/*.cpp)
set_source_files_properties(${_vision_sources} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

# The on-device model catalogue ships as an asset under :/halvix/assets/local_ai/.
qt_add_resources(app halvix_local_ai_assets
  PREFIX /halvix/assets/local_ai
  BASE ${CMAKE_CURRENT_LIST_DIR}/../../../assets/local_ai
  FILES ${CMAKE_CURRENT_LIST_DIR}/../../../assets/local_ai/model_catalog.json)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/../../local_ai/model_catalog.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
