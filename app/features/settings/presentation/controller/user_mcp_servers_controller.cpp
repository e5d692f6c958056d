/*
 * Keeps the list of servers with its loading and error state, and changes it through the API.
 * load() is the one place that takes over the server's list: a failed toggle() and a successful
 * remove() both end in it. Overlapping loads are told apart by a counter, and coroutines check a
 * QPointer after each await before touching the controller.
 */
#include "features/settings/presentation/controller/user_mcp_servers_controller.h"

#include "core/observability/app_errors.h"
#include "core/shared/services/api/api_exceptions.h"
#include "l10n/keys/mcp.h"

#include <QJsonArray>
#include <QPointer>

#include <exception>
#include <utility>

UserMcpServersController::UserMcpServersController(UserMcpServersPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)) {}

// The pointer must hold an exception, since rethrowing an empty one is undefined. ApiException is
// tried before the general std::exception so that its own text is used.
QString UserMcpServersController::failureText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    return e.toString();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return AppLocalizations::of(nullptr).text(tx::mcpSrvUnknownError);
  }
}

QJsonObject UserMcpServersController::toMap(const UserMcpServer& s) {
  QJsonObject map{{"id", s.id},
                  {"name", s.name},
                  {"url", s.url},
                  {"toolPrefix", s.toolPrefix},
                  {"authKind", McpWire::of(s.authKind)},
                  {"approvalPolicy", McpWire::of(s.approvalPolicy)},
                  {"hasSecret", s.hasSecret},
                  {"allowedTools", QJsonArray::fromStringList(s.allowedTools)},
                  {"trusted", s.trusted},
                  {"enabled", s.enabled},
                  {"timeoutSeconds", s.timeoutSeconds},
                  {"maxCallsPerHour", s.maxCallsPerHour},
                  {"discoveredTools", QJsonArray::fromStringList(s.discoveredTools)}};
  // An absent value is written as JSON null, so the key is there either way.
  map.insert("authHeaderName", s.authHeaderName ? QJsonValue(*s.authHeaderName) : QJsonValue());
  map.insert("lastCheckedUtc", s.lastCheckedUtc ? QJsonValue(s.lastCheckedUtc->toString(Qt::ISODateWithMs)) : QJsonValue());
  map.insert("lastCheckOk", s.lastCheckOk ? QJsonValue(*s.lastCheckOk) : QJsonValue());
  map.insert("lastCheckError", s.lastCheckError ? QJsonValue(*s.lastCheckError) : QJsonValue());
  return map;
}

QCoro::Task<> UserMcpServersController::load() {
  QPointer<UserMcpServersController> self(this);
  // Each load takes the next number and writes only while that number is still the latest. If load
  // 1 answers after load 2 has begun, it sees 1 against 2 and leaves without clearing m_loading,
  // which now belongs to load 2.
  const quint64 generation = ++m_generation;
  m_loading = true;
  m_error.reset();
  Q_EMIT changed();
  try {
    const UserMcpServersResult result = co_await UserMcpServersApi::list();
    if (!self || generation != m_generation) co_return;
    m_servers = result.servers;
    m_max = result.max;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("mcp_servers.load"));
    if (!self || generation != m_generation) co_return;
    // The servers from the last good load stay in m_servers beside the error.
    m_error = failureText(std::current_exception());
  }
  m_loading = false;
  Q_EMIT changed();
}

// Shows the new position at once and asks the server afterwards; success needs no reload.
QCoro::Task<> UserMcpServersController::toggle(UserMcpServer server, bool enabled) {
  QPointer<UserMcpServersController> self(this);
  for (UserMcpServer& s : m_servers) {
    if (s.id != server.id) continue;
    // Built from the entry in the list, not from the argument, which may be an older copy; only
    // "enabled" differs.
    QJsonObject map = toMap(s);
    map.insert("enabled", enabled);
    s = UserMcpServer::fromMap(map);
  }
  Q_EMIT changed();
  bool ok = true;
  try {
    UserMcpServerChange change;
    change.enabled = enabled;
    const QString id = server.id;
    co_await UserMcpServersApi::update(id, change);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("mcp_servers.toggle"));
    ok = false;
  }
  if (!self || ok) co_return;
  if (m_ports.showError) m_ports.showError(AppLocalizations::of(parent()).text(tx::mcpSrvUpdateFailed, server.name));
  // The list as the server has it puts the switch back.
  co_await load();
}

QCoro::Task<> UserMcpServersController::remove(UserMcpServer server) {
  // With no way to ask the user, nothing is removed.
  if (!m_ports.confirmDelete) co_return;
  QPointer<UserMcpServersController> self(this);
  const bool yes = co_await m_ports.confirmDelete(server);
  if (!self || !yes) co_return;
  try {
    const QString id = server.id;
    co_await UserMcpServersApi::remove(id);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("mcp_servers.remove"));
    if (self && m_ports.showError) m_ports.showError(AppLocalizations::of(parent()).text(tx::mcpSrvDisconnectFailed, server.name));
    co_return;
  }
  // The row is not taken out by hand; it goes with the reloaded list.
  if (self) co_await load();
}
