# Compiler settings shared by every target.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

set(CMAKE_UNITY_BUILD_BATCH_SIZE 12)

add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)
# QCoro's headers trip this one on g++ 12.
add_compile_options(-Wno-unused-parameter -Wno-subobject-linkage)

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
