# Libraries loaded on first use: a shared library binds its calls into them
# through trampolines (cmake/lazy_bind) that load them at the first call, so
# a start that makes none maps none of them. On Linux x86-64 only; elsewhere
# the libraries are linked as usual.
set(HALVIX_BIND_ON_FIRST_USE OFF)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(HALVIX_BIND_ON_FIRST_USE ON)
  enable_language(ASM)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
endif()

# halvix_bind_on_first_use(TARGET ARCHIVE LIBRARIES lib.so... [INIT function...]
#                          [FORBIDDEN regex]): TARGET, the shared library made
# of ARCHIVE's objects, binds every symbol of LIBRARIES those objects import
# on first use. The trampolines are made from the archive at every link, so
# a new call gets one without a list to keep. INIT names the functions
# after which the libraries' variables the objects read are copied; a
# variable read with no INIT fails the build. The linked TARGET must not
# need a library whose name matches FORBIDDEN.
function(halvix_bind_on_first_use target archive)
  cmake_parse_arguments(B "" "FORBIDDEN" "LIBRARIES;INIT" ${ARGN})
  set(_dir ${CMAKE_SOURCE_DIR}/cmake/lazy_bind)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${target}_first_use_trampolines.S)
  set(_init)
  foreach(_f ${B_INIT})
    list(APPEND _init --init ${_f})
  endforeach()
  add_custom_command(OUTPUT ${_out}
    COMMAND ${Python3_EXECUTABLE} ${_dir}/lazy_bind.py --nm ${CMAKE_NM} --objdump ${CMAKE_OBJDUMP}
      --archive $<TARGET_FILE:${archive}> --out ${_out} ${_init} ${B_LIBRARIES}
    DEPENDS ${archive} ${_dir}/lazy_bind.py
    COMMENT "Binding ${target}'s calls into libraries on first use"
    VERBATIM)
  target_sources(${target} PRIVATE ${_out} ${_dir}/lazy_bind_resolver.cpp)
  set_source_files_properties(${_dir}/lazy_bind_resolver.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
  # The libraries stay on the link line; with nothing left to take from them
  # they are not needed.
  target_link_options(${target} PRIVATE -Wl,--as-needed)
  if(B_FORBIDDEN)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DREADELF=${CMAKE_READELF} -DLIBRARY=$<TARGET_FILE:${target}>
        "-DFORBIDDEN=${B_FORBIDDEN}" -P ${_dir}/check_needed.cmake
      VERBATIM)
  endif()
endfunction()

# The program's library: what the sign-in screen does not use loads with its
# first call. GStreamer, and GObject and GIO, which only its GStreamer code
# calls, with the first media call; the MQTT client (and with it OpenSSL's
# TLS library) with the first live link after a sign-in; OpenSSL's crypto
# library with the first pinned certificate; libarchive with the first
# model or pack unpacked; libqrencode with the first QR code drawn; the X
# extensions the screen capture and the video views use (RandR, Composite,
# XShm in libXext) with their first call. Qt Multimedia is a module of its own
# (app/modules/qt_multimedia), so none of them may be needed at start.
# Tests and benchmarks hold the app's code themselves and link them all
# directly.
function(halvix_libraries_on_first_use target archive)
  if(NOT HALVIX_BIND_ON_FIRST_USE OR NOT GSTREAMER_FOUND)
    return()
  endif()
  set(_libraries)
  foreach(_lib ${GSTREAMER_LINK_LIBRARIES})
    if(_lib MATCHES "/lib(gst[^/]*|gobject-2\\.0|gio-2\\.0)\\.so$")
      list(APPEND _libraries ${_lib})
    endif()
  endforeach()
  foreach(_lib ${QRENCODE_LINK_LIBRARIES} ${XCAPTURE_LINK_LIBRARIES} ${XVIDEOBLIT_LINK_LIBRARIES})
    if(_lib MATCHES "/lib(qrencode|Xrandr|Xcomposite|Xext)\\.so$")
      list(APPEND _libraries ${_lib})
    endif()
  endforeach()
  list(APPEND _libraries $<TARGET_FILE:eclipse-paho-mqtt-c::paho-mqtt3as> $<TARGET_FILE:OpenSSL::Crypto>
    $<TARGET_FILE:LibArchive::LibArchive>)
  halvix_bind_on_first_use(${target} ${archive} LIBRARIES ${_libraries} INIT gst_init gst_init_check
    FORBIDDEN "^lib(gst|gobject-2\\.0|gio-2\\.0|Qt6Multimedia|paho-mqtt3as|crypto|ssl|archive|qrencode|Xrandr|Xcomposite|Xext)")
endfunction()
