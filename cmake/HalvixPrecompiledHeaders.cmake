# Precompiled headers: the standard, Qt and QCoro headers that most files
# include, parsed once instead of once per translation unit.
#
# halvix_precompile_headers(TARGET [CORE] [TESTS])
# gives TARGET the shared header: the standard library's, Qt Core's, QCoro's
# and the most used widgets'. CORE leaves the widgets out (for the kit and the
# texts, which see no widgets); TESTS adds GoogleTest's and Qt Test's. The
# header is made once per kind of target (library or program, hidden or
# default visibility, which headers) by a small target of its own, and every target of that kind reuses it: GCC takes a precompiled
# header only where -fPIC/-fPIE agree.
#
# HALVIX_PCH turns it off; the asan preset keeps it off, so that its
# non-unity build still shows a file that does not include what it uses.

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
  <QList> <QObject> <QPointer> <QString> <QStringList> <QVariant> <QVariantMap>
  <qcoro/qcorotask.h>)
set(HALVIX_PCH_WIDGET_HEADERS <QWidget> <QLabel> <QPainter> <QBoxLayout>)
set(HALVIX_PCH_TEST_HEADERS <gtest/gtest.h> <QSignalSpy> <QTest>)

function(halvix_precompile_headers target)
  if(NOT HALVIX_PCH)
    return()
  endif()
  cmake_parse_arguments(P "CORE;TESTS" "" "" ${ARGN})
  get_target_property(_type ${target} TYPE)
  get_target_property(_visibility ${target} CXX_VISIBILITY_PRESET)
  if(_type STREQUAL "EXECUTABLE")
    set(_kind program)
  else()
    set(_kind library)
  endif()
  if(_visibility STREQUAL "hidden")
    string(APPEND _kind _hidden)
  endif()
  if(P_CORE)
    string(APPEND _kind _core)
  endif()
  if(P_TESTS)
    string(APPEND _kind _tests)
  endif()
  set(_host halvix_pch_${_kind})
  if(NOT TARGET ${_host})
    set(_source ${CMAKE_BINARY_DIR}/pch/${_host}.cpp)
    file(CONFIGURE OUTPUT ${_source} CONTENT "int main() { return 0; }\n")
    if(_type STREQUAL "EXECUTABLE")
      add_executable(${_host} EXCLUDE_FROM_ALL ${_source})
    else()
      add_library(${_host} OBJECT EXCLUDE_FROM_ALL ${_source})
    endif()
    set_target_properties(${_host} PROPERTIES UNITY_BUILD OFF AUTOMOC OFF)
    if(_visibility STREQUAL "hidden")
      set_target_properties(${_host} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    endif()
    target_link_libraries(${_host} PRIVATE Qt6::Core QCoro6::Core)
    target_precompile_headers(${_host} PRIVATE ${HALVIX_PCH_HEADERS})
    if(NOT P_CORE)
      target_link_libraries(${_host} PRIVATE Qt6::Gui Qt6::Widgets)
      target_precompile_headers(${_host} PRIVATE ${HALVIX_PCH_WIDGET_HEADERS})
    endif()
    if(P_TESTS)
      target_link_libraries(${_host} PRIVATE Qt6::Test GTest::gtest)
      target_precompile_headers(${_host} PRIVATE ${HALVIX_PCH_TEST_HEADERS})
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${_host})
endfunction()
