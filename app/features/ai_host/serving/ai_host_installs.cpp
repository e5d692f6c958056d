// Engines installed on this computer and the installs a device of the
// account asks for. Nothing is installed before the person here allowed
// it, and what is installed is pinned by the settings: vLLM into the host's
// own Python environment with the requirement of "aiHostVllmRequirement",
// Codex with npm under the user's own prefix with "aiHostCodexPackage",
// and Claude Code with its maker's install script only when the script's
// SHA-256 equals "aiHostClaudeInstallSha256". Everything else becomes a
// "manual" job that opens the right page here. Every line an installer
// prints is redacted before it is stored or relayed.

#include "features/ai_host/services/ai_host_service.h"

#include "core/config/build_settings.h"
#include "core/local_ai/download_integrity.h"
#include "core/local_ai/verified_download.h"
#include "features/ai_host/domain/install_output.h"
#include "features/ai_host/serving/host_program.h"
#include "features/ai_host/services/engine_detection.h"
#include "l10n/keys/ai.h"
#include "platform/method_channel.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVariant>

#include <cmath>
#include <exception>
#include <vector>


namespace {

// Installs engines once the person here has agreed, and finds those already present. onInstall
// asks, picks the branch for the engine, turns an exception into one sentence with
// installFailureText and finally registers the host again. Codex and Claude Code run through
// runInstallCommand and streamShell. vLLM runs through installVllm and installVllmSteps, which
// share m_vllm with cancelVllm, so a cancel can stop the current process, wait for the end and
// remove the folder.
constexpr Millis installRunLimit{1200000};
constexpr Millis installVenvLimit{180000};
constexpr Millis installPipLimit{1800000};
constexpr Millis installNativeLimit{3000};
// How long cancelVllm waits for the install to end. It goes on with the rollback afterwards, even
// if the end was not reported in time.
constexpr Millis installCancelWait{10000};

const QString installStageInstalling = QStringLiteral("installing");
const QString installStageDone = QStringLiteral("done");
const QString installStageError = QStringLiteral("error");
const QString installStageManual = QStringLiteral("manual");
const QString installStageDeclined = QStringLiteral("declined");
const QString installStageCancelled = QStringLiteral("cancelled");

// Trimming matters for the comparisons made later: a digest pasted with a line break still
// matches, and a setting of blanks only counts as empty.
QString installSetting(const char* key, const char* fallback) {
  return BuildSettings::instance().string(QString::fromLatin1(key), QString::fromUtf8(fallback)).trimmed();
}

QString installVllmRequirement() { return installSetting("aiHostVllmRequirement", "vllm==0.10.1.1"); }
QString installCodexPackage() { return installSetting("aiHostCodexPackage", "@openai/codex@0.39.0"); }
QString installClaudeScriptUrl() { return installSetting("aiHostClaudeInstallUrl", "https://claude.ai/install.sh"); }
QString installClaudeScriptSha256() { return installSetting("aiHostClaudeInstallSha256", ""); }

// "vllm==0.10.1.1 --hash=…" gives "0.10.1.1"; "@openai/codex@0.39.0" gives "0.39.0".
QString installVersionOf(const QString& engineId) {
  if (engineId == u"vllm") {
    const QString requirement = installVllmRequirement();
    // A requirement without "==", such as "vllm>=0.10", gives no version, and onInstall then
    // leaves the version out of its question.
    const qsizetype at = requirement.indexOf(QStringLiteral("=="));
    if (at < 0) return {};
    return requirement.mid(at + 2).section(QRegularExpression(QStringLiteral("[\\s;\\\\]")), 0, 0);
  }
  if (engineId == u"codex-cli") {
    const QString package = installCodexPackage();
    const qsizetype at = package.lastIndexOf(u'@');
    return at > 0 ? package.mid(at + 1) : QString();
  }
  if (engineId == u"claude-cli") {
    const QString pin = installClaudeScriptSha256();
    // Only the first twelve digits are shown, for the person to read; installClaude compares the
    // whole digest.
    return pin.isEmpty() ? QString() : QStringLiteral("sha256:") + pin.left(12).toLower();
  }
  return {};
}


const AppLocalizations& installTexts() { return AppLocalizations::of(nullptr); }

// A failure of an install step that the owner reads as it is: a sentence of
// the catalogue, in the owner's language.
class InstallFailure : public std::runtime_error {
public:
  // The sentence is kept as a QString next to what(), so installFailureText can return it without
  // converting it back.
  explicit InstallFailure(const QString& sentence) : std::runtime_error(sentence.toStdString()), m_sentence(sentence) {}
  const QString& sentence() const { return m_sentence; }

private:
  QString m_sentence;
};

// The guided install of an engine that does not install unattended here.
QString installManualText(const QString& label) { return installTexts().text(tx::aiHostInstallManualOpening, label); }

// The owner's sentence for a failed install. What a program or library
// said of it goes to the log only.
QString installFailureText(const std::exception_ptr& error) {
  // Rethrows the stored exception to sort it by type. InstallFailure derives from
  // std::runtime_error, so its handler must stand before the one for std::exception, or its
  // sentence would end up in the log and the owner would read only the general one.
  try {
    if (error) std::rethrow_exception(error);
  } catch (const InstallFailure& e) {
    return e.sentence();
  } catch (const VerifiedDownloadError& e) {
    return e.message();
  } catch (const DownloadIntegrityException& e) {
    return e.message();
  } catch (const std::exception& e) {
    qWarning().noquote() << "[AiHostService] install failed:" << e.what();
  } catch (...) {
    // Anything else thrown carries no text of its own.
  }
  // Reached by a null pointer and by every exception that has no sentence for the owner.
  return installTexts().text(tx::aiHostInstallFailed);
}

// Wraps the wait in a task without a result, the form that waitAllWithin takes in its list.
QCoro::Task<> installAwait(Completer<bool> done) { (void)co_await done.future(); }

// Removes a folder this install made; a link in its place or inside it goes
// as a link, never what it points to.
void installRemoveTree(const QString& folder) {
  const QFileInfo info(folder);
  // Must come before the isDir test: isDir follows links, so a link to a folder would pass it and
  // the removal would be asked for on a folder that is not ours.
  if (info.isSymLink()) {
    QFile::remove(folder);
    return;
  }
  if (info.isDir()) QDir(folder).removeRecursively();
}

}  // namespace

