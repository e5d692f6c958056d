#pragma once

// Where each model stands (not installed, downloading, installed, failed),
// driven through the model manager. Running installs are kept once per
// process by model file, so two pages showing one model never fetch it
// twice: the second notifier follows the first one's stream.

#include "features/local_ai/domain/model_entry.h"
#include "features/local_ai/services/model_manager.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace localai {

struct InstallStatus {
  enum class State { notInstalled, downloading, installed, installFailed };
  State state = State::notInstalled;
  int percent = 0;
  QString message;

  static InstallStatus notInstalled() { return {}; }
  static InstallStatus downloading(int percent) { return {State::downloading, percent, {}}; }
  static InstallStatus installed() { return {State::installed, 0, {}}; }
  static InstallStatus failed(QString message) { return {State::installFailed, 0, std::move(message)}; }
  bool operator==(const InstallStatus&) const = default;
};

enum class AccessHintKind { license, tokenPermission };

struct AccessHint {
  AccessHintKind kind = AccessHintKind::license;
  QUrl url;
  bool operator==(const AccessHint&) const = default;
};

// A hint for an access failure of a gated model, or none.
std::optional<AccessHint> classify403(const QString& message, const ModelEntry& entry);
// Opens http(s) addresses only; the Hub's pages over https only. False for
// anything else, which is never handed to the desktop.
bool openModelLink(const QUrl& url);

// The installs running in this process, by model file.
namespace RunningInstalls {
std::shared_ptr<InstallStream> find(const QString& fileKey);
void put(const QString& fileKey, const std::shared_ptr<InstallStream>& stream);
// Ends the install of that model file, whichever page started it: its
// download is stopped and keeps nothing, and every notifier following it
// goes back to not installed. False when none runs.
bool cancel(const QString& fileKey);
// The error a cancelled install ends with.
inline constexpr const char* cancelledMessage = "Download cancelled";
// The key an entry's install runs under.
QString keyOf(const ModelEntry& entry);
}  // namespace RunningInstalls

class InstallStatusNotifier : public QObject {
  Q_OBJECT
public:
  explicit InstallStatusNotifier(ModelManager manager, QObject* parent = nullptr);
  ~InstallStatusNotifier() override;

  const InstallStatus& status() const { return m_status; }
  // Completes once the install has started (or joined a running one).
  QCoro::Task<> install(ModelEntry entry);
  // Cancels the model's install wherever it runs, then removes the entry; a
  // failure of the manager's delete propagates and the state stays.
  QCoro::Task<> remove(ModelEntry entry);
  // Never fails and never overrides a download.
  QCoro::Task<> refresh(ModelEntry entry);
  void dispose();

signals:
  void changed();

private:
  void set(InstallStatus status);
  void follow(const std::shared_ptr<InstallStream>& stream);
  void unfollow();

  ModelManager m_manager;
  InstallStatus m_status;
  std::shared_ptr<InstallStream> m_stream;
  QList<QMetaObject::Connection> m_connections;
  bool m_mounted = true;
};

}  // namespace localai
