// Speech served to the account's devices: text to speech with edge-tts
// (converted to a 16 kHz mono WAV by ffmpeg when it is here) or, offline,
// espeak-ng; speech to text with whisper-cli. Every request works in its own
// private folder with fixed names inside, removed after its programs have
// ended; the spoken text goes through a 0600 file there, never on a command
// line. A request never installs anything: edge-tts is installed only from
// the host page's switch after the person at this computer agreed.

#include "features/ai_host/services/ai_host_service.h"

#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/runtime/async.h"
#include "features/ai_host/serving/host_program.h"
#include "l10n/keys/ai.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

constexpr Millis speechProgramLimit{60000};
constexpr Millis whisperLimit{120000};
// Applies to each install step separately: creating the venv and running pip may take five minutes
// each.
constexpr Millis ttsInstallLimit{300000};

QString speechText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isUndefined() || v.isNull()) return QString();
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return QString::fromUtf8(v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

// The pinned edge-tts requirements (with their hashes); empty: edge-tts is not installed here.
QString speechEdgeTtsRequirements() {
  return BuildSettings::instance().string(QStringLiteral("aiHostEdgeTtsRequirements")).trimmed();
}

// USERPROFILE is consulted only when HOME is not set at all. The result may be empty, which
// findSpeechProgram checks before building paths from it.
QString speechHome() { return qEnvironmentVariable("HOME", qEnvironmentVariable("USERPROFILE")); }

// A file only this user may read, in the request's private folder.
bool writePrivateFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // The permissions are narrowed while the file is still empty, before the first byte of the
  // spoken text or the audio is written.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // A short write counts as a failure, so no program is started on half an input.
  return file.write(bytes) == bytes.size();
}

