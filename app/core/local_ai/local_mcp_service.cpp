/*
 * Brings a local tool server from nothing to answering on loopback. prepare() runs the stages in
 * order: fetch the source tree, create its virtual environment, install the dependencies, start
 * the process. It skips a stage whose result is already on disk. The stages are coroutines that
 * share m_status, changed through publish(), and m_server, which holds the running child. Code
 * resuming after an await must compare m_server again, because the exit handler or stopServer()
 * may have emptied it. The source tree has to match a pinned digest before it is run, and
 * activeUrl() hands out the endpoint only after the listener is known.
 */
#include "core/local_ai/local_mcp_service.h"

#include "core/config/app_env.h"
#include "core/config/build_settings.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/api/shared_network.h"
#include "core/shared/services/storage/secure_store.h"
#include "l10n/keys/local.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringDecoder>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

constexpr const char* kManifestName = ".halvix_manifest";

const AppLocalizations& mcpTexts() { return AppLocalizations::of(nullptr); }

// A relative path of a source tree that is never copied or digested.
bool mcpSkippedPath(const QString& relative) {
  // These entries appear in the install folder after the tree was fetched: the environment,
  // Python's bytecode caches, the manifest. If they counted, a verified tree would stop matching
  // its digest after the first run.
  return relative.startsWith(QLatin1String(".git")) || relative.startsWith(QLatin1String(".venv")) ||
         relative.contains(QLatin1String("__pycache__")) || relative == QLatin1String(kManifestName);
}

QString mcpEnv(const char* name) { return qEnvironmentVariable(name); }

// An absolute folder from the environment, else empty.
QString mcpAbsoluteEnvFolder(const char* name) {
  const QString value = mcpEnv(name);
  return !value.isEmpty() && QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}

// USERPROFILE is read only when HOME is unset or empty. A relative HOME gives an empty result and
// does not fall through to it.
QString mcpHome() {
  QString home = mcpEnv("HOME");
  if (home.isEmpty()) home = mcpEnv("USERPROFILE");
  return !home.isEmpty() && QDir::isAbsolutePath(home) ? QDir::cleanPath(home) : QString();
}

std::optional<QString> mcpFindProgram(const QString& name) {
  const QString found = QStandardPaths::findExecutable(name);
  if (found.isEmpty() || !QDir::isAbsolutePath(found)) return std::nullopt;
  return found;
}

}  // namespace

LocalMcpService::LocalMcpService(LocalMcpOptions options) : m_options(std::move(options)) {}

// The child is moved out first, so m_server is already null when the stop makes the process
// finish. The exit handler then sees another pointer and returns without publishing into a service
// being destroyed.
LocalMcpService::~LocalMcpService() {
  // At quit: SIGTERM, the grace, then a kill (ChildProcess's stop).
  const std::unique_ptr<ChildProcess> server = std::move(m_server);
  if (server) server->stop();
}

LocalMcpService& LocalMcpService::instance() { return AppRoot::current().get<LocalMcpService>(); }

QString LocalMcpService::endpointUrl() const { return QStringLiteral("http://127.0.0.1:%1/mcp").arg(m_options.port); }

QString LocalMcpService::installDir() const {
  // Once the variable is set it decides alone: a relative value gives an empty path and so no
  // install folder, not the one under the home folder.
  if (!mcpEnv("HALVIX_MCP_DIR").isEmpty()) return mcpAbsoluteEnvFolder("HALVIX_MCP_DIR");
  const QString home = mcpHome();
  return home.isEmpty() ? QString() : QDir(home).filePath(QStringLiteral(".halvix/mcp"));
}

QString LocalMcpService::venvPython() const {
  const QString dir = installDir();
  if (dir.isEmpty()) return {};
#ifdef Q_OS_WIN
  return QDir(dir).filePath(QStringLiteral(".venv/Scripts/python.exe"));
#else
  return QDir(dir).filePath(QStringLiteral(".venv/bin/python"));
#endif
}

