# On-device AI: the catalogue entries, the user's choices, the access token,
# memory rules, the Edge AI pages and the use-case pages. The picture pages
# take photos with the cameras' capture page; the speech pages show the voice
# feature's services.
halvix_feature(local_ai SHOWS voice_ai USES cameras)

# The deployment's default Hugging Face token. Empty unless a deployment sets
# it at configure time; never commit one.
set(HALVIX_HF_DEFAULT_TOKEN "" CACHE STRING "Default Hugging Face token of this deployment (keep empty in the repository)")
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/data/hf_token_storage.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS "HALVIX_HF_DEFAULT_TOKEN=\"${HALVIX_HF_DEFAULT_TOKEN}\"")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/data/hf_token_storage.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

# The image-to-3D page draws its mesh with Qt 3D.
find_package(Qt6 REQUIRED COMPONENTS 3DCore 3DRender 3DInput 3DExtras GLOBAL)
target_link_libraries(halvix_feature_local_ai PRIVATE Qt6::3DCore Qt6::3DRender Qt6::3DInput Qt6::3DExtras)
# Qt 3D's headers must not meet other files of a batch.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/use_cases/object_detection/mesh_scene.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
