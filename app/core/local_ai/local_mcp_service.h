#pragma once

// The user's local MCP server (the tool server of this computer's engines):
// fetched from a verified source into a private folder, given a Python
// environment and its pinned dependencies, started on the loopback port and
// stopped. Process-wide, owned by AppRoot. Its state is published as a
// LocalMcpStatus; the "local_mcp_active" switch tells later runs that a
// server was last seen running.
//
// The user's access token goes only to a server this service started, or
// to one found already listening that belongs to this OS user and is the
// installed environment's Python running the server package.

#include "core/runtime/child_process.h"
#include "core/runtime/clock.h"
#include "core/runtime/value_notifier.h"
#include "core/shared/services/storage/preferences.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

struct LocalMcpStatus {
  bool installed = false;
  bool running = false;
  QString busy;
  QString error;
  std::optional<QString> url;
  QString authMode = QStringLiteral("api-verify");
  bool operator==(const LocalMcpStatus&) const = default;
};

struct LocalMcpOptions {
  quint16 port = 8081;
  int probes = 30;
  Millis probePause{500};
  Millis probeLimit{2000};
  Millis toolLimit{std::chrono::seconds(900)};
  Millis stopGrace{3000};
  // SHA-256 (hex) of the server's source tree as the build pins it; an
  // empty value lets no fetched tree run. Defaults to the build setting.
  std::optional<QString> pinnedTreeDigest;
};

class LocalMcpService {
public:
  static constexpr const char* activePreference = "local_mcp_active";
  static constexpr const char* urlPreference = "local_mcp_url";
  using Progress = std::function<void(const QString& stage, const QString& text)>;

  explicit LocalMcpService(LocalMcpOptions options = {});
  ~LocalMcpService();

  // The one of the process.
  static LocalMcpService& instance();

  // The stored switch; off when it was never set.
  static bool isActive() { return Preferences::instance().getBool(QString::fromLatin1(activePreference)).value_or(false); }
  // The process-wide service's state.
  static ValueNotifier<LocalMcpStatus>& status() { return instance().m_status; }
  // Installs what is missing, starts the server and waits for it; false
  // at once while a preparation runs. Never throws.
  static QCoro::Task<bool> ensureReady(Progress progress) { return instance().prepare(std::move(progress)); }
  static QCoro::Task<bool> ensureReady() { return instance().prepare(Progress()); }
  // Ends the server this service started and clears the switch.
  static QCoro::Task<> stop() { return instance().stopServer(); }

  ValueNotifier<LocalMcpStatus>& statusNotifier() { return m_status; }
  QCoro::Task<bool> prepare(Progress progress);
  QCoro::Task<bool> startServer(Progress progress);
  QCoro::Task<> stopServer();

  // The loopback endpoint while the switch is on and the server there is
  // one this service started or one it has checked; none otherwise.
  std::optional<QString> activeUrl();

  QString endpointUrl() const;
  // Empty when no absolute home folder (or HALVIX_MCP_DIR) is known.
  QString installDir() const;
  QString venvPython() const;
  bool isInstalled() const;
  qint64 serverPid() const { return m_server ? m_server->pid() : 0; }

  // The digest of a source tree: SHA-256 over its sorted "path NUL file
  // digest" lines, leaving out .git*, .venv* and __pycache__.
  static QString treeDigest(const QString& folder);
  // The listener of `port` on loopback belongs to this user and runs
  // `python` with "-m halvix_mcp" (Linux procfs).
  static bool listenerIsOurServer(quint16 port, const QString& python);

private:
  QCoro::Task<bool> install(Progress& report);
  QCoro::Task<bool> makeVenv(Progress& report);
  QCoro::Task<bool> pipInstall(Progress& report);
  QCoro::Task<int> runLogged(Progress& report, QString program, QStringList arguments, QString cwd);
  QCoro::Task<bool> probeUp();
  bool copyTree(const QString& from, const QString& to);
  bool treeVerified() const;
  void clearInstallDir();
  void markActive(bool active);
  void publish(const std::function<void(LocalMcpStatus&)>& change);
  QString pinnedDigest() const;
  QString manifestPath() const;
  void recordWritten(const QStringList& relativePaths);

  LocalMcpOptions m_options;
  ValueNotifier<LocalMcpStatus> m_status;
  std::unique_ptr<ChildProcess> m_server;
  bool m_busy = false;
  // The server on the port was started or checked by this service.
  bool m_trusted = false;
};
