/*
 * Installs, lists, deletes and speaks voices that are folders on disk; whether a voice is
 * installed is read from its files each time, with no separate record. Speaking runs through
 * synthesizeToFile, which queues a job to the worker thread, writes the samples as a WAV and
 * returns its path; speak then reads that file, deletes it and hands the bytes to the shared
 * player. The loaded synthesisers and the loader are changed only by calls queued to the worker,
 * so loading, unloading and generating happen in the order they were requested, without a lock.
 */
#include "core/voice_assist/tts/engines/sherpa_tts.h"

#include "core/config/app_paths.h"
#include "core/local_ai/download_integrity.h"
#include "core/local_ai/safe_extractor.h"
#include "core/local_ai/verified_download.h"
#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "core/services/voice/take_folder.h"
#include "core/services/voice/voice_recorder_service.h"
#include "platform/audio_clip_player.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>

namespace {

// The listed error types carry their text in message(), so they are tried before the plain what().
QString sherpaFailure(const std::exception& e) {
  if (const auto* d = dynamic_cast<const VerifiedDownloadError*>(&e)) return d->message();
  if (const auto* i = dynamic_cast<const DownloadIntegrityException*>(&e)) return i->message();
  if (const auto* x = dynamic_cast<const SafeExtractError*>(&e)) return x->message();
  return QString::fromUtf8(e.what());
}

// Every file under `folder`, in path order.
QStringList voiceFilesUnder(const QString& folder) {
  // A missing folder gives an empty list. Directory iteration has no fixed order, so the sort is
  // what makes _modelFile and _find pick the same file on each call.
  QStringList out;
  if (!QFileInfo(folder).isDir()) return out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) out << it.next();
  std::sort(out.begin(), out.end());
  return out;
}

// The voice's folder without making it; empty for an invalid id.
QString folderOf(const QString& voiceId) {
  // The check comes before the id is joined to a path; callers treat the empty result as a refusal
  // and must not use it as a path.
  if (!SherpaTts::isValidVoiceId(voiceId)) return {};
  return SherpaTts::rootDir() + u'/' + voiceId;
}

// Whether `path` lies inside the store's folder, links resolved.
bool insideRoot(const QString& path) {
  // The slash added to the root matters: without it a sibling such as "sherpa_tts2" would pass as
  // a prefix match. Either path being unresolvable counts as outside, and so does the root itself.
  const QString root = QDir(SherpaTts::rootDir()).canonicalPath();
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return !root.isEmpty() && !canonical.isEmpty() && canonical.startsWith(root + u'/');
}

}  // namespace

// Lives on the synthesis thread; the synthesisers are touched only there.
class SherpaTts::Worker : public QObject {
public:
  SynthesizerLoader loader = loadSherpaSynthesizer;
  std::map<QString, std::unique_ptr<NeuralSynthesizer>> loaded;
};

SherpaTts::SherpaTts() {
  m_thread.setObjectName(QStringLiteral("neural-speech"));
  // Created without a parent, because moveToThread refuses an object that has one; the destructor
  // deletes it by hand.
  m_worker = new Worker;
  m_worker->moveToThread(&m_thread);
  // The thread starts with the first job: most runs never speak.
}

SherpaTts::Worker* SherpaTts::worker() {
  if (!m_thread.isRunning()) m_thread.start();
  return m_worker;
}

SherpaTts::~SherpaTts() {
  if (m_player) m_player->release();
  // A job already running is finished before wait returns, so destruction can take as long as one
  // synthesis. Only then is the worker deleted, as no other thread can be using its synthesisers.
  // If the thread was never started, both calls return at once.
  m_thread.quit();
  m_thread.wait();
  delete m_worker;
}

// Process-wide: one store and one player for all neural speech, so stopping any neural voice stops what plays.
SherpaTts& SherpaTts::instance() { return AppRoot::current().get<SherpaTts>(); }

bool SherpaTts::isValidVoiceId(const QString& voiceId) {
  static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._-]+$"));
  // The dot names consist of allowed characters, so the pattern alone would accept them, and they
  // would lead to the store itself or its parent. "en_US-amy" passes, "a/b" does not.
  return voiceId != "." && voiceId != ".." && allowed.match(voiceId).hasMatch();
}

QString SherpaTts::rootDir() {
  const QString root = AppPaths::supportDir() + QStringLiteral("/sherpa_tts");
  QDir().mkpath(root);
  return root;
}

QString SherpaTts::_voiceDir(const QString& voiceId) {
  const QString folder = folderOf(voiceId);
  if (!folder.isEmpty()) QDir().mkpath(folder);
  return folder;
}

