// Signing a command-line agent in on this computer, and the multilingual
// whisper model that speech to text needs. A sign-in runs the agent's own
// sign-in after the person here agreed; the address it prints is opened
// here and offered to the account's devices, and nothing else it prints
// leaves this computer unredacted: a line the redactor had to change is
// shown as a fixed waiting text. The model is downloaded beside its final
// name, checked, and only then put in place, so nothing ever sees half a
// model.

#include "features/ai_host/services/ai_host_service.h"

#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/local_ai/download_integrity.h"
#include "core/local_ai/verified_download.h"
#include "core/shared/services/signalr/hub_connection.h"
#include "features/ai_host/domain/install_output.h"
#include "features/ai_host/serving/host_program.h"
#include "l10n/keys/ai.h"
#include "platform/url_launcher.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <cmath>
#include <exception>
#include <memory>

namespace {

// The figure is 100 * 1024 * 1024, so 100 MiB. It is handed to the download as its lower size
// bound.
constexpr qint64 signInWhisperMinBytes = 104857600;
constexpr Millis signInWhisperIdleLimit{60000};
// 3600 * 1000 milliseconds make one hour for the whole transfer, while the idle limit above is one
// minute.
constexpr Millis signInWhisperTotalLimit{3600 * 1000};

const QString signInStageLogin = QStringLiteral("login");

// The order is a ranking: findWhisperModel goes through the names from front to back, so the small
// model wins over every other one listed here.
const QStringList& signInKnownModels() {
  static const QStringList names{"ggml-small.bin",    "ggml-base.bin",           "ggml-medium.bin",
                                 "ggml-large-v3.bin", "ggml-large-v3-turbo.bin", "ggml-tiny.bin"};
  return names;
}

QString signInWhisperUrl() {
  return BuildSettings::instance()
      .string(QStringLiteral("aiHostWhisperModelUrl"),
              QStringLiteral("https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-small.bin"))
      .trimmed();
}

QString signInWhisperSha256() { return BuildSettings::instance().string(QStringLiteral("aiHostWhisperModelSha256")).trimmed(); }

// One sign-in's scan of its agent's output.
struct SignInScan {
  // Set once the first address was handled, so later lines neither open the browser again nor
  // relay a second time. The line callback holds it through a shared pointer, so copies of the
  // callback see the same flag.
  bool addressFound = false;
};

// Downloads of the whisper model by target: every caller meanwhile shares the one running.
QHash<QString, Completer<bool>>& signInWhisperRuns() {
  // Keys are cleaned absolute target paths, and an entry exists only while its download runs.
  // Nothing locks the map, so its users have to stay on one thread.
  static QHash<QString, Completer<bool>> runs;
  return runs;
}

}  // namespace

void AiHostService::openLocally(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  // Strict parsing repairs nothing, and text without a scheme is dropped without a word, because
  // there would be no telling which program should open it.
  if (!url.isValid() || url.scheme().isEmpty()) return;
  // This runs inside the sign-in's line callback, so nothing thrown while opening may escape into
  // the running program's output handling. The log gets the scheme alone, never the address
  // itself.
  try {
    (void)UrlLauncher::instance().openExternal(url);
  } catch (...) {
    // Opening is a courtesy: the job tells the person what to do either way.
    qDebug().noquote() << "[AiHostService] could not open" << url.scheme() << "address";
  }
}

// ---- sign-in -------------------------------------------------------------------