void AiHostService::installSetupHandlers() {
  // The handler's type has no result, so the success flag of onInstall is dropped here.
  m_extensions.installBackend = [this](QJsonArray a) -> QCoro::Task<> { (void)co_await onInstall(std::move(a)); };
  m_extensions.loginStart = [this](QJsonArray a) { return onLoginStart(std::move(a)); };
  m_extensions.installSttLanguage = [this](QJsonArray a) { return onInstallSttLanguage(std::move(a)); };
  m_extensions.detectInstalledEngines = [this](QSet<QString> skip) { return detectInstalled(std::move(skip)); };
  m_extensions.cancelVllmInstall = [this] { return cancelVllm(); };
  m_extensions.findWhisperModel = [this] { return findWhisperModel(); };
  m_extensions.downloadWhisperModel = [this](std::function<void(int)> p) { return downloadWhisperSmall(std::move(p)); };
  // Kept as a replaceable function: resolveBin asks it for further paths, and does without them
  // when none is set.
  m_programFallbacks = [](const QString& name) { return EngineDetection::programFallbacks(name, EngineDetection::homeFolder()); };
}

QString AiHostService::installVersion(const QString& engineId) { return installVersionOf(engineId); }

// ---- finding programs and engines ----------------------------------------------

QCoro::Task<std::optional<QString>> AiHostService::resolveBin(QString name) {
  // Asks the locator first, then tries the fallback paths in order. Unlike findAgentProgram it
  // keeps no cache of its own.
  const QPointer<AiHostService> self(this);
  const std::optional<QString> found = co_await m_locator->find(name);
  if (!self) co_return std::nullopt;
  // A path that was found but refused does not end the search; the fallbacks are still tried.
  if (found && HostProgram::isSafeExecutable(*found)) co_return found;
  const QStringList fallbacks = m_programFallbacks ? m_programFallbacks(name) : QStringList();
  for (const QString& path : fallbacks) {
    if (path.trimmed().isEmpty()) continue;
    const QFileInfo info(path);
    // The first absolute path to an executable file wins; relative entries are never used.
    if (info.isAbsolute() && info.isFile() && info.isExecutable()) co_return info.absoluteFilePath();
  }
  co_return std::nullopt;
}

