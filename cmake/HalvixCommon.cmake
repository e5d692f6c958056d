# Compiler settings shared by every target.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

set(CMAKE_UNITY_BUILD_BATCH_SIZE 24)

add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)
# QCoro's headers trip this one on g++ 12.
add_compile_options(-Wno-unused-parameter -Wno-subobject-linkage)

# lld where it is installed: a test program holding the app's code links in
# about half a second with it, against about eight with ld.bfd, and there are
# over two hundred such programs.
option(HALVIX_LINK_WITH_LLD "Link with lld where it is installed" ON)
if(HALVIX_LINK_WITH_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld HALVIX_LLD_LINKS)
  if(HALVIX_LLD_LINKS)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Packs a library's relative relocations (DT_RELR): the loader reads a table
# a fraction of the size at every start. lld 14 knows them by their older
# option, which leaves out what -z pack-relative-relocs adds: the need of
# glibc's GLIBC_ABI_DT_RELR version, without which glibc refuses to load the
# library. One reference to the version's symbol brings it in.
function(halvix_pack_relative_relocs target)
  if(NOT HALVIX_LLD_LINKS)
    target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
    return()
  endif()
  get_target_property(_dir ${target} BINARY_DIR)
  set(_relr ${_dir}/${target}_relr.cpp)
  file(CONFIGURE OUTPUT ${_relr} CONTENT [[
// Makes the library need glibc's GLIBC_ABI_DT_RELR version, as its packed
// relative relocations require. Retained, so that a link dropping unused
// sections keeps the reference.
extern "C" __attribute__((visibility("default"))) char GLIBC_ABI_DT_RELR;
__attribute__((used, retain)) static const void* const kNeedsPackedRelocations = &GLIBC_ABI_DT_RELR;
]])
  target_sources(${target} PRIVATE ${_relr})
  set_source_files_properties(${_relr} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_link_options(${target} PRIVATE LINKER:--pack-dyn-relocs=relr)
endfunction()

# Flags the tests' own code is compiled with on top of the build type's; the
# app's objects keep the build type's alone. The default preset compiles the
# tests unoptimised and without debug information, a fifth less work: the
# app they run on is optimised either way, a test program is stripped of its
# debug information at link, and a failure names its file and line anyway.
set(HALVIX_TEST_CXX_FLAGS "" CACHE STRING "Compiler flags for the tests' own code")

if(HALVIX_SANITIZE)
  # g++'s "undefined" leaves out a double cast to an integer it does not fit.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
  # Line tables are all a sanitizer report needs (the preset asks for -g1);
  # compressed, the test programs stay small enough for a small disk.
  add_link_options(-Wl,--compress-debug-sections=zlib)
endif()

# Adds every source under DIR (recursively) to TARGET. New files are picked up
# at the next build without editing any list.
function(halvix_glob_sources target dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
    ${dir}/*.cpp ${dir}/*.h)
  target_sources(${target} PRIVATE ${_srcs})
endfunction()

# A module the app loads when it first needs it (platform/beside_app_module.h),
# made of the objects of OBJECTS and linked with what follows. It goes beside
# the app library, and beside the tests and benchmarks and the app's code
# they run on.
function(halvix_beside_app_module target objects)
  add_library(${target} MODULE $<TARGET_OBJECTS:${objects}>)
  target_link_libraries(${target} PRIVATE ${ARGN})
  set_target_properties(${target} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${HALVIX_DATA_DIR})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tests ${CMAKE_BINARY_DIR}/bench
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${CMAKE_BINARY_DIR}/tests/
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${CMAKE_BINARY_DIR}/bench/)
endfunction()

# Qt's test library defines, in every file that links it, the absolute paths
# of that target's folders (for QFINDTESTDATA and QTEST_MAIN, which nothing
# here uses). Being on every command line, they kept ccache from reusing a
# compile made in another checkout, and they parted the tests' precompiled
# header per folder. Call after each find_package of Qt's Test component (the
# imported target belongs to the folder that found it).
function(halvix_qt_test_without_folders)
  if(NOT TARGET Qt6::Test)
    return()
  endif()
  get_target_property(_defs Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
  list(FILTER _defs EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
  set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${_defs}")
endfunction()