QCoro::Task<> AiHostService::onLoginStart(QJsonArray arguments) {
  if (arguments.isEmpty()) co_return;
  // The service can be destroyed while this coroutine is suspended. After each co_await that is
  // followed by more work on members, self is checked first; the awaits directly before a
  // co_return need no check.
  const QPointer<AiHostService> self(this);
  const QString engineId = arguments.at(0).toString();
  const bool claude = engineId == u"claude-cli";
  if (!claude && engineId != u"codex-cli") {
    const QString text = AppLocalizations::of(nullptr).text(tx::aiHostLoginNotSupported);
    co_await progress(engineId, QStringLiteral("error"), text);
    co_return;
  }
  const QString label = engineLabel(engineId);
  // The program is looked for before the question is asked, so nobody is asked to agree to a
  // sign-in that could not start.
  const std::optional<QString> program = co_await findAgentProgram(engineId);
  if (!self) co_return;
  if (!program) {
    const QString text = AppLocalizations::of(nullptr).text(tx::aiHostInstallFirst, label);
    co_await progress(engineId, QStringLiteral("error"), text);
    co_return;
  }
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const QString title = t.text(tx::aiHostLoginAgentTitle, label);
  const QString body = t.text(tx::aiHostLoginAgentBody, label, claude ? QStringLiteral("Claude") : QStringLiteral("ChatGPT"));
  const bool allowed = co_await confirmOnDesktop(title, body);
  if (!self) co_return;
  // A refusal has its own stage, "declined", so it can be told apart from an "error".
  if (!allowed) {
    const QString text = AppLocalizations::of(nullptr).text(tx::aiHostLoginDeclined);
    co_await progress(engineId, QStringLiteral("declined"), text);
    co_return;
  }
  publishChange({.busy = AppLocalizations::of(nullptr).text(tx::aiHostWaitingForLogin, label)});
  // C++ allows no co_await inside a catch handler, so the handler only stores the text and the
  // error step is sent after the try block.
  std::optional<QString> failure;
  try {
    // The agent's working folder. It has to outlive the run below, and it is removed when the try
    // block is left, whichever way that happens.
    QTemporaryDir work;
    if (!work.isValid()) throw std::runtime_error(AppLocalizations::of(nullptr).text(tx::aiHostNoWorkFolder).toStdString());
    auto scan = std::make_shared<SignInScan>();
    HostProgramCall call{*program, {claude ? QStringLiteral("setup-token") : QStringLiteral("login")}, work.path(),
                         loginLimit};
    // The callback captures the guarded pointer instead of this, since a line may still arrive
    // after the service is gone.
    call.onLine = [self, engineId, scan](const QString& raw) {
      if (!self) return;
      const QString line = raw.trimmed();
      if (line.isEmpty()) return;
      // The address comes from the line as printed; what is shown is redacted.
      const std::optional<QString> address = scan->addressFound ? std::nullopt : InstallOutput::signInAddress(line);
      const QString redacted = InstallOutput::redact(line);
      // Any difference means the redactor found something, and then the whole line is replaced,
      // not just the part it changed.
      const QString shown = redacted == line ? line : AppLocalizations::of(nullptr).text(tx::aiHostWaitingForSignIn);
      self->publishStep(engineId, signInStageLogin, shown, std::nullopt);
      if (!address) return;
      scan->addressFound = true;
      // Relaying needs both a hub connection and an address that passes isRelayable. Opening it on
      // this computer, below, depends on neither.
      if (self->m_hub && InstallOutput::isRelayable(*address)) {
        const QPointer<HubConnection> hub(self->m_hub.get());
        // The lambda captures nothing and takes its values as parameters on purpose: parameters
        // are copied into the coroutine's own frame, while captures would die with the lambda
        // object as soon as this block ends, before the coroutine has finished.
        auto relay = [](QPointer<HubConnection> h, QString id, QString url) -> QCoro::Task<> {
          if (!h) co_return;
          try {
            const QString method = QStringLiteral("HostLoginUrl");
            const QJsonArray args{id, url};
            (void)co_await h->invoke(method, args);
          } catch (...) {
            // The address is opened here all the same.
            qDebug().noquote() << "[AiHostService] the sign-in address was not relayed";
          }
        };
        fireAndForget(relay(hub, engineId, *address), QStringLiteral("ai_host.login"));
      }
      self->openLocally(*address);
    };
    const HostProgramResult run = co_await HostProgram::run(call);
    if (!self) co_return;
    forgetProgram(claude ? QStringLiteral("claude") : QStringLiteral("codex"));
    if (!run.started) throw std::runtime_error(run.error.toStdString());
    // A clean exit is not enough. The agent must also be found logged in afterwards, and that
    // check is skipped when the run itself failed.
    const bool signedIn = run.succeeded() && (claude ? claudeLoggedIn() : codexLoggedIn());
    const QString stage = signedIn ? QStringLiteral("done") : QStringLiteral("error");
    const QString text = signedIn ? AppLocalizations::of(nullptr).text(tx::aiHostLoggedIn) : AppLocalizations::of(nullptr).text(tx::aiHostLoginIncomplete);
    co_await progress(engineId, stage, text);
  } catch (const std::exception& e) {
    // What the program said goes to the log; the owner reads our sentence.
    qWarning().noquote() << "[AiHostService] sign-in failed:" << e.what();
    failure = AppLocalizations::of(nullptr).text(tx::aiHostSignInFailed);
  }
  // The exception may have come out of an await during which the service was destroyed, so the
  // check is repeated after the handler.
  if (!self) co_return;
  if (failure) {
    const QString text = *failure;
    co_await progress(engineId, QStringLiteral("error"), text);
    if (!self) co_return;
  }
  // Reached after a successful and after a failed run alike, but not after the early returns
  // above, where no agent was started.
  co_await registerQuietly();
}

