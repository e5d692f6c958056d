# Libraries whose code can only see what they are given.
#
# halvix_walled_library(TARGET ROOT [DIRS dir...] [FILES file...])
# compiles every .cpp under ROOT/<dir> (and each ROOT/<file>) that no library
# declared before it holds, each from its own place in the tree, and links
# their headers one by one into a folder of the build tree that is the
# library's include root. Its code then reaches nothing of ROOT that is not
# in the library or in a library it links: from core, "features/x/y.h" does
# not resolve, since core's include root holds core's headers and those of
# what core links, nothing more. A file belongs to exactly one library; the
# first one declared over a folder takes it. The library is an OBJECT
# library: the one that links it directly (the app) holds its code, so the
# process has one copy of every singleton.
function(halvix_walled_library target root)
  cmake_parse_arguments(W "" "" "DIRS;FILES" ${ARGN})
  set(_wall ${CMAKE_BINARY_DIR}/walled/${target})
  file(REMOVE_RECURSE ${_wall})
  foreach(_f ${W_FILES})
    get_property(_owner GLOBAL PROPERTY HALVIX_WALL_OWNER_${_f})
    if(_owner)
      message(FATAL_ERROR "${_f} is given to ${target} and to ${_owner}")
    endif()
  endforeach()
  set(_rel ${W_FILES})
  foreach(_d ${W_DIRS})
    file(GLOB_RECURSE _found CONFIGURE_DEPENDS RELATIVE ${root} ${root}/${_d}/*.cpp ${root}/${_d}/*.h)
    list(APPEND _rel ${_found})
  endforeach()
  set(_srcs)
  foreach(_f ${_rel})
    get_property(_owner GLOBAL PROPERTY HALVIX_WALL_OWNER_${_f})
    if(_owner)
      continue()
    endif()
    set_property(GLOBAL PROPERTY HALVIX_WALL_OWNER_${_f} ${target})
    list(APPEND _srcs ${root}/${_f})
    if(_f MATCHES "\\.h$")
      get_filename_component(_dir ${_wall}/${_f} DIRECTORY)
      file(MAKE_DIRECTORY ${_dir})
      file(CREATE_LINK ${root}/${_f} ${_wall}/${_f} SYMBOLIC)
    endif()
  endforeach()
  file(MAKE_DIRECTORY ${_wall})
  add_library(${target} OBJECT ${_srcs})
  target_include_directories(${target} PUBLIC ${_wall})
endfunction()

# Fails the configure with every source under ROOT that no walled library
# holds: a new folder needs a library (a feature its .cmake file).
function(halvix_check_walls_cover root)
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS RELATIVE ${root} ${root}/*.cpp ${root}/*.h)
  set(_loose)
  foreach(_f ${_all})
    get_property(_owner GLOBAL PROPERTY HALVIX_WALL_OWNER_${_f})
    if(NOT _owner)
      list(APPEND _loose ${_f})
    endif()
  endforeach()
  if(_loose)
    list(JOIN _loose "\n  " _lines)
    message(FATAL_ERROR "No library holds these sources (a feature folder needs its <name>.cmake):\n  ${_lines}")
  endif()
endfunction()