QCoro::Task<QSet<QString>> AiHostService::nativeDetectedEngines() {
  QSet<QString> out;
  std::optional<QVariant> answer;
  try {
    const MethodChannel channel(QStringLiteral("halvix/device_resources"));
    const QString method = QStringLiteral("detectEngines");
    // Captures nothing and takes its values as parameters, so they live in the coroutine frame.
    // Its inner try ends the task normally when the native side is missing, instead of throwing
    // through the wait.
    auto ask = [](MethodChannel c, QString m, std::optional<QVariant>* into) -> QCoro::Task<> {
      try {
        *into = co_await c.invokeMethod(m);
      } catch (...) {
        // No native side, or one that failed: nothing detected that way.
        into->reset();
      }
    };
    std::vector<QCoro::Task<>> tasks;
    tasks.push_back(ask(channel, method, &answer));
    const bool inTime = co_await waitAllWithin(std::move(tasks), installNativeLimit);
    // A native side that is too slow counts as one that detected nothing, so detection goes on
    // with the disk checks.
    if (!inTime) answer.reset();
  } catch (...) {
    // No native side, or one that failed: nothing detected that way.
    answer.reset();
  }
  if (answer)
    for (const QVariant& v : answer->toList())
      if (const QString id = v.toString().trimmed(); !id.isEmpty()) out.insert(id);
  co_return out;
}

// Joins what the native side reports with checks on disk. Engines in skip are neither looked for
// nor returned.
QCoro::Task<QSet<QString>> AiHostService::detectInstalled(QSet<QString> skip) {
  const QPointer<AiHostService> self(this);
  QSet<QString> found;
  const QSet<QString> native = co_await nativeDetectedEngines();
  if (!self) co_return found;
  for (const QString& id : native)
    if (!skip.contains(id)) found.insert(id);
  const QString home = EngineDetection::homeFolder();
  const QString lmstudio = QStringLiteral("lmstudio");
  if (!skip.contains(lmstudio) && !found.contains(lmstudio)) {
    bool there = false;
    for (const QString& candidate : EngineDetection::lmStudioDiskCandidates(home)) {
      const QFileInfo info(candidate);
      if (info.isFile() || info.isDir()) {
        there = true;
        break;
      }
    }
    // The search for the "lms" command may have to wait for the locator, so it runs only when no
    // known folder or file was there.
    if (!there) {
      const QString lms = QStringLiteral("lms");
      there = (co_await resolveBin(lms)).has_value();
      if (!self) co_return found;
    }
    if (there) found.insert(lmstudio);
  }
  const QString vllm = QStringLiteral("vllm");
  // vLLM counts as installed when the pip of its own environment exists; the package itself is not
  // looked up.
  if (!skip.contains(vllm) && !home.isEmpty() && QFileInfo(EngineDetection::vllmPip(home)).isFile()) found.insert(vllm);
  co_return found;
}

// ---- installs ----------------------------------------------------------------------

void AiHostService::publishInstallLine(const QString& jobId, const QString& line, std::optional<double> pct) {
  // Redaction comes first, so nothing after this line sees the raw text, and a line that is empty
  // afterwards is not published.
  const QString text = InstallOutput::redact(line.trimmed());
  if (text.isEmpty()) return;
  // Rounds to whole percent, so 15.5 becomes 16; without a value the step carries no percentage.
  const std::optional<int> percent = pct ? std::optional<int>(static_cast<int>(std::lround(*pct))) : std::nullopt;
  publishStep(jobId, installStageInstalling, text, percent);
}

