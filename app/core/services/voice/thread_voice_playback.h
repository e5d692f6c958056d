#pragma once

// Voice notes of the open conversation played from their Base64 audio: one
// player per message, so several may play at once. Each note is written to
// a file of its own, created exclusively in a folder under the app's cache
// that only this user may enter, and the file goes when its player stops,
// finishes, fails or goes away.

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class MediaPlayer;
class QTemporaryFile;

class ThreadVoicePlayback : public QObject {
  Q_OBJECT
public:
  explicit ThreadVoicePlayback(std::function<void(const QString& text)> showMessage, QObject* parent = nullptr);
  ~ThreadVoicePlayback() override;

  // <cache>/voice_playback, mode 0700.
  static QString folder();

  // Starts the note, or stops it when it plays.
  void toggle(const QString& messageId, const QString& audioBase64);
  void stop(const QString& messageId);
  void stopAll();
  bool isPlaying(const QString& messageId) const { return m_playing.contains(messageId); }
  // The file a playing note is read from; empty when it does not play.
  QString fileOf(const QString& messageId) const;

Q_SIGNALS:
  void changed(const QString& messageId);

private:
  struct Playing;
  void start(const QString& messageId, const QString& audioBase64);

  std::function<void(const QString&)> m_show;
  QHash<QString, std::shared_ptr<Playing>> m_playing;
};
