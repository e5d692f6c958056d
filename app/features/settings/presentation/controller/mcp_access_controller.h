#pragma once

// What AI assistants may reach through the product's MCP server: account
// resources, the user's own devices and the devices shared with each
// person. Every switch shows its new position at once and saves. Saves of
// one row run one after another; a failed save puts the row back only when
// no later change of that row waits, otherwise the row is read again from
// the server once its last save answered, so the page ends as the server is.

#include "core/runtime/async.h"
#include "core/services/ai_platform/mcp_access_api.h"

#include <QHash>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

struct McpOwnRow {
  OwnedDevice device;
  bool enabled = false;
  bool canWrite = false;
};

// One person and the devices shared with them, in the order of the shares.
struct McpSharePerson {
  QString userId;
  QString label;
  QList<int> shares;  // indexes into shares()
};

enum class McpFlag { enabled, canWrite };

class McpAccessController : public QObject {
  Q_OBJECT
public:
  explicit McpAccessController(std::function<void(const QString&)> showMessage, QObject* parent = nullptr);

  bool loading() const { return m_loading; }
  const std::optional<QString>& error() const { return m_error; }
  const QList<McpOwnRow>& ownRows() const { return m_own; }
  const QList<ShareMcpRow>& shares() const { return m_shares; }
  const QList<ResourceAccess>& resources() const { return m_resources; }
  // Own device names by id, for the shared devices.
  QString deviceName(const QString& deviceId) const { return m_names.value(deviceId, deviceId); }
  QList<McpSharePerson> people() const;

  QCoro::Task<> load();
  QCoro::Task<> toggleOwn(QString deviceId, McpFlag flag, bool value);
  QCoro::Task<> toggleShare(QString sharedUserId, QString deviceId, McpFlag flag, bool value);
  QCoro::Task<> toggleResource(QString resource, McpFlag flag, bool value);
  // Saves of a row still running or waiting.
  int pendingSaves(const QString& rowKey) const;

  static QString ownKey(const QString& deviceId) { return QStringLiteral("own:") + deviceId; }
  static QString shareKey(const QString& userId, const QString& deviceId) {
    return QStringLiteral("share:") + userId + u'\n' + deviceId;
  }
  static QString resourceKey(const QString& resource) { return QStringLiteral("resource:") + resource; }

Q_SIGNALS:
  void changed();

private:
  struct RowSaves {
    std::shared_ptr<AsyncMutex> mutex = std::make_shared<AsyncMutex>();
    int queued = 0;
    bool stale = false;
  };
  using Flags = std::pair<bool, bool>;
  // Sends `send`; on failure puts `before` back through `restore` or reads
  // the row again with `reread`.
  QCoro::Task<> save(QString key, Flags before, std::function<QCoro::Task<>()> send, std::function<void(Flags)> restore,
                     std::function<QCoro::Task<>()> reread);
  McpOwnRow* own(const QString& deviceId);
  ShareMcpRow* share(const QString& userId, const QString& deviceId);
  ResourceAccess* resource(const QString& key);
  QCoro::Task<> rereadOwn(QString deviceId);
  QCoro::Task<> rereadShare(QString userId, QString deviceId);
  QCoro::Task<> rereadResource(QString key);

  std::function<void(const QString&)> m_showMessage;
  bool m_loading = true;
  std::optional<QString> m_error;
  QList<McpOwnRow> m_own;
  QList<ShareMcpRow> m_shares;
  QList<ResourceAccess> m_resources;
  QHash<QString, QString> m_names;
  QHash<QString, RowSaves> m_saves;
  quint64 m_generation = 0;
};