QString LocalMcpService::manifestPath() const { return QDir(installDir()).filePath(QString::fromLatin1(kManifestName)); }

// An option that is set wins over the build setting even when it is empty, and then nothing
// verifies. Lower case is needed because treeDigest() produces lower-case hex and the two are
// compared as plain strings.
QString LocalMcpService::pinnedDigest() const {
  if (m_options.pinnedTreeDigest) return m_options.pinnedTreeDigest->toLower();
  return BuildSettings::instance().string(QStringLiteral("localMcpTreeSha256")).toLower();
}

QString LocalMcpService::treeDigest(const QString& folder) {
  QStringList lines;
  const QDir root(folder);
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString relative = root.relativeFilePath(path);
    if (mcpSkippedPath(relative)) continue;
    QFile file(path);
    // One unreadable file voids the whole digest. The empty result can't equal a pinned value,
    // since treeVerified() refuses an empty pin first.
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    lines.append(relative + QChar(0) + QString::fromLatin1(hash.result().toHex()));
  }
  // The iterator gives no fixed order, so without the sort the same tree could yield different
  // digests on two machines.
  std::sort(lines.begin(), lines.end());
  QCryptographicHash all(QCryptographicHash::Sha256);
  for (const QString& line : lines) all.addData((line + QChar('\n')).toUtf8());
  return QString::fromLatin1(all.result().toHex());
}

bool LocalMcpService::treeVerified() const {
  const QString pinned = pinnedDigest();
  return !pinned.isEmpty() && treeDigest(installDir()) == pinned;
}

// The two cheap lookups come first, so the whole tree is read and hashed only when it has the
// expected shape. The digest is worked out anew on each call; nothing is cached.
bool LocalMcpService::isInstalled() const {
  const QString dir = installDir();
  if (dir.isEmpty()) return false;
  const QDir d(dir);
  return QFileInfo::exists(d.filePath(QStringLiteral("requirements.txt"))) &&
         QFileInfo(d.filePath(QStringLiteral("src/halvix_mcp"))).isDir() && treeVerified();
}

// Changes a copy and sets it in one go, so listeners never see a half-changed status. Fields the
// callback leaves alone keep their values, which is why callers reset url or error explicitly.
void LocalMcpService::publish(const std::function<void(LocalMcpStatus&)>& change) {
  LocalMcpStatus next = m_status.value();
  change(next);
  m_status.setValue(next);
}

// Switch and stored URL change together. Turning off also drops m_trusted, so the next activeUrl()
// can't rely on a check made for an earlier server.
void LocalMcpService::markActive(bool active) {
  Preferences& prefs = Preferences::instance();
  prefs.setBool(QString::fromLatin1(activePreference), active);
  prefs.setString(QString::fromLatin1(urlPreference), active ? endpointUrl() : QString());
  if (!active) m_trusted = false;
}

std::optional<QString> LocalMcpService::activeUrl() {
  if (!isActive()) return std::nullopt;
  // Whatever URL was stored, only the fixed loopback endpoint is used, and
  // only for a server this service knows to be its own.
  if (!m_trusted || !(m_server && m_server->isRunning())) {
    if (!listenerIsOurServer(m_options.port, venvPython())) return std::nullopt;
    m_trusted = true;
  }
  return endpointUrl();
}

void LocalMcpService::recordWritten(const QStringList& relativePaths) {
  QFile manifest(manifestPath());
  // Append mode lets the entries of several install steps pile up in one manifest, which
  // clearInstallDir() later reads. If it can't be opened, the entries are dropped silently.
  if (!manifest.open(QIODevice::Append | QIODevice::Text)) return;
  for (const QString& p : relativePaths) manifest.write((p + QChar('\n')).toUtf8());
}

