#pragma once

// The jobs of the account's AI hosts as they run, for the screen that drives
// them: its own connection to the account's AI chat hub
// ("/ChatHub?userId=", reconnecting by itself), the latest record per engine
// from "HostJobProgress" and the last sign-in address from "HostLoginUrl".
// Only an https address is kept; the screen opens it on the user's tap.
//
// Owner: the screen that shows the jobs (one service per screen).

#include "features/ai_host/domain/host_job_progress.h"

#include "core/runtime/value_notifier.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class HubConnection;

// The latest job per engine, in the order the engines first reported.
using HostJobs = QList<HostJobProgress>;

class AiHostProgressService : public QObject {
  Q_OBJECT
public:
  explicit AiHostProgressService(QObject* parent = nullptr);
  ~AiHostProgressService() override;

  // Connects and subscribes; nothing while connected or while a start runs.
  // A hub that does not come up is tried once more after a token refresh.
  QCoro::Task<> start();
  void clear(const QString& backend);
  QCoro::Task<> dispose();

  ValueNotifier<HostJobs>& jobs() { return m_jobs; }
  ValueNotifier<std::optional<QString>>& loginUrl() { return m_loginUrl; }
  bool isConnected() const { return m_hub != nullptr; }
  bool isStarting() const { return m_starting; }

  void onJobProgress(const QJsonArray& arguments);
  void onLoginUrl(const QJsonArray& arguments);
  // The address kept from a sign-in event: a parsed https URL, else none.
  static std::optional<QString> safeLoginUrl(const QString& text);

private:
  std::unique_ptr<HubConnection> m_hub;
  bool m_starting = false;
  bool m_disposed = false;
  ValueNotifier<HostJobs> m_jobs;
  ValueNotifier<std::optional<QString>> m_loginUrl;
};
