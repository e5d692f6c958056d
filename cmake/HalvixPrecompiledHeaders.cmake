# Precompiled headers: the standard, Qt and QCoro headers that most files
# include, parsed once per target instead of once per translation unit.
#
# halvix_precompile_headers(TARGET [CORE])
# gives TARGET a precompiled header of the standard library's, Qt Core's,
# QCoro's and the most used widgets' headers; CORE keeps to the standard
# library's and Qt Core's (for a target that sees neither QCoro nor widgets).
#
# Making the header costs about as much as compiling two batches, so it pays
# off only for a target of many translation units (the app's libraries, the
# demo backend). GCC takes a precompiled header only where every macro of the
# command line agrees, and CMake defines some per target and folder
# (_REENTRANT from -pthread, QT_TESTCASE_BUILDDIR), so a test binary of one
# or two batches would pay for a header of its own. Targets of one folder
# built with the same definitions share one header
# (halvix_share_precompiled_headers(TARGET FROM)); should their macros ever
# part, -Winvalid-pch stops the build.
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

function(halvix_precompile_headers target)
  if(NOT HALVIX_PCH)
    return()
  endif()
  cmake_parse_arguments(P "CORE" "" "" ${ARGN})
  set(_headers ${HALVIX_PCH_HEADERS})
  if(NOT P_CORE)
    list(APPEND _headers ${HALVIX_PCH_APP_HEADERS})
  endif()
  target_precompile_headers(${target} PRIVATE ${_headers})
endfunction()

function(halvix_share_precompiled_headers target from)
  if(NOT HALVIX_PCH)
    return()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${from})
endfunction()