std::optional<QString> SherpaTts::_modelFile(const QString& voiceId) {
  const QString folder = folderOf(voiceId);
  if (folder.isEmpty()) return std::nullopt;
  // The first match in path order wins: with "a/x.onnx" and "b.onnx" it is "a/x.onnx". The ending
  // is compared in any case, so "VOICE.ONNX" counts too.
  for (const QString& file : voiceFilesUnder(folder)) {
    if (file.toLower().endsWith(QLatin1String(".onnx"))) return file;
  }
  return std::nullopt;
}

std::optional<QString> SherpaTts::_find(const QString& voiceId) {
  const QString folder = folderOf(voiceId);
  if (folder.isEmpty()) return std::nullopt;
  for (const QString& file : voiceFilesUnder(folder)) {
    // Unlike the model's ending, this name must match exactly, but it may lie at any depth in the
    // voice folder.
    if (QFileInfo(file).fileName() == QLatin1String("tokens.txt")) return file;
  }
  return std::nullopt;
}

QCoro::Task<bool> SherpaTts::install(QString voiceId, QString url, ProgressCallback onProgress,
                                     std::optional<QString> sha256, std::shared_ptr<HttpAbortHandle> abortHandle) {
  // Refers to the coroutine's own onProgress parameter, which lives in its frame across each
  // co_await. A missing callback is simply skipped.
  const auto report = [&onProgress](int percent) {
    if (onProgress) onProgress(percent);
  };
  if (!isValidVoiceId(voiceId)) {
    qDebug().noquote() << "[SherpaTts] install refused: not a voice id:" << voiceId;
    co_return false;
  }
  if (!DownloadIntegrity::isHttps(url)) {
    qDebug().noquote() << "[SherpaTts] install" << voiceId << "failed: refusing a non-HTTPS download source:" << url;
    co_return false;
  }
  // The archive lies beside the voice folders, never in one, and goes once unpacked.
  const QString archive = rootDir() + u'/' + voiceId + QStringLiteral(".voice.tar.bz2");
  try {
    VerifiedDownloadRequest request;
    request.url = url;
    request.targetPath = archive;
    request.minBytes = kMinArchiveBytes;
    request.sha256 = sha256;
    // The download fills the first 80 percent: a fraction of 0.5 reports 40, and 1.0 reports 80.
    // The clamp keeps odd fractions from leaving that range. Unpacking starts at 84, and 100
    // follows it.
    request.onProgress = [report](double fraction) { report(int(std::lround(std::clamp(fraction, 0.0, 1.0) * 80))); };
    request.abortHandle = abortHandle;
    co_await VerifiedDownload::fetch(std::move(request));
    // Stopped as the archive came in: it is not unpacked.
    if (abortHandle && abortHandle->isAborted()) {
      QFile::remove(archive);
      co_return false;
    }
    report(84);
    // Queued before the files change, so a synthesis requested after this install loads the new
    // files instead of reusing the synthesiser kept under the same id.
    unload(voiceId);
    SafeExtractOptions options;
    options.layout = SafeExtractOptions::Layout::dropTopFolder;
    const SafeExtractResult unpacked = SafeExtractor::extract(archive, folderOf(voiceId), options);
    // Refused entries are only logged; they do not fail the install by themselves. The check at
    // the end decides whether enough arrived.
    for (const QString& name : unpacked.refused) {
      qDebug().noquote() << "[SherpaTts] refusing archive entry outside the voice dir:" << name;
    }
  } catch (const DownloadDigestError& e) {
    // This handler has to stay ahead of the general one, which would turn a digest mismatch into a
    // plain false. The archive is removed before the error goes on to the caller.
    qDebug().noquote() << "[SherpaTts] install" << voiceId << "failed:" << e.message();
    QFile::remove(archive);
    throw;
  } catch (const std::exception& e) {
    qDebug().noquote() << "[SherpaTts] install" << voiceId << "failed:" << sherpaFailure(e);
    QFile::remove(archive);
    co_return false;
  }
  if (!QFile::remove(archive)) qDebug().noquote() << "[SherpaTts] could not delete" << archive;
  report(100);
  // Success is judged from the unpacked files, so an archive without a tokens file or with too
  // small a model answers false even though 100 was reported.
  const bool installed = co_await isInstalled(voiceId);
  co_return installed;
}

QCoro::Task<bool> SherpaTts::isInstalled(QString voiceId) {
  const auto model = _modelFile(voiceId);
  const auto tokens = _find(voiceId);
  // The comparison is strict: a model of exactly 1048576 bytes does not count. An invalid id finds
  // neither file and answers false.
  co_return model && tokens && QFileInfo(*model).size() > kMinModelBytes;
}

