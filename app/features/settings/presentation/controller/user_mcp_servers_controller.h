#pragma once

// The user's own MCP servers as the backend reports them: the list with the
// server-side maximum, switching one on or off (a failure reads the list
// again after its error) and disconnecting one after a confirmation.

#include "core/services/ai_platform/user_mcp_servers_api.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct UserMcpServersPorts {
  std::function<QCoro::Task<bool>(UserMcpServer)> confirmDelete;
  std::function<void(const QString& text)> showError;
};

class UserMcpServersController : public QObject {
  Q_OBJECT
public:
  explicit UserMcpServersController(UserMcpServersPorts ports, QObject* parent = nullptr);

  bool loading() const { return m_loading; }
  const std::optional<QString>& error() const { return m_error; }
  const QList<UserMcpServer>& servers() const { return m_servers; }
  int max() const { return m_max; }
  bool canAdd() const { return m_servers.size() < m_max; }

  QCoro::Task<> load();
  QCoro::Task<> toggle(UserMcpServer server, bool enabled);
  QCoro::Task<> remove(UserMcpServer server);

  // A server as a map that `UserMcpServer::fromMap` reads back unchanged.
  static QJsonObject toMap(const UserMcpServer& server);
  // The failure's text as the page shows it.
  static QString failureText(std::exception_ptr error);

Q_SIGNALS:
  void changed();

private:
  UserMcpServersPorts m_ports;
  bool m_loading = true;
  std::optional<QString> m_error;
  QList<UserMcpServer> m_servers;
  int m_max = 10;
  quint64 m_generation = 0;
};
