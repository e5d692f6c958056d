# The text catalogue: l10n_gen turns the data files beside this one into the
# key headers (one per area: l10n/keys/<area>.h) and the tables behind them in
# the build folder. Each table compiles on its own (outside the unity batches)
# so the languages build in parallel.
set(_l10n_data ${CMAKE_CURRENT_LIST_DIR})
set(_l10n_gen_dir ${CMAKE_BINARY_DIR}/generated)
# A build folder from before the keys were split by area still holds the
# single generated interface; gone before the build looks at what changed,
# every object compiled over it is compiled again.
file(REMOVE ${_l10n_gen_dir}/l10n/app_localizations.h ${_l10n_gen_dir}/l10n/app_localizations_members_0.cpp
  ${_l10n_gen_dir}/l10n/app_localizations_members_1.cpp)
file(GLOB _l10n_inputs CONFIGURE_DEPENDS ${_l10n_data}/*.json)

# The areas are the keys' first words. The generator keeps their list in the
# build folder and rewrites it when an area comes or goes, and the build then
# reconfigures to name the headers; a new build folder reads them off the
# catalogue, one key a line.
set(_l10n_area_file ${_l10n_gen_dir}/l10n/areas.txt)
if(EXISTS ${_l10n_area_file})
  file(STRINGS ${_l10n_area_file} _l10n_areas)
else()
  file(STRINGS ${_l10n_data}/keys.json _l10n_names REGEX "^{\"name\": *\"[a-z]")
  set(_l10n_areas)
  foreach(_line ${_l10n_names})
    if(_line MATCHES "^{\"name\": *\"([a-z0-9]+)")
      list(APPEND _l10n_areas ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _l10n_areas)
  list(SORT _l10n_areas)
  list(JOIN _l10n_areas "\n" _l10n_area_list)
  file(WRITE ${_l10n_area_file} "${_l10n_area_list}\n")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_l10n_area_file})

set(_l10n_headers)
foreach(_area ${_l10n_areas})
  list(APPEND _l10n_headers ${_l10n_gen_dir}/l10n/keys/${_area}.h)
endforeach()
set(_l10n_sources ${_l10n_gen_dir}/l10n/app_localizations_keys.cpp)
foreach(_lang en de es fr it fa ar zh zh_Hans)
  list(APPEND _l10n_sources ${_l10n_gen_dir}/l10n/app_localizations_${_lang}.cpp)
endforeach()

add_custom_command(
  OUTPUT ${_l10n_headers} ${_l10n_sources}
  COMMAND l10n_gen ${_l10n_data} ${_l10n_gen_dir}
  DEPENDS l10n_gen ${_l10n_inputs}
  COMMENT "Generating the text catalogue"
  VERBATIM)

set_source_files_properties(${_l10n_headers} ${_l10n_sources} PROPERTIES
  GENERATED ON SKIP_UNITY_BUILD_INCLUSION ON SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
target_sources(halvix_texts PRIVATE ${_l10n_headers} ${_l10n_sources})
target_include_directories(halvix_texts PUBLIC ${_l10n_gen_dir})

# The shipped language-pack manifest (and any packs beside it).
file(GLOB _l10n_assets CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../assets/l10n/*.json)
qt_add_resources(app halvix_l10n_assets
  PREFIX /halvix/assets/l10n
  BASE ${CMAKE_CURRENT_LIST_DIR}/../assets/l10n
  FILES ${_l10n_assets})
