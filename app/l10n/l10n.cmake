# The text catalogue: l10n_gen turns the data files beside this one into the
# AppLocalizations sources in the build folder. Each generated file compiles on
# its own (outside the unity batches) so the languages build in parallel.
set(_l10n_data ${CMAKE_CURRENT_LIST_DIR})
set(_l10n_gen_dir ${CMAKE_BINARY_DIR}/generated)
file(GLOB _l10n_inputs CONFIGURE_DEPENDS ${_l10n_data}/*.json)

set(_l10n_outputs ${_l10n_gen_dir}/l10n/app_localizations.h)
foreach(_lang en de es fr it fa ar zh zh_Hans)
  list(APPEND _l10n_outputs ${_l10n_gen_dir}/l10n/app_localizations_${_lang}.cpp)
endforeach()
foreach(_part 0 1)
  list(APPEND _l10n_outputs ${_l10n_gen_dir}/l10n/app_localizations_members_${_part}.cpp)
endforeach()

add_custom_command(
  OUTPUT ${_l10n_outputs}
  COMMAND l10n_gen ${_l10n_data} ${_l10n_gen_dir}
  DEPENDS l10n_gen ${_l10n_inputs}
  COMMENT "Generating the text catalogue"
  VERBATIM)

set_source_files_properties(${_l10n_outputs} PROPERTIES
  GENERATED ON SKIP_UNITY_BUILD_INCLUSION ON SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
target_sources(halvix_texts PRIVATE ${_l10n_outputs})
target_include_directories(halvix_texts PUBLIC ${_l10n_gen_dir})

# The shipped language-pack manifest (and any packs beside it).
file(GLOB _l10n_assets CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../assets/l10n/*.json)
qt_add_resources(app halvix_l10n_assets
  PREFIX /halvix/assets/l10n
  BASE ${CMAKE_CURRENT_LIST_DIR}/../assets/l10n
  FILES ${_l10n_assets})
