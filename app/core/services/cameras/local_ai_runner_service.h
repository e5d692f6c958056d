#pragma once

// The camera AI runner: a Python script that ships with the application and
// works for the signed-in user against the backend, for the user's cameras.
// It belongs to the account session: the session's end stops it, and the
// next account starts its own, with its own identity. Once per session the
// splash starts it; `restart` starts it again.
//
// Secrets never reach the runner's command line, which every local user can
// read: "--token" and "--auth-token" carry "-", and the two values go to the
// runner as one JSON line on its standard input, which then closes. Every
// line the runner prints is logged with both values masked.
//
// Everything logged also goes to the diagnostic log.
//
// Each run has its own number: a stopped run's late exit changes neither
// the process, the running flag nor the status of a newer one.

#include "core/app_root/account_session.h"
#include "core/runtime/value_notifier.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class LocalAiRunnerService {
public:
  explicit LocalAiRunnerService(AccountSession::Key);
  ~LocalAiRunnerService();
  LocalAiRunnerService(const LocalAiRunnerService&) = delete;
  LocalAiRunnerService& operator=(const LocalAiRunnerService&) = delete;
  static LocalAiRunnerService& instance() { return AccountSession::current().get<LocalAiRunnerService>(); }

  // The log, oldest line first, at most RunnerLog::kMaxLines lines.
  ValueNotifier<QStringList>& logs() { return m_logs; }
  // From the start of a run until it ends.
  ValueNotifier<bool>& running() { return m_running; }
  // The runner's state, one of the status texts.
  ValueNotifier<QString>& status() { return m_status; }
  // Whether startIfNeeded started a run in this session.
  bool hasStarted() const { return m_started; }

  // Runs when forced or when no run was started in this session yet;
  // completes when that run has ended.
  QCoro::Task<> startIfNeeded(bool force = false);
  QCoro::Task<> restart();
  // Asks the running process to end; nothing when none runs.
  QCoro::Task<> stop();
  void clearLogs();

  // The runner's command line after the script: secrets as "-".
  static QStringList commandLine(const QString& userId, const QString& apiUrl, bool withAuthToken,
                                 const QStringList& cameraIds);
  // The "Arguments: " text: the values after "--token" and "--auth-token" redacted.
  static QString shownArguments(const QStringList& arguments);
  // Where the script copy is written.
  static QString scriptPath();

private:
  struct Run;
  QCoro::Task<> startRunner();
  std::optional<QString> ensureRunnerScript();
  static QCoro::Task<QStringList> loadCachedCameraIds(QString userId);
  // Also to the diagnostic log, as everything the log shows.
  void appendLog(const QString& line);
  void toDiagnostics(const QString& text);
  void takeOutput(Run& run, const QString& piece);
  bool isCurrent(quint64 generation) const { return m_current == generation; }
  void finish(quint64 generation, const QString& status);

  ValueNotifier<QStringList> m_logs;
  ValueNotifier<bool> m_running{false};
  ValueNotifier<QString> m_status;
  std::shared_ptr<Run> m_process;
  std::vector<std::weak_ptr<Run>> m_runs;
  bool m_started = false;
  quint64 m_generation = 0;
  // The run whose end sets the flag and the status; 0 after a stop.
  quint64 m_current = 0;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
