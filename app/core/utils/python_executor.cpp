/*
 * Finds a Python 3 interpreter, builds the environment for it and starts scripts as child
 * processes. The search tries the override, then the interpreter beside the program, then the
 * project tree of a development build, and the system's only when the search allows it.
 * getPythonPath() remembers the first hit in the shared state, and both the availability check and
 * startProcess() go through it. Failures to find or start something are raised as PythonError.
 */
#include "core/utils/python_executor.h"

#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/utils/utils_process_state.h"
#include "platform/platform_name.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <chrono>

// An empty optional means not worked out yet, or for `search` that none was set. setSearch()
// leaves userBase alone because that folder does not depend on the search.
struct PythonExecutorState {
  std::optional<QString> interpreter;
  std::optional<QString> userBase;
  std::optional<PythonSearch> search;
};

namespace {

PythonExecutorState& state() { return UtilsProcessState::instance().pythonExecutor.get(); }

// isFile() follows symbolic links, so a python3 that links to a versioned binary passes, while a
// folder fails even though it may carry the execute bit.
bool isExecutableFile(const QString& path) {
  const QFileInfo info(path);
  return !path.isEmpty() && info.isFile() && info.isExecutable();
}

std::optional<QString> resolveBundledPython(const PythonSearch& search) {
  const QString bundled = QDir(search.programDir).filePath(QStringLiteral("python/bin/python3"));
  if (isExecutableFile(bundled)) return QDir::cleanPath(bundled);
  if (!search.developmentBuild) return std::nullopt;
  const std::optional<QString> root = PythonExecutor::findProjectRoot(search.programDir);
  if (!root) return std::nullopt;
  const QString dev = QDir(*root).filePath(QStringLiteral("python_runtime/linux/python-3.11/bin/python3"));
  if (isExecutableFile(dev)) return QDir::cleanPath(dev);
  return std::nullopt;
}

std::optional<QString> resolveSystemPython(const PythonSearch& search) {
  if (isExecutableFile(search.distributionInterpreter)) return search.distributionInterpreter;
  // Gives an empty string when PATH has no python3, which isExecutableFile() turns down.
  const QString found = QStandardPaths::findExecutable(QStringLiteral("python3"));
  if (isExecutableFile(found)) return found;
  return std::nullopt;
}

// The interpreter's own site-packages ({base}/lib/python3.11/site-packages) when it has one.
QStringList resolveBundledSitePackages(const QString& interpreter) {
  // Goes from the interpreter's folder to its parent: /opt/app/python/bin/python3 gives
  // /opt/app/python/lib/python3.11/site-packages. A symbolic link is not resolved, so the link's
  // own folder counts.
  QDir base(QFileInfo(interpreter).absolutePath());
  base.cdUp();
  const QString site = base.filePath(QStringLiteral("lib/python3.11/site-packages"));
  if (QFileInfo(site).isDir()) return {site};
  return {};
}

}  // namespace

QString PythonExecutor::notFoundMessage() {
  return QStringLiteral(
             "Python runtime not found.\n"
             "Please bundle Python following python_runtime/%1/... and rebuild the app so the interpreter ships "
             "inside the application.\n"
             "For development, set HALVIX_PYTHON_PATH to a local python3 or ensure python3 is on PATH.")
      .arg(QString::fromLatin1(PlatformName::word));
}

// Looks in the start folder and up to nine parents for one that contains python_runtime. From
// /work/proj/build/bin, with /work/proj/python_runtime present, the third look returns /work/proj.
std::optional<QString> PythonExecutor::findProjectRoot(const QString& start) {
  QDir dir(QDir::cleanPath(QDir(start).absolutePath()));
  for (int level = 0; level < 10; ++level) {
    if (QFileInfo(dir.filePath(QStringLiteral("python_runtime"))).isDir()) return dir.absolutePath();
    const QString here = dir.absolutePath();
    // Stops at the top of the file system, where there is no parent or the path no longer changes.
    if (!dir.cdUp() || dir.absolutePath() == here) break;
  }
  return std::nullopt;
}

std::optional<QString> PythonExecutor::findInterpreter(const PythonSearch& search) {
  const QString override = search.overridePath.trimmed();
  // An override that is not an executable file is passed over without an error, and the search
  // goes on as if none were given.
  if (!override.isEmpty() && isExecutableFile(override)) return override;
  if (const std::optional<QString> bundled = resolveBundledPython(search)) return bundled;
  if (search.useSystem) return resolveSystemPython(search);
  return std::nullopt;
}

