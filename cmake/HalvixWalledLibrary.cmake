# A library whose code can only see what it is given.
#
# halvix_walled_library(TARGET ROOT DIRS dir... [FILES file...])
# links every .cpp/.h under ROOT/<dir> (and each ROOT/<file>) one by one into a
# folder of the build tree and compiles them from there, with that folder as the
# include root. A file inside can then reach nothing of ROOT that is not in the
# library or in a library it links: neither "core/shared/..." nor a relative
# "../shared/..." resolves, since the folders around the links hold no more than
# the links. The library is an OBJECT library: the one that links it directly
# (the app) holds its code, so the process has one copy of every singleton.
function(halvix_walled_library target root)
  cmake_parse_arguments(W "" "" "DIRS;FILES" ${ARGN})
  set(_wall ${CMAKE_BINARY_DIR}/walled/${target})
  file(REMOVE_RECURSE ${_wall})
  set(_rel ${W_FILES})
  foreach(_d ${W_DIRS})
    file(GLOB_RECURSE _found CONFIGURE_DEPENDS RELATIVE ${root} ${root}/${_d}/*.cpp ${root}/${_d}/*.h)
    list(APPEND _rel ${_found})
  endforeach()
  set(_srcs)
  foreach(_f ${_rel})
    get_filename_component(_dir ${_wall}/${_f} DIRECTORY)
    file(MAKE_DIRECTORY ${_dir})
    file(CREATE_LINK ${root}/${_f} ${_wall}/${_f} SYMBOLIC)
    list(APPEND _srcs ${_wall}/${_f})
  endforeach()
  add_library(${target} OBJECT ${_srcs})
  target_include_directories(${target} PUBLIC ${_wall})
endfunction()
