# cmake -DORDER=<app/app_module.order> -DOUT=<linker script> -P HalvixOrderStrings.cmake
#
# Writes the linker script that gathers the string literals a start reads,
# then those the session after it reads, in front of the library's other
# read-only data. lld merges the literals (and the constants) of every
# object into a few sections of its own and lays the pieces out by their
# hash, so a start that reads a few hundred strings touches pages all over
# them; the literals live in sections named after the function that first
# used them, and the order file lists, after its symbols, the ones the
# start's code and data name (with the constants and the functions' jump
# tables, which have no symbol either), then, after a marker line, the
# session's.
file(STRINGS ${ORDER} _lines REGEX "^(\\.rodata\\.|# strings of the session$)")
set(_start)
set(_session)
set(_part _start)
foreach(_line IN LISTS _lines)
  if(_line STREQUAL "# strings of the session")
    set(_part _session)
  else()
    string(APPEND ${_part} "    *(${_line})\n")
  endif()
endforeach()
set(_script "/* Written from ${ORDER} by cmake/HalvixOrderStrings.cmake. */\n")
if(_start OR _session)
  string(APPEND _script "SECTIONS {\n  .rodata.start : {\n${_start}  }\n  .rodata.session : {\n${_session}  }\n}\nINSERT BEFORE .rodata;\n")
endif()
# Rewritten only when it changes, so an unchanged list relinks nothing.
file(WRITE ${OUT}.new "${_script}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