void PythonExecutor::setSearch(std::optional<PythonSearch> search) {
  state().search = std::move(search);
  // The remembered interpreter came from the previous search, so it has to go or the new one would
  // have no effect. Passing nullopt returns to the search built from the environment.
  state().interpreter.reset();
}

PythonSearch PythonExecutor::currentSearch() {
  if (state().search) return *state().search;
  PythonSearch search;
  search.overridePath = qEnvironmentVariable("HALVIX_PYTHON_PATH");
  search.programDir = QCoreApplication::applicationDirPath();
  search.developmentBuild = BuildSettings::instance().string(QStringLiteral("buildEnvironment")).toLower() == u"development";
  return search;
}

QString PythonExecutor::getPythonPath() {
  PythonExecutorState& s = state();
  if (s.interpreter) return *s.interpreter;
  const std::optional<QString> found = findInterpreter(currentSearch());
  // Only a hit is remembered. After a failure the next call searches again, so a Python installed
  // in the meantime is found.
  if (!found) throw PythonError(notFoundMessage());
  s.interpreter = found;
  return *found;
}

QCoro::Task<bool> PythonExecutor::isPythonAvailable() {
  try {
    const QString interpreter = getPythonPath();
    ChildProcess child;
    const QStringList argv{interpreter, QStringLiteral("--version")};
    if (!co_await child.startAsync(argv)) co_return false;
    // An interpreter that hangs is stopped after ten seconds and counts as unavailable. Finding
    // the file is not enough: it must also exit normally with code 0.
    if (!co_await child.waitForFinishedAsync(std::chrono::seconds(10))) {
      co_await child.stopAsync();
      co_return false;
    }
    co_return child.process().exitStatus() == QProcess::NormalExit && child.process().exitCode() == 0;
  } catch (const PythonError& e) {
    // The message for a missing runtime spans several lines; only the first goes to the log.
    qDebug().noquote() << QStringLiteral("[PythonExecutor] ") + e.message().section(u'\n', 0, 0);
  }
  co_return false;
}

QString PythonExecutor::getUserPythonBase() {
  PythonExecutorState& s = state();
  if (s.userBase) return *s.userBase;
  const QString home = qEnvironmentVariable("HOME");
  // Without a home folder the packages go to the app's own folder, never to "/".
  const QString base = home.isEmpty() ? QDir(AppPaths::supportDir()).filePath(QStringLiteral("python_packages"))
                                      : QDir(home).filePath(QStringLiteral(".halvix/python_packages"));
  QDir().mkpath(base);
  s.userBase = base;
  return base;
}

QProcessEnvironment PythonExecutor::environmentFor(const QString& interpreter, const QMap<QString, QString>& extra) {
  // Python searches PYTHONPATH from left to right, so the interpreter's own packages win over the
  // user's when both have the same module.
  QStringList path = resolveBundledSitePackages(interpreter);
  path << QDir(getUserPythonBase()).filePath(QStringLiteral("lib/python3.11/site-packages"));
  path.removeAll(QString());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Replaces an inherited PYTHONPATH rather than adding to it, which keeps the user's other Python
  // packages out.
  env.insert(QStringLiteral("PYTHONPATH"), path.join(u':'));
  env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
  // Applied last, so a caller's entry overrides even PYTHONPATH and PATH.
  for (auto it = extra.begin(); it != extra.end(); ++it) env.insert(it.key(), it.value());
  return env;
}

// The parameters are taken by value because a coroutine can outlive the caller's temporaries while
// it is suspended. The caller gets a child that has already started, and owns it.
QCoro::Task<std::unique_ptr<ChildProcess>> PythonExecutor::startProcess(QString scriptPath, QStringList args,
                                                                        QMap<QString, QString> environment) {
  const QString interpreter = getPythonPath();
  if (!QFileInfo(scriptPath).isFile()) throw PythonError(QStringLiteral("Python script not found: ") + scriptPath);
  auto child = std::make_unique<ChildProcess>();
  // Has to come before the start, as a process receives its environment when it is launched.
  child->setEnvironment(environmentFor(interpreter, environment));
  QStringList argv{interpreter, scriptPath};
  argv << args;
  if (!co_await child->startAsync(argv)) throw PythonError(QStringLiteral("Python did not start: ") + child->errorString());
  co_return child;
}
