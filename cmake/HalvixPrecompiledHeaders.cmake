# Precompiled headers: the standard, Qt and QCoro headers that most files
# include, parsed once per target instead of once per translation unit.
#
# halvix_precompile_headers(TARGET [CORE] [EXTRA header ...])
# gives TARGET a precompiled header of the standard library's, Qt Core's,
# QCoro's and the most used widgets' headers; CORE keeps to the standard
# library's and Qt Core's (for a target that sees neither QCoro nor widgets);
# EXTRA adds more (the test and benchmark frameworks').
#
# Making the header costs about as much as compiling a batch or two, and
# loading it about 1.5 s of each file that uses it, so it pays off only where
# many batches share it. GCC takes a precompiled header only where every
# macro it was made with is defined the same way (a macro added on top is
# fine while the header does not name it), so targets built with the same
# definitions share one (halvix_share_precompiled_headers(TARGET FROM)): the
# layers above the platform take the platform's, every test the one of
# halvix_test_pch and every benchmark the one of halvix_bench_pch, targets
# that exist only to make them. Should their macros ever part,
# -Winvalid-pch stops the build.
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
# What most test and benchmark files include on top. Most test programs
# also set up the test world (support/test_world.h, which look_shots.h
# builds on): its services and fakes cost about three seconds of each batch
# that includes them, more than the bigger header costs the others to load.
# Named in quotes, the header finds them on the tests' include path.
set(HALVIX_PCH_TEST_HEADERS <gtest/gtest.h> <QTest> <QSignalSpy> <QApplication> <QDir> <QFile>
  <QTemporaryDir> <QLineEdit> <QImage> [["support/test_world.h"]] [["support/look_shots.h"]])
set(HALVIX_PCH_BENCH_HEADERS <benchmark/benchmark.h> <QApplication> <QImage> <QTemporaryDir>
  <QElapsedTimer>)

function(halvix_precompile_headers target)
  if(NOT HALVIX_PCH)
    return()
  endif()
  cmake_parse_arguments(P "CORE" "" "EXTRA" ${ARGN})
  set(_headers ${HALVIX_PCH_HEADERS})
  if(NOT P_CORE)
    list(APPEND _headers ${HALVIX_PCH_APP_HEADERS})
  endif()
  list(APPEND _headers ${P_EXTRA})
  target_precompile_headers(${target} PRIVATE ${_headers})
endfunction()

function(halvix_share_precompiled_headers target from)
  if(NOT HALVIX_PCH)
    return()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${from})
endfunction()