QCoro::Task<> SherpaTts::deleteVoice(QString voiceId) {
  const QString folder = folderOf(voiceId);
  if (folder.isEmpty()) {
    qDebug().noquote() << "[SherpaTts] delete refused: not a voice id:" << voiceId;
    co_return;
  }
  unload(voiceId);
  const QFileInfo info(folder);
  // exists() follows links and is false for a dangling one, so isSymLink is asked as well; such a
  // link then reaches the refusal below instead of passing as already gone.
  if (!info.exists() && !info.isSymLink()) co_return;
  // Recursive deletion is allowed only for a real folder whose resolved path is under the store.
  if (info.isSymLink() || !insideRoot(folder)) {
    qDebug().noquote() << "[SherpaTts] delete" << voiceId << "failed: the folder is not inside the store";
    co_return;
  }
  if (!QDir(folder).removeRecursively()) qDebug().noquote() << "[SherpaTts] delete" << voiceId << "failed: not removed";
}

QCoro::Task<QStringList> SherpaTts::listInstalledIds() {
  QStringList ids;
  // Builds the path itself instead of calling rootDir(), so that merely listing voices does not
  // create the folder.
  const QDir root(AppPaths::supportDir() + QStringLiteral("/sherpa_tts"));
  if (!root.exists()) co_return ids;
  for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    // Folders whose names could not be passed to the other methods are left out.
    if (!isValidVoiceId(name)) continue;
    const bool installed = co_await isInstalled(name);
    if (installed) ids << name;
  }
  std::sort(ids.begin(), ids.end());
  co_return ids;
}

void SherpaTts::setSynthesizerLoader(SynthesizerLoader loader) {
  Worker* worker = this->worker();
  SynthesizerLoader chosen = loader ? std::move(loader) : SynthesizerLoader(loadSherpaSynthesizer);
  // Assigned on the worker thread, where generate's jobs read it. Voices already loaded keep their
  // synthesiser; the new loader serves only those loaded afterwards.
  QMetaObject::invokeMethod(worker, [worker, chosen] { worker->loader = chosen; }, Qt::QueuedConnection);
}

void SherpaTts::unload(const QString& voiceId) {
  Worker* worker = this->worker();
  // Runs behind jobs queued earlier, so a synthesis in progress is never robbed of its
  // synthesiser, and the synthesiser is destroyed on the thread that used it.
  QMetaObject::invokeMethod(worker, [worker, voiceId] { worker->loaded.erase(voiceId); }, Qt::QueuedConnection);
}

// Bridges the two threads: the job runs on the worker, and this coroutine resumes when the
// Completer is completed. Arguments are captured by value because the job runs after this call has
// moved on.
QCoro::Task<std::optional<SynthesizedAudio>> SherpaTts::generate(QString voiceId, NeuralVoiceFiles files, QString text) {
  Completer<std::optional<SynthesizedAudio>> done;
  Worker* worker = this->worker();
  QPointer<SherpaTts> self(this);
  QMetaObject::invokeMethod(
      worker,
      [worker, self, done, voiceId, files, text] {
        std::optional<SynthesizedAudio> audio;
        // operator[] inserts an empty slot for a voice not loaded yet, and the loader fills it. A
        // voice thus pays for loading once and stays in memory until unload erases it.
        auto& synthesizer = worker->loaded[voiceId];
        if (!synthesizer && worker->loader) synthesizer = worker->loader(files);
        if (synthesizer) {
          audio = synthesizer->generate(text);
        } else {
          // Drops the empty slot made above; the next request tries the loader again.
          worker->loaded.erase(voiceId);
        }
        // The answer reaches the UI thread as a queued call.
        if (self) {
          QMetaObject::invokeMethod(self.data(), [done, audio]() mutable { done.complete(audio); }, Qt::QueuedConnection);
        }
      },
      Qt::QueuedConnection);
  const std::optional<SynthesizedAudio> audio = co_await done.future();
  co_return audio;
}

