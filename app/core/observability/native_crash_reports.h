#pragma once

// Crashes that end the process (a segmentation fault, an abort, a bus or
// arithmetic fault, an illegal instruction) leave a report on disk, written
// from the signal handler with nothing but system calls; the next start
// hands each report to the crash reporter as a fatal event and removes it
// once the endpoint took it. Reports wait while no endpoint is set; only the
// newest few are kept. Process-wide; owns nothing but the handler's buffers.

#include <QString>

class NativeCrashReports {
public:
  static constexpr int keptReports = 10;

  // <support>/crash_reports
  static QString folder();
  // From now on a fatal signal writes a report into `folder` and then ends
  // the process as the signal would have. `release` names this build.
  static void installHandler(const QString& folder, const QString& release);
  // The reports an earlier run left in `folder`, as fatal events; each file
  // goes once the endpoint has taken its event. How many were handed on.
  static int sendPending(const QString& folder);
};
