#pragma once

// The account's AI hosts on the provider page: one row per host with its
// Test (a direct channel to it, one chat, the reply's first answer shown,
// the channel closed on every path), the hosts' running jobs as cards, and a
// sign-in address that a host sent, shown with the host's name and opened
// only when the user taps it.

#include "core/services/ai_platform/ai_host_models.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AiHostProgressService;
class HalvixButton;
class QLabel;
class QVBoxLayout;

class AiHostRemoteList : public QWidget {
  Q_OBJECT
public:
  explicit AiHostRemoteList(QWidget* parent = nullptr);
  ~AiHostRemoteList() override;

  // Loads the account's hosts and starts listening for their jobs.
  QCoro::Task<> load();
  void showHosts(const QList<AiHost>& hosts);
  AiHostProgressService& progress() { return *m_progress; }
  // A test's outcome on the host's row: the answer, or none for a failure.
  void showResult(const QString& deviceId, const std::optional<QString>& answer);

  // The text the reply's first choice holds; none when there is none.
  static std::optional<QString> firstAnswer(const QString& completion);

private:
  struct Row {
    AiHost host;
    QPointer<HalvixButton> test;
    QPointer<QLabel> result;
  };
  QCoro::Task<> runTest(QString deviceId);
  void showJobs();
  void showLoginUrl();

  std::unique_ptr<AiHostProgressService> m_progress;
  QVBoxLayout* m_rows = nullptr;
  QVBoxLayout* m_jobs = nullptr;
  QWidget* m_login = nullptr;
  QLabel* m_loginText = nullptr;
  QLabel* m_empty = nullptr;
  QHash<QString, Row> m_hostRows;
  QList<AiHost> m_hosts;
};