// ---- speech languages and the whisper model -------------------------------------------

QCoro::Task<> AiHostService::onInstallSttLanguage(QJsonArray arguments) {
  if (arguments.isEmpty()) co_return;
  const QPointer<AiHostService> self(this);
  // The language only goes into the texts shown. The same multilingual model serves every
  // language, so it does not affect what is downloaded.
  QString language = arguments.size() > 1 ? arguments.at(1).toString().trimmed() : QString();
  if (language.isEmpty()) language = QStringLiteral("auto");
  const QString job = QStringLiteral("whisper");
  const std::optional<QString> model = co_await findWhisperModel();
  if (!self) co_return;
  if (model) {
    const QString text = AppLocalizations::of(nullptr).text(tx::aiHostWhisperPresent, language);
    co_await progress(job, QStringLiteral("done"), text);
  } else {
    const QString text = AppLocalizations::of(nullptr).text(tx::aiHostWhisperDownloading, language);
    co_await progress(job, QStringLiteral("installing"), text);
    if (!self) co_return;
    const std::function<void(int)> percent = [self, job](int p) {
      if (self)
        fireAndForget(self->progress(job, QStringLiteral("installing"), QString::number(p) + u'%'),
                      QStringLiteral("ai_host.whisper"));
    };
    // If another caller's download is already running, this one just waits for its result, and its
    // own percent callback is not called.
    const bool downloaded = co_await downloadWhisperSmall(percent);
    if (!self) co_return;
    if (downloaded) {
      forgetProgram(QStringLiteral("whisper-cli"));
      const QString done = AppLocalizations::of(nullptr).text(tx::aiHostWhisperInstalled, language);
      co_await progress(job, QStringLiteral("done"), done);
    } else {
      const QString failed = AppLocalizations::of(nullptr).text(tx::aiHostWhisperDownloadFailed);
      co_await progress(job, QStringLiteral("error"), failed);
    }
  }
  if (!self) co_return;
  co_await registerQuietly();
}

// Searches in two passes. The first has names outside and folders inside, so rank beats folder:
// with ggml-base.bin in the first folder and ggml-small.bin in the second, the small one is
// returned.
QCoro::Task<std::optional<QString>> AiHostService::findWhisperModel() {
  const QStringList folders = m_whisperFolders;
  for (const QString& name : signInKnownModels()) {
    for (const QString& folder : folders) {
      if (folder.isEmpty()) continue;
      const QFileInfo file(QDir(folder).filePath(name));
      if (file.isFile()) co_return file.absoluteFilePath();
    }
  }
  // Second pass, for files not on the list: "ggml-small-q5.bin" is taken, "ggml-small.en.bin" is
  // not, since ".en." marks an English-only model. The listing is unsorted, so which of several
  // matches wins is not fixed.
  for (const QString& folder : folders) {
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) continue;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files, QDir::Unsorted)) {
      const QString name = info.fileName();
      if (name.startsWith(u"ggml-") && name.endsWith(u".bin") && !name.contains(u".en.")) co_return info.absoluteFilePath();
    }
  }
  co_return std::nullopt;
}