void LocalMcpService::clearInstallDir() {
  const QString dir = installDir();
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) return;
  // With the variable unset the folder is the service's own under the home folder, so it goes as a
  // whole.
  if (mcpEnv("HALVIX_MCP_DIR").isEmpty()) {
    QDir(dir).removeRecursively();
    return;
  }
  // A folder the user named: only what this service wrote there goes.
  QFile manifest(manifestPath());
  if (manifest.open(QIODevice::ReadOnly | QIODevice::Text)) {
    const QStringList entries = QString::fromUtf8(manifest.readAll()).split(QChar('\n'), Qt::SkipEmptyParts);
    manifest.close();
    const QDir root(dir);
    for (const QString& entry : entries) {
      // Manifest lines are joined to the root and deleted, so an entry that could lead out of the
      // folder is passed over.
      if (entry.contains(QLatin1String("..")) || QDir::isAbsolutePath(entry)) continue;
      const QString path = root.filePath(entry);
      // A link to a folder takes the other branch, so the link itself is removed and not what it
      // points to.
      const QFileInfo info(path);
      if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
      else
        QFile::remove(path);
    }
    // Folders emptied by it, deepest first.
    QStringList folders;
    for (const QString& entry : entries) {
      // Climbs from each entry to the top: "src/halvix_mcp/a.py" adds "src/halvix_mcp" and then
      // "src". Duplicates do no harm, since rmdir simply fails on a folder already gone.
      QString parent = QFileInfo(entry).path();
      while (!parent.isEmpty() && parent != QLatin1String(".")) {
        folders.append(parent);
        parent = QFileInfo(parent).path();
      }
    }
    // A folder's path is longer than its parent's, so sorting by length puts children first. rmdir
    // removes only empty folders, so one that still holds the user's files stays.
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& f : folders) root.rmdir(f);
  }
  QFile::remove(manifestPath());
}

bool LocalMcpService::copyTree(const QString& from, const QString& to) {
  if (!QDir().mkpath(to)) return false;
  const QDir source(from);
  const QDir target(to);
  QStringList written;
  QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                  QDirIterator::Subdirectories);
  bool ok = true;
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info = it.fileInfo();
    const QString relative = source.relativeFilePath(path);
    if (mcpSkippedPath(relative) || info.isSymLink()) continue;
    if (info.isDir()) {
      if (!target.mkpath(relative)) ok = false;
    } else if (info.isFile()) {
      const QString dest = target.filePath(relative);
      target.mkpath(QFileInfo(relative).path());
      // QFile::copy refuses to overwrite, so an older file at the destination has to go first.
      QFile::remove(dest);
      if (!QFile::copy(path, dest)) ok = false;
      else written.append(relative);
    }
    if (!ok) break;
  }
  // Runs after a failure too: files copied before the break must be in the manifest, or a later
  // clearInstallDir() would leave them in a folder the user named.
  recordWritten(written);
  return ok;
}

// Runs one tool to its end and passes its output on line by line. The result is the exit code, or
// -1 when the tool did not start, crashed, ran past toolLimit or threw. The strings are taken by
// value so they live in the coroutine's frame; report stays a reference and must outlive the
// await, as prepare()'s local does.
QCoro::Task<int> LocalMcpService::runLogged(Progress& report, QString program, QStringList arguments, QString cwd) {
  try {
    ChildProcess child;
    if (!cwd.isEmpty()) child.setWorkingDirectory(cwd);
    child.setChannelMode(QProcess::MergedChannels);
    child.setStopTimeout(m_options.stopGrace);
    QStringList argv{program};
    argv += arguments;
    const bool started = co_await child.startAsync(argv);
    if (!started) co_return -1;
    QString pending;
    auto drain = [&](bool all) {
      pending += QString::fromUtf8(child.readAll());
      // Output arrives in arbitrary pieces, so only whole lines are taken. With "abc\nde" pending,
      // cut is 4: "abc" is reported and "de" waits. With no line break lastIndexOf gives -1, cut
      // is 0 and nothing is taken.
      const qsizetype cut = all ? pending.size() : pending.lastIndexOf(QChar('\n')) + 1;
      const QStringList lines = pending.left(cut).split(QChar('\n'));
      pending.remove(0, cut);
      for (const QString& line : lines)
        if (!line.trimmed().isEmpty() && report) report(QStringLiteral("installing"), line.trimmed());
    };
    QObject::connect(&child.process(), &QProcess::readyRead, &child.process(), [&] { drain(false); });
    const bool finished = co_await child.waitForFinishedAsync(m_options.toolLimit);
    if (!finished) {
      co_await child.stopAsync();
      co_return -1;
    }
    // The last line may lack a line break, so what is still pending is flushed once the tool has
    // ended.
    drain(true);
    if (child.process().exitStatus() != QProcess::NormalExit) co_return -1;
    co_return child.process().exitCode();
  } catch (...) {
    co_return -1;
  }
}

