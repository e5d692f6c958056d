# The app library's code laid out in the order a start runs it.
#
# A start touches code all over the app library (static initialisers, route
# registration, the services every feature makes), and the kernel maps 64 KiB
# around every page fault, so a start scattered over the library ends up with
# most of it resident. With HALVIX_STARTUP_ORDER (the release preset) every
# function and datum of the app's code is compiled into a section of its own
# and lld links `app_module` with the names listed in app/app_module.order
# first, in the order a start first reaches them, then what a signed-in
# session runs after the start: what a start needs sits together at the
# front of .text and .rodata, what a session adds right behind it, the rest
# stays on disk. The string literals the list names (after its symbols) go
# in front of the other read-only data in the same two parts
# (cmake/HalvixOrderStrings.cmake). The link also drops the sections nothing
# refers to.
#
# bench/startup/startup_order.py writes the list from a release build; a name
# the list holds that the library no longer has is skipped without a word, a
# function the list lacks goes behind the listed ones, so a stale list costs
# memory, never a build.
#
# The cost: compiling takes a few per cent longer and the objects are 5-10 %
# larger; lld links the library in under a second where GNU ld takes about
# seven. Without lld the release build compiles and links as the other
# presets do.

option(HALVIX_STARTUP_ORDER "Lay out the app library in the order a start runs its code (needs lld)" OFF)

set(HALVIX_STARTUP_ORDER_FILE ${CMAKE_SOURCE_DIR}/app/app_module.order)

if(HALVIX_STARTUP_ORDER)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld;LINKER:--symbol-ordering-file=${HALVIX_STARTUP_ORDER_FILE}" HALVIX_HAVE_LLD)
  if(NOT HALVIX_HAVE_LLD)
    message(STATUS "lld not found: the app library keeps the compiler's order")
  endif()
endif()

# Called once the app's targets exist (deferred to the end of the top folder).
function(_halvix_startup_order)
  if(NOT HALVIX_STARTUP_ORDER OR NOT HALVIX_HAVE_LLD OR NOT TARGET app_module)
    return()
  endif()
  get_property(_targets DIRECTORY ${CMAKE_SOURCE_DIR}/app PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_t ${_targets})
    get_target_property(_type ${_t} TYPE)
    if(_type MATCHES "^(OBJECT|STATIC|SHARED|MODULE)_LIBRARY$")
      target_compile_options(${_t} PRIVATE -ffunction-sections -fdata-sections)
    endif()
  endforeach()
  # Linked by ld.bfd otherwise: lld packs the relocations by its own option.
  if(NOT HALVIX_LLD_LINKS)
    get_target_property(_options app_module LINK_OPTIONS)
    list(FILTER _options EXCLUDE REGEX "pack-relative-relocs")
    set_target_properties(app_module PROPERTIES LINK_OPTIONS "${_options}")
    set(HALVIX_LLD_LINKS ON)
    halvix_pack_relative_relocs(app_module)
  endif()
  # The string literals the listed code names, gathered by a linker script
  # written from the same list.
  set(_strings ${CMAKE_BINARY_DIR}/app/app_module_strings.ld)
  add_custom_command(OUTPUT ${_strings}
    COMMAND ${CMAKE_COMMAND} -DORDER=${HALVIX_STARTUP_ORDER_FILE} -DOUT=${_strings}
      -P ${CMAKE_SOURCE_DIR}/cmake/HalvixOrderStrings.cmake
    DEPENDS ${HALVIX_STARTUP_ORDER_FILE} ${CMAKE_SOURCE_DIR}/cmake/HalvixOrderStrings.cmake
    COMMENT "Gathering the listed string literals" VERBATIM)
  add_custom_target(app_module_strings DEPENDS ${_strings})
  add_dependencies(app_module app_module_strings)
  target_link_options(app_module PRIVATE -fuse-ld=lld
    LINKER:--symbol-ordering-file=${HALVIX_STARTUP_ORDER_FILE} LINKER:--no-warn-symbol-ordering
    LINKER:--gc-sections LINKER:-T,${_strings})
  set_property(TARGET app_module APPEND PROPERTY LINK_DEPENDS ${HALVIX_STARTUP_ORDER_FILE} ${_strings})
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _halvix_startup_order)