// onInstall and cancelVllm await this as their last step. If an exception got through, it would
// replace the result of an install that had already finished.
QCoro::Task<> AiHostService::registerQuietly() {
  try {
    co_await registerHost();
  } catch (...) {
    // The registration shows its own failure in the status.
  }
}

// True only when an installer ran to its end with success. A refusal, a decline, a guided install
// and a failure all give false.
QCoro::Task<bool> AiHostService::onInstall(QJsonArray arguments) {
  if (arguments.isEmpty()) co_return false;
  const QPointer<AiHostService> self(this);
  const QJsonValue first = arguments.at(0);
  // An id may arrive as a number, 7 becoming "7". Any other type reads as "0", which matches no
  // engine below and so takes the guided branch.
  const QString engineId = first.isString() ? first.toString() : QString::number(first.toDouble());
  const QString label = engineLabel(engineId);
  // One vLLM install at a time: a second is refused before anyone is asked,
  // and the running install's job card stays as it is.
  if (engineId == u"vllm" && m_vllm.running) {
    qDebug().noquote() << "[AiHostService] vLLM install already running; the second request was refused";
    co_return false;
  }
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const QString title = t.text(tx::aiHostInstallEngineTitle, label);
  QString body = t.text(tx::aiHostInstallEngineBody, label);
  const QString version = installVersion(engineId);
  if (!version.isEmpty()) body += QStringLiteral("\n\n") + t.text(tx::aiHostInstallEngineVersion, version);
  const bool allowed = co_await confirmOnDesktop(title, body);
  // The question can stay open for a long time, so the service may be gone by the time it is
  // answered.
  if (!self) co_return false;
  if (!allowed) {
    const QString text = AppLocalizations::of(nullptr).text(tx::aiHostInstallDeclined);
    co_await progress(engineId, installStageDeclined, text);
    co_return false;
  }
  publishChange({.busy = AppLocalizations::of(nullptr).text(tx::aiHostInstallingEngine, label)});
  bool installed = false;
  // Carries the failure out of the catch block, because C++ does not allow co_await inside a
  // handler.
  std::optional<QString> failure;
  try {
    if (engineId == u"vllm") {
      installed = co_await installVllm();
    } else if (engineId == u"codex-cli") {
      installed = co_await installCodex();
    } else if (engineId == u"claude-cli") {
      installed = co_await installClaude();
    } else if (engineId == u"lmstudio") {
      // An empty skip set, so that LM Studio is really looked for.
      const QSet<QString> none;
      const QSet<QString> present = co_await detectInstalled(none);
      if (!self) co_return false;
      if (present.contains(QStringLiteral("lmstudio"))) {
        const QString text = AppLocalizations::of(nullptr).text(tx::aiHostLmStudioAlreadyInstalled);
        co_await progress(engineId, installStageManual, text);
        if (!self) co_return false;
        // Opens the installed app through its own URL scheme. The result stays false here, since
        // nothing was installed.
        openLocally(QStringLiteral("lmstudio://"));
      } else {
        const QString text = AppLocalizations::of(nullptr).text(tx::aiHostLmStudioDownload);
        co_await progress(engineId, installStageManual, text);
        if (!self) co_return false;
        openLocally(engineDownloadUrl(engineId));
      }
    } else {
      const QString page = engineDownloadUrl(engineId);
      // An engine without a known page opens nothing, but its job still gets the guided text.
      if (!page.isEmpty()) openLocally(page);
      const QString text = installManualText(label);
      co_await progress(engineId, installStageManual, text);
    }
  } catch (...) {
    failure = installFailureText(std::current_exception());
  }
  if (!self) co_return false;
  if (failure) {
    const QString text = *failure;
    co_await progress(engineId, installStageError, text);
    if (!self) co_return false;
    installed = false;
  }
  // Runs after a failed install too, but not after a decline, which has returned before.
  co_await registerQuietly();
  co_return installed;
}