// Nothing is returned for a file that is missing or cannot be opened. An empty file still yields a
// value, an array without bytes.
std::optional<QByteArray> readWhole(const QString& path) {
  QFile file(path);
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

// Builds the JSON body of a successful speech reply. The format tells the device how to decode the
// audio, and the engine field is present only when espeak-ng spoke.
QString audioAnswer(const QByteArray& audio, const char* format, bool espeak) {
  QJsonObject o{{"audioB64", QString::fromLatin1(audio.toBase64())}, {"format", QString::fromLatin1(format)}};
  if (espeak) o.insert(QStringLiteral("engine"), QStringLiteral("espeak-ng"));
  return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Covers the two cases in which there is no meaningful exit code. An empty result tells the caller
// to judge the run by its exit code and its output files.
QString speechFailure(const char* program, const HostProgramResult& run) {
  if (!run.started) return run.error;
  if (run.timedOut) return QString::fromLatin1(program) + QStringLiteral(" timed out");
  return QString();
}

}  // namespace

QString AiHostService::ttsVenvFolder() { return QDir(AppPaths::dataRoot()).filePath(QStringLiteral("edge-tts-venv")); }

// The voice comes from a device and ends up on a command line. At most 64 characters are allowed
// and the first must be a letter or digit, so a value such as "--file" cannot pass as an option;
// it is replaced by the default voice, as is an empty one.
QString AiHostService::safeVoice(const QString& voice) {
  static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$"));
  const QString trimmed = voice.trimmed();
  return token.match(trimmed).hasMatch() ? trimmed : QStringLiteral("en-US-AriaNeural");
}

// Only the shape of a language code is checked: "de" and "pt-BR" pass, while "english" has too
// many letters and becomes "auto". Like the voice, the result goes on a command line.
QString AiHostService::safeLanguage(const QString& language) {
  static const QRegularExpression code(QStringLiteral("^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8})?$"));
  const QString trimmed = language.trimmed();
  if (trimmed.isEmpty() || trimmed == u"auto") return QStringLiteral("auto");
  return code.match(trimmed).hasMatch() ? trimmed : QStringLiteral("auto");
}

// Finds a program by asking the locator first and then trying known places. The outcome is
// remembered, a miss included, so after an installation forgetProgram has to be called before a
// new search can see the change.
QCoro::Task<std::optional<QString>> AiHostService::findSpeechProgram(QString name) {
  if (m_agentPrograms.contains(name)) co_return std::optional<QString>(m_agentPrograms.value(name));
  const QPointer<AiHostService> self(this);
  QStringList names{name};
  // A program called espeak is accepted too, but the result is stored under the requested name, so
  // later lookups of espeak-ng find it.
  if (name == u"espeak-ng") names << QStringLiteral("espeak");
  std::optional<QString> found;
  for (const QString& n : names) {
    found = co_await m_locator->find(n);
    // The service is gone, so the result is returned without touching the cache, which went with
    // it.
    if (!self) co_return found;
    if (found) break;
  }
  QStringList fallbacks;
  if (name == u"edge-tts") fallbacks << QDir(ttsVenvFolder()).filePath(QStringLiteral("bin/edge-tts"));
  // Without a home folder these paths would start at the root of the file system, so they are left
  // out.
  if (name == u"whisper-cli" && !speechHome().isEmpty())
    fallbacks << speechHome() + QStringLiteral("/whisper.cpp/build/bin/whisper-cli")
              << speechHome() + QStringLiteral("/whisper.cpp/build/bin/Release/whisper-cli");
  for (const QString& path : fallbacks) {
    if (found) break;
    // Fallback paths did not come from the locator, so each must pass the host's own executable
    // check and be executable before it is used.
    if (HostProgram::isSafeExecutable(path) && QFileInfo(path).isExecutable()) found = path;
  }
  m_agentPrograms.insert(name, found);
  co_return found;
}

QCoro::Task<> AiHostService::ttsEspeak(QString correlationId, QString text) {
  const QPointer<AiHostService> self(this);
  // The reply is an error until audio was actually read. Every branch below only sets the answer,
  // and the single reply at the end sends it.
  QString method = QStringLiteral("ChatError");
  QString answer;
  if (text.trimmed().isEmpty()) {
    answer = QStringLiteral("empty_text");
  } else {
    const QString name = QStringLiteral("espeak-ng");
    const std::optional<QString> espeak = co_await findSpeechProgram(name);
    if (!self) co_return;
    // Lives until the end of this block, so the folder and the spoken text in it are removed
    // before the reply goes out.
    QTemporaryDir work;
    if (!espeak) {
      answer = QStringLiteral("engine_not_installed:tts");
    } else if (!work.isValid() || !writePrivateFile(work.filePath(QStringLiteral("text.txt")), text.toUtf8())) {
      answer = QStringLiteral("no private working folder");
    } else {
      const QString wav = work.filePath(QStringLiteral("out.wav"));
      // The arguments set the speed to 150 words a minute, write the sound to a WAV file and read
      // the text from a file, which keeps it out of the process list.
      const HostProgramCall call{*espeak,
                                 {QStringLiteral("-s"), QStringLiteral("150"), QStringLiteral("-w"), wav,
                                  QStringLiteral("-f"), work.filePath(QStringLiteral("text.txt"))},
                                 work.path(),
                                 speechProgramLimit};
      const HostProgramResult run = co_await HostProgram::run(call);
      if (!self) co_return;
      // The audio is read into memory here because the file disappears together with the working
      // folder.
      const std::optional<QByteArray> audio = run.succeeded() ? readWhole(wav) : std::nullopt;
      if (audio) {
        method = QStringLiteral("ChatComplete");
        answer = audioAnswer(*audio, "wav", true);
      } else {
        // A start failure or a timeout has its own text. Otherwise the exit code is named, which
        // is also what a run that left no readable WAV file gets.
        answer = speechFailure("espeak-ng", run);
        if (answer.isEmpty()) answer = QStringLiteral("espeak exit %1").arg(run.exitCode);
      }
    }
  }
  co_await reply(method, correlationId, answer);
}

QCoro::Task<> AiHostService::onTtsRequest(QString correlationId, QString backend, QJsonObject payload) {
  const QPointer<AiHostService> self(this);
  const QJsonObject request = payload.value(u"request").toObject();
  const QString text = speechText(request.value(u"text"));
  // An explicit backend wins over the host's setting. Only an empty one follows m_ttsEngine; any
  // other value goes on to edge-tts even when the host is set to espeak-ng.
  if (backend == u"espeak-ng" || (backend.isEmpty() && m_ttsEngine == u"espeak-ng")) {
    co_await ttsEspeak(correlationId, text);
    co_return;
  }
  const QString edgeName = QStringLiteral("edge-tts");
  const std::optional<QString> edge = co_await findSpeechProgram(edgeName);
  if (!self) co_return;
  if (!edge) {
    // Nothing is installed for a request: espeak-ng speaks, or nobody does.
    const QString espeakName = QStringLiteral("espeak-ng");
    // This lookup is remembered, so the same one inside ttsEspeak does not search again.
    const std::optional<QString> espeak = co_await findSpeechProgram(espeakName);
    if (!self) co_return;
    if (espeak) {
      co_await ttsEspeak(correlationId, text);
    } else {
      const QString method = QStringLiteral("ChatError");
      const QString answer = QStringLiteral("engine_not_installed:tts");
      co_await reply(method, correlationId, answer);
    }
    co_return;
  }
  QString method = QStringLiteral("ChatError");
  QString answer;
  // Falling back is only noted inside the block and done after it, so this request's folder is
  // already removed when ttsEspeak creates its own.
  bool fallBack = false;
  if (text.trimmed().isEmpty()) {
    answer = QStringLiteral("empty_text");
  } else {
    QTemporaryDir work;
    const QString textFile = work.filePath(QStringLiteral("text.txt"));
    if (!work.isValid() || !writePrivateFile(textFile, text.toUtf8())) {
      answer = QStringLiteral("no private working folder");
    } else {
      const QString mp3 = work.filePath(QStringLiteral("out.mp3"));
      const QString wav = work.filePath(QStringLiteral("out.wav"));
      // The voice is a device's choice and is narrowed by safeVoice before it becomes an argument.
      // The text is passed as a file.
      const HostProgramCall call{*edge,
                                 {QStringLiteral("--voice"), safeVoice(speechText(request.value(u"voice"))),
                                  QStringLiteral("--file"), textFile, QStringLiteral("--write-media"), mp3},
                                 work.path(),
                                 speechProgramLimit};
      const HostProgramResult run = co_await HostProgram::run(call);
      if (!self) co_return;
      const QString failure = speechFailure("edge-tts", run);
      // A program that did not start or ran out of time is reported as it is. Only a run that
      // ended with an error code, or left no MP3, leads to espeak-ng further down.
      if (!failure.isEmpty()) {
        answer = failure;
      } else if (run.exitCode == 0 && QFileInfo::exists(mp3)) {
        const QString ffmpegName = QStringLiteral("ffmpeg");
        const std::optional<QString> ffmpeg = co_await findSpeechProgram(ffmpegName);
        if (!self) co_return;
        std::optional<QByteArray> audio;
        // The conversion is optional. If ffmpeg is missing, fails or leaves nothing readable,
        // audio stays empty and the MP3 itself is sent, with its format named in the reply.
        if (ffmpeg) {
          // The options overwrite an existing target, resample to 16000 Hz and mix down to one
          // channel.
          const HostProgramCall convert{*ffmpeg,
                                        {QStringLiteral("-y"), QStringLiteral("-i"), mp3, QStringLiteral("-ar"),
                                         QStringLiteral("16000"), QStringLiteral("-ac"), QStringLiteral("1"), wav},
                                        work.path(),
                                        speechProgramLimit};
          const HostProgramResult converted = co_await HostProgram::run(convert);
          if (!self) co_return;
          if (converted.succeeded()) audio = readWhole(wav);
        }
        if (audio) {
          method = QStringLiteral("ChatComplete");
          answer = audioAnswer(*audio, "wav", false);
        } else if (const std::optional<QByteArray> mp3Audio = readWhole(mp3)) {
          method = QStringLiteral("ChatComplete");
          answer = audioAnswer(*mp3Audio, "mp3", false);
        } else {
          answer = QStringLiteral("cannot read the spoken audio");
        }
      } else {
        const QString espeakName = QStringLiteral("espeak-ng");
        const std::optional<QString> espeak = co_await findSpeechProgram(espeakName);
        if (!self) co_return;
        // The network voice failed, so the offline one takes over if it is here. Otherwise the
        // error names the edge-tts exit code.
        if (espeak)
          fallBack = true;
        else
          answer = QStringLiteral("edge_tts exit %1 (needs internet; no offline TTS)").arg(run.exitCode);
      }
    }
  }
  if (fallBack) {
    co_await ttsEspeak(correlationId, text);
    co_return;
  }
  co_await reply(method, correlationId, answer);
}

QCoro::Task<> AiHostService::onSttRequest(QString correlationId, QString backend, QJsonObject payload) {
  // The requested backend makes no difference: whisper-cli is the only speech to text program used
  // here.
  Q_UNUSED(backend);
  const QPointer<AiHostService> self(this);
  const QJsonObject request = payload.value(u"request").toObject();
  QString method = QStringLiteral("ChatError");
  QString answer;
  const QString whisperName = QStringLiteral("whisper-cli");
  std::optional<QString> whisper = co_await findSpeechProgram(whisperName);
  if (!self) co_return;
  std::optional<QString> model;
  // A model is only looked for when there is a program to use it, and the hooks in m_extensions
  // may be unset, in which case the model counts as missing.
  if (whisper && m_extensions.findWhisperModel) {
    // The hook is copied so that the callable stays alive while its coroutine is suspended, even
    // if the service that owns m_extensions is destroyed meanwhile.
    const auto findModel = m_extensions.findWhisperModel;
    model = co_await findModel();
    if (!self) co_return;
    // Without a model this request waits for the download and then carries on with the
    // transcription, so it can take far longer than the whisper limit alone suggests.
    if (!model && m_extensions.downloadWhisperModel) {
      const auto download = m_extensions.downloadWhisperModel;
      const std::function<void(int)> percent = [self](int pct) {
        if (self)
          fireAndForget(self->progress(QStringLiteral("whisper"), QStringLiteral("installing"), QString::number(pct) + u'%'),
                        QStringLiteral("ai_host.stt"));
      };
      const bool downloaded = co_await download(percent);
      if (!self) co_return;
      if (downloaded) {
        // Both program and model are looked up afresh after the download, and the host registers
        // again before this request is answered.
        forgetProgram(whisperName);
        whisper = co_await findSpeechProgram(whisperName);
        if (!self) co_return;
        model = co_await findModel();
        if (!self) co_return;
        co_await registerHost();
        if (!self) co_return;
      }
    }
  }
  const QString audioText = speechText(request.value(u"audioB64"));
  const QString language = request.contains(u"language") ? speechText(request.value(u"language")) : QStringLiteral("auto");
  // The order matters. Without whisper-cli no model was looked for, so testing the model first
  // would wrongly blame a missing model.
  if (!whisper) {
    answer = QStringLiteral("engine_not_installed:whisper");
  } else if (!model) {
    answer = QStringLiteral("engine_not_installed:no_multilingual_model");
  } else if (audioText.isEmpty()) {
    answer = QStringLiteral("empty_audio");
  } else {
    // By default Qt skips invalid characters while decoding. Aborting instead turns damaged input
    // into an error, so whisper-cli is not fed shortened audio.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(audioText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QTemporaryDir work;
    const QString audioFile = work.filePath(QStringLiteral("audio.wav"));
    if (!decoded) {
      answer = QStringLiteral("invalid base64 audio");
    } else if (!work.isValid() || !writePrivateFile(audioFile, *decoded)) {
      answer = QStringLiteral("no private working folder");
    } else {
      // A missing, null or malformed language ends up as "auto" here, and the program then detects
      // the language itself.
      const QString safe = safeLanguage(language);
      const HostProgramCall call{*whisper,
                                 {QStringLiteral("-m"), *model, QStringLiteral("--language"), safe,
                                  QStringLiteral("--no-timestamps"), QStringLiteral("--no-prints"), audioFile},
                                 work.path(),
                                 whisperLimit};
      const HostProgramResult run = co_await HostProgram::run(call);
      if (!self) co_return;
      const QString failure = speechFailure("whisper-cli", run);
      if (!failure.isEmpty()) {
        answer = failure;
      } else if (run.exitCode != 0) {
        answer = QStringLiteral("whisper exit %1").arg(run.exitCode);
      } else {
        static const QRegularExpression detected(QStringLiteral("auto-detected language:\\s*([a-zA-Z\\-]+)"));
        const QRegularExpressionMatch m = detected.match(QString::fromUtf8(run.errorOutput));
        // A language reported on the error output wins: "auto-detected language: de (p = 0.97)"
        // yields "de", as the capture stops at the space. Without such a line the requested code
        // is returned, or an empty string if that was "auto".
        const QString reported = m.hasMatch() ? m.captured(1).trimmed() : (safe == u"auto" ? QString() : safe);
        method = QStringLiteral("ChatComplete");
        answer = QString::fromUtf8(
            QJsonDocument(QJsonObject{{"text", QString::fromUtf8(run.output).trimmed()}, {"language", reported}})
                .toJson(QJsonDocument::Compact));
      }
    }
  }
  co_await reply(method, correlationId, answer);
}

QCoro::Task<bool> AiHostService::installEdgeTts() {
  const QPointer<AiHostService> self(this);
  // One pip at a time into the venv: a second install while one runs gets nothing.
  if (m_ttsInstalling) co_return false;
  // Set before the first co_await, so a second call sees it at once. Keeping the flag in this
  // wrapper means it is cleared in one place, whichever early return installEdgeTtsOnce takes.
  m_ttsInstalling = true;
  const bool installed = co_await installEdgeTtsOnce();
  if (self) m_ttsInstalling = false;
  co_return installed;
}

// Runs the steps in order: find a Python, create the venv, then let pip install into it. A failed
// step ends the installation with false, and no text is sent from here; the caller decides what
// the person reads.
QCoro::Task<bool> AiHostService::installEdgeTtsOnce() {
  const QPointer<AiHostService> self(this);
  // Pinned requirements with their hashes; without them nothing is installed.
  const QString requirements = speechEdgeTtsRequirements();
  if (requirements.isEmpty()) co_return false;
  std::optional<QString> python;
  const QStringList pythons{QStringLiteral("python3"), QStringLiteral("python")};
  // python3 is tried first, and plain python only when it is not found.
  for (const QString& name : pythons) {
    python = co_await m_locator->find(name);
    if (!self) co_return false;
    if (python) break;
  }
  if (!python) co_return false;
  const QString venv = ttsVenvFolder();
  // Only the parent folder is created here; the venv module creates the venv folder itself.
  QDir().mkpath(QFileInfo(venv).absolutePath());
  QTemporaryDir work;
  const QString requirementsFile = work.filePath(QStringLiteral("requirements.txt"));
  if (!work.isValid() || !writePrivateFile(requirementsFile, requirements.toUtf8() + '\n')) co_return false;
  const HostProgramCall makeVenv{*python, {QStringLiteral("-m"), QStringLiteral("venv"), venv}, work.path(), ttsInstallLimit};
  const HostProgramResult made = co_await HostProgram::run(makeVenv);
  if (!self || !made.succeeded()) co_return false;
  // The venv's own Python runs pip, so the packages land in the venv and not in the system's
  // Python. With --require-hashes pip refuses a package whose hash is missing from the
  // requirements or does not match.
  HostProgramCall pip{QDir(venv).filePath(QStringLiteral("bin/python3")),
                      {QStringLiteral("-m"), QStringLiteral("pip"), QStringLiteral("install"),
                       QStringLiteral("--require-hashes"), QStringLiteral("-r"), requirementsFile},
                      work.path(),
                      ttsInstallLimit};
  // What pip prints shows on the job, redacted like every installer's output.
  pip.onLine = [self](const QString& line) {
    if (self) self->publishInstallLine(QStringLiteral("edge-tts"), line, std::nullopt);
  };
  const HostProgramResult installed = co_await HostProgram::run(pip);
  if (!self) co_return false;
  // True only says that pip ended well. Whether an edge-tts program is really there is found out
  // by readyTtsForServing, which searches for it again.
  co_return installed.succeeded();
}

// Settles which engine serves speech and stores it in m_ttsEngine, which onTtsRequest follows when
// a device names no backend. It prefers an edge-tts already present, then one installed with
// consent, then espeak-ng, and returns false only when none is ready or the service is gone.
QCoro::Task<bool> AiHostService::readyTtsForServing() {
  const QPointer<AiHostService> self(this);
  const QString job = QStringLiteral("edge-tts");
  const QString edgeName = QStringLiteral("edge-tts");
  std::optional<QString> edge = co_await findSpeechProgram(edgeName);
  if (!self) co_return false;
  // Already present: no question is asked and no progress step is sent.
  if (edge) {
    m_ttsEngine = edgeName;
    co_return true;
  }
  // Without pinned requirements nothing could be installed: nobody is asked,
  // and the fallback below says edge-tts is unavailable.
  bool agreed = false;
  if (!speechEdgeTtsRequirements().isEmpty()) {
    const AppLocalizations& t = AppLocalizations::of(nullptr);
    const QString title = t.text(tx::aiHostInstallEdgeTtsTitle);
    const QString body = t.text(tx::aiHostInstallEdgeTtsBody);
    agreed = co_await confirmOnDesktop(title, body);
    if (!self) co_return false;
  }
  // A refusal, a failed installation and an installation that leaves no usable program all
  // continue with the espeak-ng search below.
  if (agreed) {
    const QString installing = QStringLiteral("installing");
    const QString detail = QStringLiteral("Installing edge-tts (pip)…");
    co_await progress(job, installing, detail);
    if (!self) co_return false;
    const bool installed = co_await installEdgeTts();
    if (!self) co_return false;
    if (installed) {
      // The search at the top has stored a miss for edge-tts. Without forgetting it, the next line
      // would return that miss although the program is now there.
      forgetProgram(edgeName);
      edge = co_await findSpeechProgram(edgeName);
      if (!self) co_return false;
      if (edge) {
        m_ttsEngine = edgeName;
        const QString done = QStringLiteral("done");
        const QString doneText = QStringLiteral("edge-tts installed (online voice).");
        co_await progress(job, done, doneText);
        co_return true;
      }
    }
  }
  const QString espeakName = QStringLiteral("espeak-ng");
  const std::optional<QString> espeak = co_await findSpeechProgram(espeakName);
  if (!self) co_return false;
  if (espeak) {
    // The stage is "fallback" rather than "done", so the owner can see that the offline voice took
    // the place of edge-tts. Speech is still served, hence the true result.
    m_ttsEngine = espeakName;
    const QString stage = QStringLiteral("fallback");
    const QString text = QStringLiteral("Using offline espeak-ng for text-to-speech (edge-tts unavailable).");
    co_await progress(job, stage, text);
    co_return true;
  }
  // Clears an engine chosen earlier, since that program may no longer be here, so the setting does
  // not name something that cannot speak.
  m_ttsEngine.reset();
  const QString stage = QStringLiteral("needs_install");
  const QString text = QStringLiteral(
      "No TTS engine available. Install edge-tts (needs internet) or espeak-ng (offline) to serve TTS.");
  co_await progress(job, stage, text);
  co_return false;
}