// Tries up to three sources in turn: a local folder named by HALVIX_MCP_SRC, git, then gh. A
// source counts only if the tree it left passes isInstalled(), so a tool's exit code of 0 is not
// enough. The error is published once, after the last one fails.
QCoro::Task<bool> LocalMcpService::install(Progress& report) {
  const QString dir = installDir();
  QDir().mkpath(QFileInfo(dir).path());
  // A folder that is there but does not verify is cleared before anything is fetched, because git
  // refuses to clone into a folder that is not empty.
  if (QFileInfo(dir).exists() && !isInstalled()) clearInstallDir();

  auto accepted = [&]() -> bool {
    if (isInstalled()) return true;
    // A tree that does not match the pinned digest never runs.
    clearInstallDir();
    return false;
  };

  const QString repo = BuildSettings::instance().string(QStringLiteral("localMcpRepoUrl"),
                                                        QStringLiteral("https://github.com/halvix/halvix-mcp.git"));
  const QString shortName = BuildSettings::instance().string(QStringLiteral("localMcpRepoShortName"),
                                                             QStringLiteral("halvix/halvix-mcp"));
  // Without a pinned digest no tree could pass: nothing is fetched.
  const bool verifiable = !pinnedDigest().isEmpty();
  const QString src = mcpAbsoluteEnvFolder("HALVIX_MCP_SRC");
  if (verifiable && !src.isEmpty() && QFileInfo(src).isDir()) {
    report(QStringLiteral("installing"), mcpTexts().text(tx::localMcpCopyingFrom, src));
    if (copyTree(src, dir) && accepted()) co_return true;
  }
  if (const std::optional<QString> git = verifiable ? mcpFindProgram(QStringLiteral("git")) : std::nullopt) {
    const QStringList args{"clone", "--depth", "1", repo, dir};
    const QString program = *git;
    const QString noCwd;
    const int code = co_await runLogged(report, program, args, noCwd);
    if (code == 0) {
      recordWritten({QStringLiteral(".git")});
      if (accepted()) co_return true;
    }
  }
  if (const std::optional<QString> gh = verifiable ? mcpFindProgram(QStringLiteral("gh")) : std::nullopt) {
    const QStringList args{"repo", "clone", shortName, dir, "--", "--depth", "1"};
    const QString program = *gh;
    const QString noCwd;
    const int code = co_await runLogged(report, program, args, noCwd);
    if (code == 0 && accepted()) co_return true;
  }
  const QString failure = mcpTexts().text(tx::localMcpDownloadFailed, repo, dir);
  publish([&](LocalMcpStatus& s) { s.error = failure; });
  report(QStringLiteral("needs_install"), failure);
  co_return false;
}

QCoro::Task<bool> LocalMcpService::makeVenv(Progress& report) {
  std::optional<QString> python;
  // Being found on the path does not prove that a program runs, so each candidate must answer
  // --version within 6 seconds. The first that does is used.
  for (const QString& name : {QStringLiteral("python3"), QStringLiteral("python")}) {
    const std::optional<QString> found = mcpFindProgram(name);
    if (!found) continue;
    const ChildProcess::Result version = ChildProcess::run({*found, QStringLiteral("--version")}, Millis(6000));
    if (version.succeeded()) {
      python = found;
      break;
    }
  }
  if (!python) {
    const QString failure = mcpTexts().text(tx::localMcpNoPython);
    publish([&](LocalMcpStatus& s) { s.error = failure; });
    report(QStringLiteral("needs_install"), failure);
    co_return false;
  }
  const QString venv = QDir(installDir()).filePath(QStringLiteral(".venv"));
  const QStringList args{"-m", "venv", venv};
  const QString program = *python;
  const QString noCwd;
  const int code = co_await runLogged(report, program, args, noCwd);
  // Recorded whatever the exit code, so that a half-made environment can also be cleared later.
  recordWritten({QStringLiteral(".venv")});
  co_return code == 0 && QFileInfo::exists(venvPython());
}

