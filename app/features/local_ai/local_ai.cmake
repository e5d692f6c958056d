# On-device AI: the catalogue entries, the user's choices, the access token,
# memory rules and the Edge AI pages.
halvix_feature(local_ai SHOWS voice_ai)

# The deployment's default Hugging Face token. Empty unless a deployment sets
# it at configure time; never commit one.
set(HALVIX_HF_DEFAULT_TOKEN "" CACHE STRING "Default Hugging Face token of this deployment (keep empty in the repository)")
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/data/hf_token_storage.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS "HALVIX_HF_DEFAULT_TOKEN=\"${HALVIX_HF_DEFAULT_TOKEN}\"")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/data/hf_token_storage.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