QCoro::Task<std::optional<QString>> SherpaTts::synthesizeToFile(QString voiceId, QString text) {
  if (text.trimmed().isEmpty()) co_return std::nullopt;
  const bool installed = co_await isInstalled(voiceId);
  if (!installed) co_return std::nullopt;
  // isInstalled answers only yes or no, so the paths are looked up again, and tested again in case
  // the files have gone since.
  const auto model = _modelFile(voiceId);
  const auto tokens = _find(voiceId);
  if (!model || !tokens) co_return std::nullopt;
  NeuralVoiceFiles files{*model, *tokens, QString()};
  // Looked for only directly inside the voice folder; a voice without it is still synthesised,
  // with dataDir left empty.
  const QString data = folderOf(voiceId) + QStringLiteral("/espeak-ng-data");
  if (QFileInfo(data).isDir()) files.dataDir = data;
  const std::optional<SynthesizedAudio> audio = co_await generate(voiceId, files, text.trimmed());
  if (!audio) {
    qDebug().noquote() << "[SherpaTts] synthesize" << voiceId << "failed: no synthesiser or no audio";
    co_return std::nullopt;
  }
  // The first 16 of SHA-1's 40 hex digits, used only as part of the file name; equal texts share
  // it, and createTake provides the rest.
  const QString hash =
      QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
  // In the user's private speech folder, made exclusively under a name nobody can guess.
  const TakeFolder speech(VoiceRecorderService::clipFolder(), {QStringLiteral("sherpatts_")});
  speech.sweepLeftovers();
  const std::optional<QString> take = speech.createTake(QStringLiteral("sherpatts_") + hash + u'_', QStringLiteral(".wav"));
  if (!take) {
    qDebug().noquote() << "[SherpaTts] synthesize" << voiceId << "failed: the private speech folder is refused";
    co_return std::nullopt;
  }
  QFile file(*take);
  // ExistingOnly opens the file createTake made and fails if it has vanished, rather than creating
  // another. The flush brings out write errors still hidden in the buffer, while the file can
  // still be removed.
  if (!file.open(QIODevice::WriteOnly | QIODevice::ExistingOnly) ||
      file.write(_floatPcmToWav(audio->samples, audio->sampleRate)) < 0 || !file.flush()) {
    qDebug().noquote() << "[SherpaTts] synthesize" << voiceId << "failed:" << file.errorString();
    file.close();
    QFile::remove(*take);
    co_return std::nullopt;
  }
  file.close();
  co_return take;
}

AudioClipPlayer& SherpaTts::player() {
  // Created on first use and then kept, so stop() can skip the player when nothing has been
  // spoken.
  if (!m_player) m_player = AudioClipPlayers::create(QStringLiteral("neural-speech"));
  return *m_player;
}

// True means that play was called without an exception, not that the sound has ended.
QCoro::Task<bool> SherpaTts::speak(QString voiceId, QString text) {
  const std::optional<QString> path = co_await synthesizeToFile(voiceId, text);
  if (!path) co_return false;
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly)) {
    qDebug().noquote() << "[SherpaTts] play failed:" << file.errorString();
    QFile::remove(*path);
    co_return false;
  }
  const QByteArray wav = file.readAll();
  file.close();
  // The player holds the sound from here on; the file is not needed any more.
  if (!QFile::remove(*path)) qDebug().noquote() << "[SherpaTts] could not delete" << *path;
  try {
    AudioClipPlayer& out = player();
    // Ends the previous text first, as all neural voices share this player.
    out.stop();
    out.play(wav);
  } catch (const std::exception& e) {
    qDebug().noquote() << "[SherpaTts] play failed:" << e.what();
    co_return false;
  }
  co_return true;
}

QCoro::Task<> SherpaTts::stop() {
  if (m_player) m_player->stop();
  co_return;
}

// Writes the 44-byte header and then two bytes per sample. Three samples give dataSize 6, a RIFF
// size of 42 and 50 bytes in total.
QByteArray SherpaTts::_floatPcmToWav(const std::vector<float>& samples, int sampleRate) {
  const quint32 dataSize = quint32(samples.size() * 2);
  QByteArray out;
  out.reserve(int(44 + dataSize));
  // WAV numbers are little-endian, so the lowest byte goes first whatever the processor's own
  // order: 22050 (0x5622) becomes 22 56 00 00.
  const auto u32 = [&out](quint32 v) {
    for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xff));
  };
  const auto u16 = [&out](quint16 v) {
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
  };
  out.append("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes, hence 36 of the 44 header bytes plus the data.
  u32(36 + dataSize);
  out.append("WAVE", 4);
  out.append("fmt ", 4);
  // The format block is 16 bytes long: format 1 (PCM), one channel, the sample rate, bytes per
  // second, bytes per frame and bits per sample. At 22050 Hz the bytes per second are 44100.
  u32(16);
  u16(1);
  u16(1);
  u32(quint32(sampleRate));
  u32(quint32(sampleRate) * 2);
  u16(2);
  u16(16);
  out.append("data", 4);
  u32(dataSize);
  for (float s : samples) {
    // std::clamp lets NaN through and lround has no defined result for it, so NaN becomes silence.
    // Scaling by 32767 keeps both ends within 16 bits: 1.0 gives 32767, -1.0 gives -32767 and 1.7
    // is cut to 32767.
    const double clamped = std::isnan(s) ? 0.0 : std::clamp(double(s), -1.0, 1.0);
    u16(quint16(qint16(std::lround(clamped * 32767.0))));
  }
  return out;
}