QCoro::Task<bool> LocalMcpService::pipInstall(Progress& report) {
  const QString dir = installDir();
  // With these options pip accepts only packages whose hashes are listed in requirements.txt, and
  // only prebuilt ones, so no package's build script runs during the install.
  const QStringList args{"-m", "pip", "install", "--require-hashes", "--only-binary", ":all:", "-r",
                         QDir(dir).filePath(QStringLiteral("requirements.txt"))};
  const QString program = venvPython();
  const int code = co_await runLogged(report, program, args, dir);
  if (code != 0) {
    const QString failure = mcpTexts().text(tx::localMcpPipFailed, QString::number(code));
    publish([&](LocalMcpStatus& s) { s.error = failure; });
    co_return false;
  }
  // Written only after pip succeeded. prepare() looks just for the file's existence, so a failed
  // or interrupted install is repeated next time. Lying inside .venv, the marker disappears with
  // the environment it describes.
  QFile marker(QDir(dir).filePath(QStringLiteral(".venv/.deps_ok")));
  if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
    marker.write(QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8());
  co_return true;
}

QCoro::Task<bool> LocalMcpService::probeUp() {
  if (SharedNetwork::isClosing()) co_return false;
  QNetworkRequest request{QUrl(endpointUrl())};
  request.setTransferTimeout(0);
  QNetworkReply* raw = SharedNetwork::manager().get(request);
  QPointer<QNetworkReply> reply(raw);
  // Qt's own transfer timeout is switched off above, so this timer alone ends a probe that hangs:
  // abort() finishes the reply and the await below resumes.
  ClockTimer limit = Clock::instance().startTimer(m_options.probeLimit, false, raw, [raw] { raw->abort(); });
  if (!raw->isFinished()) co_await raw;
  limit.cancel();
  // The reply may have been deleted while this coroutine was suspended; the QPointer is then null
  // and raw must not be touched.
  if (!reply) co_return false;
  // Any HTTP status counts as up, even 404 or 405: the question is only whether something speaks
  // HTTP there. A refused connection has no status.
  const bool up = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
  reply->deleteLater();
  co_return up;
}