QCoro::Task<int> AiHostService::streamShell(QString jobId, QString program, QStringList arguments, QString workingFolder) {
  const QPointer<AiHostService> self(this);
  HostProgramCall call{program, arguments, workingFolder, installRunLimit};
  // Holds a QPointer rather than this, so a line that arrives after the service is gone is
  // dropped.
  call.onLine = [self, jobId](const QString& line) {
    if (self) self->publishInstallLine(jobId, line, std::nullopt);
  };
  const HostProgramResult run = co_await HostProgram::run(call);
  // The two failures differ in what the owner reads: the start error goes to the log and gives the
  // general sentence, while the time-out below has a sentence of its own.
  if (!run.started) throw std::runtime_error(run.error.toStdString());
  if (run.timedOut) throw InstallFailure(installTexts().text(tx::aiHostInstallTimedOut));
  co_return run.exitCode;
}

// Runs one installer and reports its start and end on the job card. A nonzero exit is reported
// here and returned as false, so onInstall does not report it again; exceptions go on to
// onInstall, which shows them.
QCoro::Task<bool> AiHostService::runInstallCommand(QString jobId, QString program, QStringList arguments,
                                                   QString workingFolder, QString agentProgram) {
  const QPointer<AiHostService> self(this);
  const QString label = engineLabel(jobId);
  const QString starting = installTexts().text(tx::aiHostInstallStarting, label);
  co_await progressData(jobId, installStageInstalling, starting);
  if (!self) co_return false;
  std::exception_ptr failure;
  // Never shown as an exit code: it stays -1 only when streamShell threw, and that path leaves
  // before the code is read.
  int exitCode = -1;
  try {
    exitCode = co_await streamShell(jobId, program, arguments, workingFolder);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return false;
  // The next lookup of the agent searches the disk again.
  forgetProgram(agentProgram);
  // Comes after forgetProgram on purpose: an installer that failed half-way may still have changed
  // what is on disk.
  if (failure) std::rethrow_exception(failure);
  if (exitCode == 0) {
    const QString text = installTexts().text(tx::aiHostInstallDone, label);
    co_await progress(jobId, installStageDone, text);
    co_return true;
  }
  const QString text = installTexts().text(tx::aiHostInstallerExited, exitCode);
  co_await progress(jobId, installStageError, text);
  co_return false;
}

QCoro::Task<bool> AiHostService::installCodex() {
  const QPointer<AiHostService> self(this);
  const QString jobId = QStringLiteral("codex-cli");
  const QString npmName = QStringLiteral("npm");
  const std::optional<QString> npm = co_await resolveBin(npmName);
  if (!self) co_return false;
  const QString package = installCodexPackage();
  if (!npm) {
    const QString text = installTexts().text(tx::aiHostCodexNeedsNode, 
        installSetting("aiHostNodeDownloadUrl", "https://nodejs.org/en/download"), QStringLiteral("npm install -g ") + package);
    co_await progress(jobId, installStageManual, text);
    co_return false;
  }
  const QString home = EngineDetection::homeFolder();
  if (home.isEmpty()) throw InstallFailure(installTexts().text(tx::aiHostNoHomeFolder));
  // Serves as npm's working folder and is removed when this coroutine ends, so it must stay in
  // scope until runInstallCommand has returned.
  QTemporaryDir work;
  if (!work.isValid()) throw InstallFailure(installTexts().text(tx::aiHostNoWorkFolder));
  // With this prefix npm places the command in ~/.local/bin, one of the places where agentFallback
  // looks for Codex, and needs no write access to system folders.
  const QStringList arguments{QStringLiteral("install"), QStringLiteral("-g"), QStringLiteral("--prefix"),
                              QDir(home).filePath(QStringLiteral(".local")), package};
  const bool ok = co_await runInstallCommand(jobId, *npm, arguments, work.path(), QStringLiteral("codex"));
  co_return ok;
}

QCoro::Task<bool> AiHostService::installClaude() {
  const QPointer<AiHostService> self(this);
  const QString jobId = QStringLiteral("claude-cli");
  const QString pin = installClaudeScriptSha256();
  const QString url = installClaudeScriptUrl();
  if (pin.isEmpty()) {
    // Without a pinned digest no script runs here: the guided install opens the maker's setup page.
    const QString page = engineDownloadUrl(jobId);
    if (!page.isEmpty()) openLocally(page);
    const QString text = installManualText(engineLabel(jobId));
    co_await progress(jobId, installStageManual, text);
    co_return false;
  }
  QTemporaryDir work;
  if (!work.isValid()) throw InstallFailure(installTexts().text(tx::aiHostNoWorkFolder));
  const QString fetching = installTexts().text(tx::aiHostClaudeFetching);
  co_await progressData(jobId, installStageInstalling, fetching);
  if (!self) co_return false;
  VerifiedDownloadRequest request;
  request.url = url;
  request.targetPath = work.filePath(QStringLiteral("install.sh"));
  // An empty file is refused by its size, before any question of its digest.
  request.minBytes = 1;
  request.sha256 = pin;
  request.idleLimit = Millis(30000);
  request.totalLimit = Millis(120000);
  VerifiedDownloadResult script;
  try {
    script = co_await VerifiedDownload::fetch(request);
  } catch (...) {
    const QString why = installFailureText(std::current_exception());
    // Keeps the reason but puts it into a sentence saying that the script was not run. Throwing is
    // allowed in a handler, unlike waiting.
    throw InstallFailure(installTexts().text(tx::aiHostClaudeScriptNotRun, why));
  }
  if (!self) co_return false;
  // The script's own digest, once more, right before it runs.
  if (VerifiedDownload::sha256Of(script.path).compare(pin, Qt::CaseInsensitive) != 0)
    throw InstallFailure(installTexts().text(tx::aiHostClaudeScriptNotRun, installTexts().text(tx::aiHostClaudeDigestMismatch)));
  // The script is an argument to /bin/sh, so the downloaded file needs no execute permission.
  const QStringList arguments{script.path};
  const bool ok = co_await runInstallCommand(jobId, QStringLiteral("/bin/sh"), arguments, work.path(), QStringLiteral("claude"));
  co_return ok;
}

// ---- vLLM --------------------------------------------------------------------------

QCoro::Task<HostProgramResult> AiHostService::runVllmStep(HostProgramCall call) {
  // Runs one process of the vLLM install and makes it cancellable: m_vllm.cancel holds a handle
  // only while that process runs. Between two steps it is null, and a cancel then works through
  // cancelRequested alone.
  const QPointer<AiHostService> self(this);
  auto cancel = std::make_shared<HostProgramCancel>();
  m_vllm.cancel = cancel;
  HostProgramResult run;
  // Held until the handle has been cleared, so a step that throws does not leave a stale one in
  // m_vllm.
  std::exception_ptr failure;
  try {
    run = co_await HostProgram::run(std::move(call), cancel);
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) m_vllm.cancel.reset();
  if (failure) std::rethrow_exception(failure);
  co_return run;
}

QCoro::Task<bool> AiHostService::installVllm() {
  const QPointer<AiHostService> self(this);
  const QString jobId = QStringLiteral("vllm");
  // Two questions answered at once: the later one leaves the running install and its card alone.
  if (m_vllm.running) {
    qDebug().noquote() << "[AiHostService] vLLM install already running; the second request was refused";
    co_return false;
  }
  // Starts from fresh state, since a cancelRequested left over from an earlier install would stop
  // this one at its first check.
  m_vllm = VllmInstall{};
  // Set before the first wait, so a second call arriving during that wait is turned away above.
  m_vllm.running = true;
  // Copies of the completer share one result: cancelVllm waits on its copy, and completing this
  // one wakes it.
  const Completer<bool> ended = m_vllm.ended;
  bool installed = false;
  std::optional<QString> failure;
  try {
    installed = co_await installVllmSteps();
  } catch (...) {
    failure = installFailureText(std::current_exception());
  }
  if (!self) co_return false;
  const bool cancelled = m_vllm.cancelRequested;
  m_vllm.cancel.reset();
  // Only a cancelled install rolls its folder back.
  if (!cancelled) m_vllm.createdFolder = false;
  // A failure after a cancel is not shown as an error, since cancelVllm puts its own closing
  // message on the card.
  if (failure && !cancelled) {
    const QString text = *failure;
    co_await progress(jobId, installStageError, text);
    if (!self) co_return false;
  }
  m_vllm.running = false;
  Completer<bool> done = ended;
  // Comes last because cancelVllm decides about the folder once it wakes; running and
  // createdFolder must be settled by then.
  done.complete(installed && !cancelled);
  co_return installed && !cancelled;
}

// True only after pip ended with 0. Failures with a text of their own are reported here and give
// false, others are thrown to installVllm, and a cancel seen between the steps returns false
// without a message.
QCoro::Task<bool> AiHostService::installVllmSteps() {
  const QPointer<AiHostService> self(this);
  const QString jobId = QStringLiteral("vllm");
  const QString pythonName = QStringLiteral("python3");
  const std::optional<QString> python = co_await resolveBin(pythonName);
  if (!self) co_return false;
  if (!python) {
    const QString text =
        installTexts().text(tx::aiHostVllmNeedsPython, installSetting("aiHostPythonDownloadUrl", "https://www.python.org/downloads/"));
    co_await progress(jobId, installStageManual, text);
    co_return false;
  }
  const QString home = EngineDetection::homeFolder();
  if (home.isEmpty()) throw InstallFailure(installTexts().text(tx::aiHostNoHomeFolder));
  const QString venv = EngineDetection::vllmVenvDir(home);
  const QString pip = EngineDetection::vllmPip(home);
  m_vllm.venv = venv;
  // Recorded before anything is created, so a half-made environment is rolled back too. exists()
  // follows links and is false for a dangling one; the second test keeps such a link from counting
  // as a folder made here.
  m_vllm.createdFolder = !QFileInfo::exists(venv) && !QFileInfo(venv).isSymLink();
  QTemporaryDir work;
  if (!work.isValid()) throw InstallFailure(installTexts().text(tx::aiHostNoWorkFolder));
  // Creates only the parent folder; the venv module makes the environment's folder itself.
  QDir().mkpath(QFileInfo(venv).absolutePath());

  const QString creating = installTexts().text(tx::aiHostVllmCreatingVenv);
  // Fixed marks on the progress bar: 2 for the environment, 15 when pip starts, pip's own lines up
  // to 95, and 100 at the end.
  const std::optional<double> two{2.0};
  co_await progressData(jobId, installStageInstalling, creating, two);
  if (!self) co_return false;
  HostProgramCall makeVenv{*python, {QStringLiteral("-m"), QStringLiteral("venv"), venv}, work.path(), installVenvLimit};
  const HostProgramResult made = co_await runVllmStep(makeVenv);
  // The cancel test comes before the checks of the result, because a process stopped by the cancel
  // would otherwise be reported as a failed step.
  if (!self || m_vllm.cancelRequested) co_return false;
  if (!made.started) throw std::runtime_error(made.error.toStdString());
  if (made.timedOut || made.exitCode != 0) {
    const QString text = installTexts().text(tx::aiHostVllmVenvFailed);
    co_await progress(jobId, installStageError, text);
    co_return false;
  }

  const QString installing = installTexts().text(tx::aiHostVllmInstalling);
  const std::optional<double> fifteen{15.0};
  co_await progressData(jobId, installStageInstalling, installing, fifteen);
  if (!self || m_vllm.cancelRequested) co_return false;
  const int exitCode = co_await streamVllmPip(pip, work.path());
  if (!self) co_return false;
  // Tested before the exit code for the same reason: after a cancel the code says nothing about
  // the packages.
  if (m_vllm.cancelRequested) {
    const QString text = installTexts().text(tx::aiHostInstallCancelled);
    co_await progress(jobId, installStageCancelled, text);
    co_return false;
  }
  if (exitCode != 0) {
    const QString text = installTexts().text(tx::aiHostVllmPipFailed, exitCode);
    co_await progress(jobId, installStageError, text);
    co_return false;
  }
  const QString done = installTexts().text(tx::aiHostInstallDone, QStringLiteral("vLLM"));
  const std::optional<double> all{100.0};
  co_await progressData(jobId, installStageDone, done, all);
  co_return true;
}

QCoro::Task<int> AiHostService::streamVllmPip(QString pip, QString workingFolder) {
  const QPointer<AiHostService> self(this);
  const QString requirement = installVllmRequirement();
  QStringList arguments{QStringLiteral("install")};
  // pip accepts --hash only inside a requirements file, not on its command line, hence the two
  // ways of passing the requirement.
  if (requirement.contains(QStringLiteral("--hash="))) {
    // Hashes pin every file pip fetches; they go through a requirements file.
    const QString file = QDir(workingFolder).filePath(QStringLiteral("requirements.txt"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write the requirements");
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(requirement.toUtf8() + '\n');
    // Closing writes out the buffered text, which must be on disk before pip opens the file.
    out.close();
    arguments << QStringLiteral("--require-hashes") << QStringLiteral("-r") << file;
  } else {
    arguments << requirement;
  }
  // Shared with the line callback, and starts at the 15 that installVllmSteps has just shown, so
  // the bar does not jump back.
  auto counter = std::make_shared<int>(15);
  HostProgramCall call{pip, arguments, workingFolder, installPipLimit};
  const QString jobId = QStringLiteral("vllm");
  call.onLine = [self, jobId, counter](const QString& raw) {
    if (!self) return;
    const QString line = raw.trimmed();
    if (line.isEmpty()) return;
    const QString lower = line.toLower();
    if (lower.startsWith(u"collecting") || lower.startsWith(u"downloading")) {
      // Each such line adds 3: 15, 18 and so on to 87, then 90, where it stays because 90 is not
      // below 88. After the 95 set further down, a late download line leaves it at 95.
      if (*counter < 88) *counter += 3;
      self->publishInstallLine(jobId, line, double(*counter));
    } else if (lower.startsWith(u"installing collected") || lower.startsWith(u"building wheel")) {
      *counter = 95;
      self->publishInstallLine(jobId, line, 95.0);
    } else {
      // Other output is shown without a percentage, so it does not move the counter.
      self->publishInstallLine(jobId, line, std::nullopt);
    }
  };
  const HostProgramResult run = co_await runVllmStep(call);
  if (!run.started) throw std::runtime_error(run.error.toStdString());
  // A time-out becomes -1, which installVllmSteps reports as a failed pip run with that code.
  co_return run.timedOut ? -1 : run.exitCode;
}

// Works in a fixed order: set the flag, stop the process, wait for the install to end, then remove
// the folder. Removing it earlier would let a running pip write into it again.
QCoro::Task<> AiHostService::cancelVllm() {
  const QPointer<AiHostService> self(this);
  const QString jobId = QStringLiteral("vllm");
  // Set before the process is stopped, so the install finds it as soon as the stopped step
  // returns.
  m_vllm.cancelRequested = true;
  const bool running = m_vllm.running;
  // Copied before the first wait, because installVllm clears or replaces these fields while this
  // coroutine is suspended.
  const Completer<bool> ended = m_vllm.ended;
  const std::shared_ptr<HostProgramCancel> cancel = m_vllm.cancel;
  if (cancel) cancel->cancel();
  const QString cancelling = installTexts().text(tx::aiHostInstallCancelling);
  co_await progress(jobId, installStageInstalling, cancelling);
  if (!self) co_return;
  if (running) {
    // The install stops at its next step; its process is ended now.
    std::vector<QCoro::Task<>> tasks;
    tasks.push_back(installAwait(ended));
    (void)co_await waitAllWithin(std::move(tasks), installCancelWait);
    if (!self) co_return;
  }
  // True only for a folder that did not exist when the install began and whose install did not end
  // normally, so an environment that was there before is never deleted.
  if (m_vllm.createdFolder && !m_vllm.venv.isEmpty()) {
    installRemoveTree(m_vllm.venv);
    // Cleared so that a second cancel does not remove a folder made since then.
    m_vllm.createdFolder = false;
  }
  const QString text = installTexts().text(tx::aiHostInstallRolledBack);
  co_await progress(jobId, installStageCancelled, text);
  if (!self) co_return;
  co_await registerQuietly();
}
