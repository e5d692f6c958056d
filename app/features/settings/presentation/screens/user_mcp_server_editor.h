#pragma once

// The sheet that connects a new MCP server or edits one. The secret field
// always starts empty: on an existing server an empty secret keeps the
// stored one. The server decides what is valid; its refusal shows here.

#include "core/services/ai_platform/user_mcp_servers_api.h"

#include <QWidget>

#include <functional>
#include <optional>

class HalvixButton;
class HalvixTextField;
class QLabel;
class QVBoxLayout;

class UserMcpServerEditor : public QWidget {
  Q_OBJECT
public:
  UserMcpServerEditor(std::optional<UserMcpServer> server, std::function<void(bool saved)> close,
                      QWidget* parent = nullptr);

  bool isNew() const { return !m_server.has_value(); }
  bool saving() const { return m_saving; }

  // The bodies' values as the fields stand.
  UserMcpServerDraft draft() const;
  UserMcpServerChange change() const;

private:
  void build();
  void save();

  std::optional<UserMcpServer> m_server;
  std::function<void(bool)> m_close;
  QString m_name, m_url, m_prefix, m_headerName, m_secret;
  McpAuthKind m_auth = McpAuthKind::none;
  McpApproval m_approval = McpApproval::always;
  bool m_saving = false;
  std::optional<QString> m_error;
  QVBoxLayout* m_column = nullptr;
  QWidget* m_form = nullptr;
};