// Takes over a server of ours that already answers, or starts a new one and polls until it does.
// It returns true only after setting the switch and publishing the URL.
QCoro::Task<bool> LocalMcpService::startServer(Progress progress) {
  const QString dir = installDir();
  if (dir.isEmpty()) {
    const QString failure = mcpTexts().text(tx::localMcpNoHome);
    publish([&](LocalMcpStatus& s) { s.error = failure; });
    co_return false;
  }
  if (co_await probeUp()) {
    // Something answers already: only our own server is taken.
    if (!listenerIsOurServer(m_options.port, venvPython())) {
      const QString failure = mcpTexts().text(tx::localMcpPortTaken, QString::number(m_options.port));
      publish([&](LocalMcpStatus& s) {
        s.running = false;
        s.url.reset();
        s.error = failure;
      });
      if (progress) progress(QStringLiteral("error"), failure);
      co_return false;
    }
    m_trusted = true;
    markActive(true);
    const bool installed = isInstalled();
    publish([&](LocalMcpStatus& s) {
      s.installed = installed;
      s.running = true;
      s.url = endpointUrl();
    });
    co_return true;
  }
  // The tree is checked again before each start.
  if (!isInstalled() || !QFileInfo::exists(venvPython())) co_return false;

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HALVIX_API_BASE"), AppEnv::apiBaseUrl());
  env.insert(QStringLiteral("MCP_HOST"), QStringLiteral("127.0.0.1"));
  env.insert(QStringLiteral("MCP_PORT"), QString::number(m_options.port));
  env.insert(QStringLiteral("MCP_PUBLIC_URL"), QStringLiteral("http://127.0.0.1:%1").arg(m_options.port));
  // The package lies in src/halvix_mcp and is not installed into the environment, so "-m
  // halvix_mcp" finds it only through this path.
  env.insert(QStringLiteral("PYTHONPATH"), QDir(dir).filePath(QStringLiteral("src")));
  // Python buffers output written to a pipe; without this the server's log lines would show up
  // late.
  env.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
  // The environment's key wins over the stored one. Only the mode is logged, not the key.
  QString key = mcpEnv("HALVIX_JWT_KEY");
  if (key.isEmpty()) {
    const QString entry = QStringLiteral("local_mcp_jwt_key");
    key = (co_await SecureStore::instance().read(entry)).value_or(QString());
  }
  if (!key.isEmpty()) {
    env.insert(QStringLiteral("HALVIX_JWT_KEY"), key);
    qDebug().noquote() << "[LocalMCP] Starting with local JWT key (dev/isolated-LAN mode).";
  } else {
    // Reached also when the variable exists but is empty, so the child sees it as unset.
    env.remove(QStringLiteral("HALVIX_JWT_KEY"));
    qDebug().noquote() << "[LocalMCP] No local JWT key — MCP will verify tokens via /Account/whoami (standard loopback mode).";
  }

  auto child = std::make_unique<ChildProcess>();
  child->setWorkingDirectory(dir);
  child->setEnvironment(env);
  child->setChannelMode(QProcess::MergedChannels);
  child->setStopTimeout(m_options.stopGrace);
  const QStringList argv{venvPython(), QStringLiteral("-m"), QStringLiteral("halvix_mcp")};
  if (!co_await child->startAsync(argv)) {
    const QString failure = mcpTexts().text(tx::localMcpStartFailed, child->errorString());
    publish([&](LocalMcpStatus& s) { s.error = failure; });
    co_return false;
  }
  // Kept as the identity of this start: after each await it is compared with m_server to tell
  // whether this child is still the current one.
  ChildProcess* started = child.get();
  m_server = std::move(child);
  QObject::connect(&started->process(), &QProcess::readyRead, &started->process(), [started] {
    const QStringList lines = QString::fromUtf8(started->readAll()).split(QChar('\n'));
    for (const QString& line : lines)
      if (!line.trimmed().isEmpty()) qDebug().noquote() << "[LocalMCP]" << line.trimmed();
  });
  QObject::connect(&started->process(), &QProcess::finished, &started->process(), [this, started](int code, QProcess::ExitStatus) {
    // On a requested stop the child has already been moved out of m_server, so only an exit nobody
    // asked for is published as an error.
    if (m_server.get() != started) return;
    // Handed to the event loop: the process object is inside its own signal.
    ChildProcess* gone = m_server.release();
    QMetaObject::invokeMethod(QCoreApplication::instance(), [gone] { delete gone; }, Qt::QueuedConnection);
    const QString failure = code == 0 ? QString() : mcpTexts().text(tx::localMcpExited, QString::number(code));
    publish([&](LocalMcpStatus& s) {
      s.running = false;
      s.url.reset();
      s.error = failure;
    });
    markActive(false);
  });

  const QString authMode = key.isEmpty() ? QStringLiteral("api-verify") : QStringLiteral("jwt-key");
  // With the defaults, refused connections fail quickly and the wait is about 30 × 500 ms = 15 s.
  // If every probe hangs it is 30 × (2000 + 500) ms = 75 s.
  for (int i = 0; i < m_options.probes; ++i) {
    if (!m_server || m_server.get() != started) break;
    if (co_await probeUp()) {
      // The child may have exited during the probe, and the answer then came from some other
      // process on the port.
      if (!m_server || m_server.get() != started) break;
      m_trusted = true;
      markActive(true);
      publish([&](LocalMcpStatus& s) {
        s.installed = true;
        s.running = true;
        s.url = endpointUrl();
        s.authMode = authMode;
      });
      co_return true;
    }
    co_await delay(m_options.probePause);
  }
  if (progress) progress(QStringLiteral("error"), mcpTexts().text(tx::localMcpNeverAnswered, QString::number(m_options.port)));
  // Saved before stopServer(), which clears the error. If the child exited by itself, its exit
  // message is more useful than the general one.
  const QString exited = m_status.value().error;
  co_await stopServer();
  const QString failure = exited.isEmpty() ? mcpTexts().text(tx::localMcpDidNotStart) : exited;
  publish([&](LocalMcpStatus& s) { s.error = failure; });
  co_return false;
}

