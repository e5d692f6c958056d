/*
 * Decodes a voice note into a temporary file and plays it from there. toggle leads to start or
 * stop, and m_playing holds an entry for each note being played, which is what toggle, isPlaying
 * and fileOf go by. The player's finished and failed signals lead back into stop, so a note that
 * ends by itself is cleaned up like one the user stops. Listeners hear of each start, stop and
 * failed start through changed.
 */
#include "core/services/voice/thread_voice_playback.h"

#include "core/config/app_paths.h"
#include "l10n/keys/msg.h"
#include "platform/media_player.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QUrl>

#include <exception>
#include <utility>

struct ThreadVoicePlayback::Playing {
  std::unique_ptr<QTemporaryFile> file;  // removed with it
  std::unique_ptr<MediaPlayer> player;
};

ThreadVoicePlayback::ThreadVoicePlayback(std::function<void(const QString&)> showMessage, QObject* parent)
    : QObject(parent), m_show(std::move(showMessage)) {}

ThreadVoicePlayback::~ThreadVoicePlayback() { stopAll(); }

QString ThreadVoicePlayback::folder() { return QDir(AppPaths::cacheDir()).filePath(QStringLiteral("voice_playback")); }

QString ThreadVoicePlayback::fileOf(const QString& messageId) const {
  const auto it = m_playing.constFind(messageId);
  return it == m_playing.constEnd() || !(*it)->file ? QString() : (*it)->file->fileName();
}

void ThreadVoicePlayback::toggle(const QString& messageId, const QString& audioBase64) {
  if (m_playing.contains(messageId)) {
    stop(messageId);
    return;
  }
  start(messageId, audioBase64);
}

void ThreadVoicePlayback::stop(const QString& messageId) {
  // Taking the entry out first means isPlaying is already false when changed is emitted, and a
  // second stop for the same id returns without a signal.
  const std::shared_ptr<Playing> playing = m_playing.take(messageId);
  if (!playing) return;
  if (playing->player) {
    // Cut off before pausing, so nothing the player emits from here on can call stop again.
    playing->player->disconnect(this);
    playing->player->pause();
  }
  // The player goes before the file it reads.
  playing->player.reset();
  playing->file.reset();
  Q_EMIT changed(messageId);
}

void ThreadVoicePlayback::stopAll() {
  // A copy of the keys, since stop removes entries from the hash.
  const QStringList ids = m_playing.keys();
  for (const QString& id : ids) stop(id);
}

void ThreadVoicePlayback::start(const QString& messageId, const QString& audioBase64) {
  // Removing is harmless when no entry exists yet, so this serves failures both before and after
  // the insert below.
  const auto fail = [&] {
    m_playing.remove(messageId);
    if (m_show) m_show(AppLocalizations::of(nullptr).text(tx::msgPlayVoiceFailed));
    Q_EMIT changed(messageId);
  };
  // Decoding gives up at the first illegal character instead of skipping it; broken and empty
  // audio then fail alike.
  const auto result = QByteArray::fromBase64Encoding(audioBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  const QByteArray bytes = result ? result.decoded : QByteArray();
  if (bytes.isEmpty() || messageId.isEmpty()) {
    fail();
    return;
  }
  const QString dir = folder();
  if (!QDir().mkpath(dir) ||
      !QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
    fail();
    return;
  }
  auto playing = std::make_shared<Playing>();
  // A name of its own, created exclusively: nothing can be planted in its place.
  playing->file = std::make_unique<QTemporaryFile>(QDir(dir).filePath(QStringLiteral("voice_XXXXXX.m4a")));
  // The flush brings out write errors such as a full disk before playback starts.
  if (!playing->file->open() || playing->file->write(bytes) != bytes.size() || !playing->file->flush()) {
    fail();
    return;
  }
  // Closing keeps the file on disk; it is removed when the QTemporaryFile is destroyed.
  playing->file->close();
  try {
    playing->player = MediaPlayer::create();
    MediaPlayer* player = playing->player.get();
    connect(player, &MediaPlayer::finished, this, [this, messageId] { stop(messageId); });
    connect(player, &MediaPlayer::failed, this, [this, messageId](const QString&) {
      stop(messageId);
      if (m_show) m_show(AppLocalizations::of(nullptr).text(tx::msgPlayVoiceFailed));
    });
    m_playing.insert(messageId, playing);
    player->play(QUrl::fromLocalFile(playing->file->fileName()));
  } catch (const std::exception&) {
    fail();
    return;
  }
  Q_EMIT changed(messageId);
}