QString AiHostService::whisperTargetFolder() const {
  // The first folder when it is there (whisper.cpp's own), else the app's.
  if (m_whisperFolders.isEmpty()) return {};
  // With a single folder there is nothing to choose, and it is returned even if it does not exist
  // yet; the download creates it.
  if (m_whisperFolders.size() > 1 && QFileInfo(m_whisperFolders.first()).isDir()) return m_whisperFolders.first();
  return m_whisperFolders.last();
}

// Members are read only before the first co_await, so this needs no guarded pointer. All later
// state is local or in the static map.
QCoro::Task<bool> AiHostService::downloadWhisperSmall(std::function<void(int)> percent) {
  const QString folder = whisperTargetFolder();
  if (folder.isEmpty() || !QDir().mkpath(folder)) co_return false;
  const QString target = QDir(folder).filePath(QStringLiteral("ggml-small.bin"));
  const QString key = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
  // The completer is copied out before waiting, because the running download removes the map entry
  // and the iterator would no longer be valid after the co_await.
  if (const auto it = signInWhisperRuns().constFind(key); it != signInWhisperRuns().constEnd()) {
    const Completer<bool> running = it.value();
    const bool shared = co_await running.future();
    co_return shared;
  }
  Completer<bool> done;
  // There is no co_await between the lookup above and this insert, so a second caller cannot slip
  // in and start the same download.
  signInWhisperRuns().insert(key, done);
  // Starting at -1 lets 0% be reported as well.
  auto last = std::make_shared<int>(-1);
  VerifiedDownloadRequest request;
  request.url = signInWhisperUrl();
  request.targetPath = target;
  request.minBytes = signInWhisperMinBytes;
  const QString pin = signInWhisperSha256();
  if (!pin.isEmpty()) request.sha256 = pin;
  request.idleLimit = signInWhisperIdleLimit;
  request.totalLimit = signInWhisperTotalLimit;
  request.onProgress = [percent, last](double fraction) {
    // Only new multiples of five get through: 0.137 gives 13 and is dropped, 0.153 gives 15 and is
    // reported, 0.157 gives 15 again and is dropped. A jump from 14 to 16 reports nothing.
    const int p = static_cast<int>(std::floor(fraction * 100.0));
    if (p == *last || p % 5 != 0) return;
    *last = p;
    if (percent) percent(p);
  };
  bool ok = false;
  try {
    (void)co_await VerifiedDownload::fetch(request);
    ok = true;
  } catch (const VerifiedDownloadError& e) {
    qDebug().noquote() << "[AiHostService] whisper model download failed:" << e.message();
  } catch (const DownloadIntegrityException& e) {
    qDebug().noquote() << "[AiHostService] whisper model refused:" << e.message();
  } catch (const std::exception& e) {
    // Whatever else failed, the callers sharing this download hear of it and the next one starts afresh.
    qDebug().noquote() << "[AiHostService] whisper model download failed:" << e.what();
  } catch (...) {
    // Something thrown that is no exception: the same failure, without a text of its own.
    qDebug().noquote() << "[AiHostService] whisper model download failed";
  }
  // The entry goes before the result is delivered, so a caller that is woken by a failure and
  // tries again starts a new download instead of joining the finished one. An exception escaping
  // the handlers above would leave the entry behind and the waiting callers without a result.
  signInWhisperRuns().remove(key);
  done.complete(ok);
  co_return ok;
}