// Emptying m_server before the await keeps the exit handler silent and lets a second call find
// nothing to stop. A server that was only found on the port keeps running; just the switch and the
// status are reset. The error is cleared too, so a caller with a failure to show must publish it
// afterwards.
QCoro::Task<> LocalMcpService::stopServer() {
  std::unique_ptr<ChildProcess> server = std::move(m_server);
  if (server) {
    try {
      co_await server->stopAsync();
    } catch (...) {
      // A server that will not stop is killed by the child's own stop; the switch is cleared below.
    }
  }
  markActive(false);
  const bool installed = isInstalled();
  publish([&](LocalMcpStatus& s) {
    s.installed = installed;
    s.running = false;
    s.authMode = QStringLiteral("api-verify");
    s.busy.clear();
    s.error.clear();
    s.url.reset();
  });
}

// Each stage tests the disk first, so a call after a failed pip run skips the download and the
// environment and resumes at pip. The m_busy flag turns away a second call while the first is
// suspended.
QCoro::Task<bool> LocalMcpService::prepare(Progress progress) {
  if (m_busy) co_return false;
  m_busy = true;
  bool first = true;
  Progress report = [&](const QString& stage, const QString& text) {
    const bool installed = isInstalled();
    publish([&](LocalMcpStatus& s) {
      s.installed = installed;
      s.busy = text;
      // Only the first report wipes the error of an earlier attempt. install() and makeVenv()
      // publish an error and then report it, and clearing each time would erase it at once.
      if (first) s.error.clear();
    });
    first = false;
    if (progress) progress(stage, text);
  };
  bool ok = false;
  try {
    // The loop runs once; it exists so that a failed stage can break to the shared end, where
    // m_busy is released and the busy text cleared.
    do {
      if (installDir().isEmpty()) {
        const QString failure = mcpTexts().text(tx::localMcpNoHome);
        publish([&](LocalMcpStatus& s) { s.error = failure; });
        if (progress) progress(QStringLiteral("error"), failure);
        break;
      }
      if (!isInstalled()) {
        report(QStringLiteral("installing"), mcpTexts().text(tx::localMcpDownloading));
        const bool installed = co_await install(report);
        if (!installed) break;
      }
      if (!QFileInfo::exists(venvPython())) {
        report(QStringLiteral("installing"), mcpTexts().text(tx::localMcpCreatingEnv));
        const bool made = co_await makeVenv(report);
        if (!made) break;
      }
      if (!QFileInfo::exists(QDir(installDir()).filePath(QStringLiteral(".venv/.deps_ok")))) {
        report(QStringLiteral("installing"), mcpTexts().text(tx::localMcpInstallingDeps));
        const bool deps = co_await pipInstall(report);
        if (!deps) break;
      }
      report(QStringLiteral("starting"), mcpTexts().text(tx::localMcpStarting));
      ok = co_await startServer(progress);
      if (ok) {
        publish([&](LocalMcpStatus& s) {
          s.installed = true;
          s.running = true;
          s.url = endpointUrl();
        });
        if (progress) progress(QStringLiteral("done"), mcpTexts().text(tx::localMcpRunningAt, endpointUrl()));
      }
    } while (false);
  } catch (const std::exception& e) {
    const QString failure = QString::fromUtf8(e.what());
    const bool installed = isInstalled();
    publish([&](LocalMcpStatus& s) {
      s.installed = installed;
      s.error = failure;
    });
    if (progress) progress(QStringLiteral("error"), failure);
    ok = false;
  }
  m_busy = false;
  publish([](LocalMcpStatus& s) { s.busy.clear(); });
  co_return ok;
}

