# Precompiled headers: the standard, Qt and QCoro headers that most files
# include, parsed once instead of once per translation unit.
#
# halvix_precompile_headers(TARGET [CORE] [TESTS] [SHARE GROUP LIKE lib...])
# gives TARGET the header: the standard library's, Qt Core's, QCoro's and the
# most used widgets'. CORE keeps to the standard library's and Qt Core's (for
# targets that see neither QCoro nor widgets); TESTS adds GoogleTest's.
#
# Without SHARE the target makes the header itself, which pays off for a
# target of many translation units. With SHARE every target of GROUP reuses
# one header, made by a small target of its own that links LIKE. GCC takes a
# precompiled header only where -fPIC/-fPIE and the macros the headers look
# at (_REENTRANT from -pthread, QT_*_LIB) agree, so LIKE names what every
# target of the group links, and the group's targets are all programs or all
# libraries.
#
# HALVIX_PCH turns it on (the default preset); elsewhere, and in the asan
# preset, files keep being compiled on their own headers, so a file that does
# not include what it uses still shows.

option(HALVIX_PCH "Precompile the headers most files include" OFF)

if(HALVIX_PCH AND CCACHE_PROGRAM)
  # ccache caches a compile that uses a precompiled header only when told
  # that the header's macros and __TIME__ may be taken as they are.
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
      ${CCACHE_PROGRAM})
endif()

set(HALVIX_PCH_HEADERS
  <algorithm> <functional> <memory> <optional> <utility> <vector>
  <QByteArray> <QDateTime> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue>
  <QList> <QObject> <QPointer> <QString> <QStringList> <QVariant> <QVariantMap>)
set(HALVIX_PCH_APP_HEADERS <qcoro/qcorotask.h> <QWidget> <QLabel> <QPainter> <QBoxLayout>)
# Not Qt Test's: its headers read QT_TESTCASE_BUILDDIR, which each test
# binary defines as its own folder.
set(HALVIX_PCH_TEST_HEADERS <gtest/gtest.h>)

function(halvix_precompile_headers target)
  if(NOT HALVIX_PCH)
    return()
  endif()
  cmake_parse_arguments(P "CORE;TESTS" "SHARE" "LIKE" ${ARGN})
  set(_headers ${HALVIX_PCH_HEADERS})
  if(NOT P_CORE)
    list(APPEND _headers ${HALVIX_PCH_APP_HEADERS})
  endif()
  if(P_TESTS)
    list(APPEND _headers ${HALVIX_PCH_TEST_HEADERS})
  endif()
  if(NOT P_SHARE)
    target_precompile_headers(${target} PRIVATE ${_headers})
    return()
  endif()
  set(_host halvix_pch_${P_SHARE})
  if(NOT TARGET ${_host})
    set(_source ${CMAKE_BINARY_DIR}/pch/${_host}.cpp)
    file(CONFIGURE OUTPUT ${_source} CONTENT "int main() { return 0; }\n")
    get_target_property(_type ${target} TYPE)
    if(_type STREQUAL "EXECUTABLE")
      add_executable(${_host} EXCLUDE_FROM_ALL ${_source})
    else()
      add_library(${_host} OBJECT EXCLUDE_FROM_ALL ${_source})
    endif()
    set_target_properties(${_host} PROPERTIES UNITY_BUILD OFF AUTOMOC OFF)
    target_link_libraries(${_host} PRIVATE ${P_LIKE})
    target_precompile_headers(${_host} PRIVATE ${_headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${_host})
endfunction()
