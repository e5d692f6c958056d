# On-device AI: the catalogue entries, the user's choices, the access token,
# memory rules, the Edge AI pages and the use-case pages. The picture pages
# take photos with the shared capture page; the speech pages show the voice
# feature's services.
# The 3D scene is a module of its own, loaded when a mesh is first shown: its
# file is given to it before the feature takes the rest of the folder.
set(_mesh_qt3d features/local_ai/use_cases/object_detection/mesh_scene_qt3d.cpp)
halvix_walled_library(halvix_mesh_scene_objects ${_app_root} FILES ${_mesh_qt3d})
halvix_feature(local_ai SHOWS voice_ai)

# The deployment's default Hugging Face token. Empty unless a deployment sets
# it at configure time; never commit one.
set(HALVIX_HF_DEFAULT_TOKEN "" CACHE STRING "Default Hugging Face token of this deployment (keep empty in the repository)")
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/data/hf_token_storage.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS "HALVIX_HF_DEFAULT_TOKEN=\"${HALVIX_HF_DEFAULT_TOKEN}\"")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/data/hf_token_storage.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

# The image-to-3D page draws its mesh with Qt 3D, which only the module links.
# It goes beside the app library, and beside the tests and benchmarks, which
# hold the app's code themselves.
find_package(Qt6 REQUIRED COMPONENTS 3DCore 3DRender 3DInput 3DExtras GLOBAL)
halvix_app_layer(halvix_mesh_scene_objects)
target_include_directories(halvix_mesh_scene_objects PRIVATE ${CMAKE_BINARY_DIR}/walled/halvix_feature_local_ai
  ${CMAKE_BINARY_DIR}/walled/halvix_core)
target_link_libraries(halvix_mesh_scene_objects PRIVATE Qt6::Widgets QCoro6::Core
  Qt6::3DCore Qt6::3DRender Qt6::3DInput Qt6::3DExtras)
halvix_beside_app_module(halvix_mesh_scene halvix_mesh_scene_objects Qt6::Widgets QCoro6::Core
  Qt6::3DCore Qt6::3DRender Qt6::3DInput Qt6::3DExtras)