// Works in two steps: the kernel's TCP tables give the inode of the listening socket, then the
// open descriptors under /proc show which process holds it. Anything that can't be established
// gives false, and so does every platform but Linux.
bool LocalMcpService::listenerIsOurServer(quint16 port, const QString& python) {
#ifdef Q_OS_LINUX
  if (python.isEmpty()) return false;
  const uint me = ::getuid();
  // The listening socket on the port: its owner and inode.
  QString inode;
  for (const QString& table : {QStringLiteral("/proc/net/tcp"), QStringLiteral("/proc/net/tcp6")}) {
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
    const QStringList rows = QString::fromLatin1(file.readAll()).split(QChar('\n'), Qt::SkipEmptyParts);
    // Row 0 holds the column titles.
    for (qsizetype i = 1; i < rows.size(); ++i) {
      const QStringList f = rows[i].simplified().split(QChar(' '));
      if (f.size() < 10) continue;
      const QString local = f[1];
      const qsizetype colon = local.lastIndexOf(QChar(':'));
      bool okPort = false;
      // The local address ends in the port in hex: 8081 appears as ":1F91". okPort tells a real 0
      // from text that is not a number.
      if (colon < 0 || local.mid(colon + 1).toUInt(&okPort, 16) != port || !okPort) continue;
      if (f[3] != QLatin1String("0A")) continue;  // LISTEN
      if (f[7].toUInt() != me) return false;       // another user's socket
      inode = f[9];
      break;
    }
    if (!inode.isEmpty()) break;
  }
  if (inode.isEmpty() || inode == QLatin1String("0")) return false;
  const QString wanted = QStringLiteral("socket:[%1]").arg(inode);
  // The path is made absolute but links are not followed. An environment's python is usually a
  // link to the system's, and resolving it would hide which environment is running.
  const QString expected = QFileInfo(python).absoluteFilePath();
  const QDir proc(QStringLiteral("/proc"));
  for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool numeric = false;
    pid.toLongLong(&numeric);
    if (!numeric) continue;
    const QDir fds(proc.filePath(pid + QStringLiteral("/fd")));
    bool holds = false;
    // The System filter is needed because socket descriptors are links to names like
    // "socket:[12345]", which exist nowhere as files; Qt lists such dangling links only with it.
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
      char target[128] = {};
      const QByteArray link = QFile::encodeName(fds.filePath(fd));
      // readlink adds no terminator, so the comparison uses the returned length. A target cut at
      // 127 bytes is far longer than the wanted name and can't match it.
      const ssize_t n = ::readlink(link.constData(), target, sizeof(target) - 1);
      if (n > 0 && QLatin1String(target, n) == wanted) {
        holds = true;
        break;
      }
    }
    if (!holds) continue;
    QFile cmdline(proc.filePath(pid + QStringLiteral("/cmdline")));
    // The first process found holding the socket decides the answer; no other holder is tried.
    if (!cmdline.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> args = cmdline.readAll().split('\0');
    if (args.size() < 3) return false;
    const QString program = QString::fromLocal8Bit(args[0]);
    const bool samePython = QFileInfo(program).absoluteFilePath() == expected;
    // For python, -m, halvix_mcp the positions are 1 and 2, so 2 == 1 + 1 holds. The first test
    // matters because a missing "-m" gives -1, and -1 + 1 would match position 0.
    const bool runsServer = args.indexOf(QByteArray("-m")) >= 0 && args.indexOf(QByteArray("halvix_mcp")) == args.indexOf(QByteArray("-m")) + 1;
    return samePython && runsServer;
  }
  return false;
#else
  (void)port;
  (void)python;
  return false;
#endif
}
