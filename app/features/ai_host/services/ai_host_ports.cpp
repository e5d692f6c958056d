/*
 * Answers the host's questions about this computer through Qt: which local engines to call and on
 * which ports, what the computer is called, which window to use, and where programs are and how
 * they run. Engine data is rebuilt from the settings at each request, while program lookups are
 * cached. A path from `find` meets what `run` demands, an absolute path to an existing file.
 * Failures come back as values: a fallback, none, or a `ProgramRun` with its error text.
 */
#include "features/ai_host/services/ai_host_ports.h"

#include "core/config/build_settings.h"
#include "core/runtime/child_process.h"
#include "platform/platform_name.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

// An empty path still gives a usable address, the bare root, so test the engine's path for empty
// before calling this.
QUrl LocalEngine::url(const QString& path) const {
  QUrl out;
  out.setScheme(QStringLiteral("http"));
  out.setHost(QStringLiteral("127.0.0.1"));
  out.setPort(port);
  out.setPath(path);
  return out;
}

std::optional<LocalEngine> EngineEndpoints::engine(const QString& id) const {
  for (const LocalEngine& e : engines())
    if (e.id == id) return e;
  return std::nullopt;
}

// Text that is no whole number, or one outside 1 to 65535, gives the fallback: "8080" is taken,
// while "0", "65536" and "abc" are not.
int SettingsEngineEndpoints::portSetting(const char* key, int fallback) {
  bool ok = false;
  const int port = BuildSettings::instance().string(QString::fromLatin1(key)).toInt(&ok);
  return ok && port > 0 && port < 65536 ? port : fallback;
}

QList<LocalEngine> SettingsEngineEndpoints::engines() const {
  // The values fill the struct by position, so their order must follow its fields: tags, chat,
  // pull, delete, embed. The two empty strings for LM Studio stand in the pull and delete places.
  LocalEngine ollama{QStringLiteral("ollama"),     portSetting("aiHostOllamaPort", 11434),
                     QStringLiteral("/api/tags"),  QStringLiteral("/v1/chat/completions"),
                     QStringLiteral("/api/pull"),  QStringLiteral("/api/delete"),
                     QStringLiteral("/api/embed")};
  LocalEngine lmstudio{QStringLiteral("lmstudio"), portSetting("aiHostLmStudioPort", 1234),
                       QStringLiteral("/v1/models"), QStringLiteral("/v1/chat/completions"),
                       QString(), QString(), QStringLiteral("/v1/embeddings")};
  return {ollama, lmstudio};
}

QString SystemHostPlatform::hostName() const {
  const QString name = QSysInfo::machineHostName().trimmed();
  return name.isEmpty() ? QString::fromLatin1(PlatformName::word) : name;
}

QWidget* SystemHostPlatform::dialogContext() const {
  // Without a QApplication, as in a console program, there are no widgets to ask for, so this
  // check comes before the window calls.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isWindow() && w->isVisible() && !(w->windowFlags() & Qt::Popup) && !(w->windowType() == Qt::ToolTip))
      return w;
  return nullptr;
}

void SystemHostPlatform::raiseMainWindow() {
  QWidget* window = dialogContext();
  if (!window) return;
  // Raising a minimized window does not restore it, so it is restored first.
  if (window->isMinimized()) window->showNormal();
  window->raise();
  window->activateWindow();
}

SystemProgramLocator::SystemProgramLocator(QStringList fallbackFolders) : m_folders(std::move(fallbackFolders)) {}

QStringList SystemProgramLocator::defaultFallbackFolders() {
  return {QDir::homePath() + QStringLiteral("/.local/bin"), QStringLiteral("/usr/local/bin"),
          QStringLiteral("/usr/bin"), QStringLiteral("/snap/bin")};
}

QCoro::Task<std::optional<QString>> SystemProgramLocator::find(QString name) {
  // The lookup runs to its end without waiting, so two callers never race.
  if (m_cache.contains(name)) co_return std::optional<QString>(m_cache.value(name));
  std::optional<QString> found;
  // A name with a slash is a path and is refused, which limits the search to the PATH and the
  // fixed folders.
  if (!name.isEmpty() && !name.contains(u'/')) {
    QString path = QStandardPaths::findExecutable(name);
    // The folders are tried only after the PATH has no match, so a program found in both comes
    // from the PATH.
    if (path.isEmpty()) path = QStandardPaths::findExecutable(name, m_folders);
    const QFileInfo info(path);
    if (!path.isEmpty() && info.isAbsolute() && info.isFile() && info.isExecutable()) found = info.absoluteFilePath();
  }
  // A miss is cached too: a program installed later stays unfound until `forget` is called with
  // its name.
  m_cache.insert(name, found);
  co_return found;
}

QCoro::Task<ProgramRun> SystemProcessRunner::run(QString program, QStringList arguments, Millis timeout,
                                                 QStringList trailingUserText) {
  ProgramRun out;
  const QFileInfo info(program);
  if (!info.isAbsolute() || !info.isFile()) {
    out.error = QStringLiteral("not an existing program: ") + program;
    co_return out;
  }
  // Declared before the child, so it is destroyed after it, and the folder is removed once the
  // process object is gone.
  QTemporaryDir work;  // private to the user (0700)
  if (!work.isValid()) {
    out.error = QStringLiteral("no private working folder");
    co_return out;
  }
  QStringList argv{info.absoluteFilePath()};
  argv << arguments;
  // By common convention "--" ends the options, so a user text such as "-v" is read as plain text
  // and not as a switch.
  if (!trailingUserText.isEmpty()) argv << QStringLiteral("--") << trailingUserText;
  auto child = std::make_unique<ChildProcess>();
  child->setWorkingDirectory(work.path());
  child->setEnvironment(QProcessEnvironment::systemEnvironment());
  // Error output stays apart and does not mix into `outputLines`.
  child->setChannelMode(QProcess::SeparateChannels);
  const bool started = co_await child->startAsync(argv);
  if (!started) {
    out.error = child->errorString();
    co_return out;
  }
  out.started = true;
  // Nothing is typed to it: a program that reads its input ends instead of waiting.
  child->closeWriteChannel();
  const bool finished = co_await child->waitForFinishedAsync(timeout);
  if (!finished) {
    // Output read so far is not returned after a time-out. `started` stays true, but `succeeded()`
    // is false.
    out.timedOut = true;
    out.error = QStringLiteral("timed out");
    co_await child->stopAsync();
    co_return out;
  }
  // A crash is reported as -1, since its exit code has no meaning.
  out.exitCode = child->process().exitStatus() == QProcess::CrashExit ? -1 : child->process().exitCode();
  const QString text = QString::fromUtf8(child->readAllStandardOutput());
  for (const QString& line : text.split(u'\n')) out.outputLines << QString(line).remove(u'\r');
  // A final line break leaves one empty piece after the split: "a\r\nb\n" becomes "a", "b". Just
  // one is dropped, so a blank last line before it is kept.
  if (!out.outputLines.isEmpty() && out.outputLines.last().isEmpty()) out.outputLines.removeLast();
  co_return out;
}
