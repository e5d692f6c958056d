# Compiler settings shared by every target.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

set(CMAKE_UNITY_BUILD_BATCH_SIZE 12)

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
