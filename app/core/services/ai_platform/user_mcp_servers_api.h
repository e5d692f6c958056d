#pragma once

// The user's own remote MCP servers, which the backend connects to on the
// user's behalf: how it authenticates to each, which tools it may call and
// when a call needs the user's approval. Records use camel keys only. A
// server's secret goes out with a create or update and never comes back.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class AppLocalizations;

enum class McpAuthKind { none, bearer, header };
enum class McpApproval { always, writes, never };

namespace McpWire {
QString of(McpAuthKind kind);
QString of(McpApproval policy);
// By name without regard to case; `fallback` for anything else.
McpAuthKind authKindFrom(const QString& text, McpAuthKind fallback = McpAuthKind::none);
McpApproval approvalFrom(const QString& text, McpApproval fallback = McpApproval::always);
}  // namespace McpWire

struct UserMcpServer {
  QString id;
  QString name;
  QString url;
  QString toolPrefix;
  McpAuthKind authKind = McpAuthKind::none;
  std::optional<QString> authHeaderName;
  bool hasSecret = false;
  QStringList allowedTools;
  McpApproval approvalPolicy = McpApproval::always;
  bool trusted = false;
  bool enabled = false;
  int timeoutSeconds = 30;
  int maxCallsPerHour = 100;
  std::optional<QDateTime> lastCheckedUtc;
  std::optional<bool> lastCheckOk;
  std::optional<QString> lastCheckError;
  QStringList discoveredTools;

  // Throws ApiException when "allowedTools" or "discoveredTools" is present
  // but not a list.
  static UserMcpServer fromMap(const QJsonObject& json);
  // The status line of the server's card.
  QString localizedStatusLabel(const AppLocalizations& t) const;
};

struct UserMcpServersResult {
  QList<UserMcpServer> servers;
  int max = 10;
};

struct UserMcpServerDraft {
  QString name;
  QString url;
  QString toolPrefix;
  McpAuthKind authKind = McpAuthKind::none;
  QString authHeaderName;
  QString secret;
  McpApproval approvalPolicy = McpApproval::always;
};

// Only the values given are sent; an empty secret keeps the stored one.
// The tool prefix cannot be changed.
struct UserMcpServerChange {
  std::optional<QString> name;
  std::optional<QString> url;
  std::optional<QString> secret;
  std::optional<bool> enabled;
  std::optional<McpAuthKind> authKind;
  std::optional<QString> authHeaderName;
  std::optional<McpApproval> approvalPolicy;
};

// Every failure is the REST client's ApiException; a server id is one path
// segment, and an empty one, "." or ".." throws before anything is sent.
class UserMcpServersApi {
public:
  static QCoro::Task<UserMcpServersResult> list();
  static QCoro::Task<UserMcpServer> create(UserMcpServerDraft draft);
  static QCoro::Task<UserMcpServer> update(QString id, UserMcpServerChange change);
  static QCoro::Task<> remove(QString id);
};
