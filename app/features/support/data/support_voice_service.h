#pragma once

// Voice turns with the support assistant: a short recording from the
// microphone goes to the support-AI service in one multipart request, and
// what the service heard, what it answers and its spoken answer come back.
// The chat screen makes one service per visit. Recordings and spoken
// answers live in a folder only this user can enter, under random names,
// and both files of a visit are deleted when the service goes; what a
// crashed run left behind is swept when the first service of this run
// starts.

#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/services/voice/voice_recorder_service.h"
#include "features/support/data/support_ai_service.h"
#include "platform/audio_clip_player.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>

struct SupportVoiceReply {
  QString transcript;  // empty when the service sent none
  QString replyText;
  QString recordingPath;
  std::optional<QString> replyAudioPath;
  QList<QJsonObject> clientActions;
};

// A failed voice turn: the member's sentence in their language, and what
// went wrong for the record.
class SupportVoiceException : public std::exception {
public:
  explicit SupportVoiceException(SupportFailure failure, QString detail = QString())
      : m_failure(failure),
        m_message(SupportSentences::text(failure)),
        m_what((detail.isEmpty() ? m_message : detail).toStdString()) {}
  SupportFailure failure() const { return m_failure; }
  const QString& message() const { return m_message; }
  const char* what() const noexcept override { return m_what.c_str(); }

private:
  SupportFailure m_failure;
  QString m_message;
  std::string m_what;
};

class SupportVoiceService {
public:
  static constexpr const char* logTag = "support_ai_voice";
  static constexpr qint64 maxAnswerBytes = 20 * 1024 * 1024;

  // Up to the answer's head, and then between pieces of its body.
  Millis headLimit{150000};
  Millis bodyIdleLimit{30000};

  // The platform's recorder and a clip player unless given.
  explicit SupportVoiceService(std::unique_ptr<AudioRecorder> recorder = {},
                               std::unique_ptr<AudioClipPlayer> player = {});
  ~SupportVoiceService();
  SupportVoiceService(const SupportVoiceService&) = delete;
  SupportVoiceService& operator=(const SupportVoiceService&) = delete;

  // The private folder of recordings and spoken answers (0700).
  static QString folder();

  QCoro::Task<bool> hasPermission();
  // Starts recording into a new file. Throws when the recorder cannot start.
  QCoro::Task<> startRecording();
  // Stops and sends the turn: none when nothing was recorded. Throws
  // SupportVoiceException with the member's sentence.
  QCoro::Task<std::optional<SupportVoiceReply>> stopAndSend();
  // Plays a recording or a spoken answer; a failure is not heard, nothing more.
  void play(const QString& path);
  // Releases the recorder and the player and deletes the visit's files.
  void dispose();

  std::optional<QString> conversationId() const { return m_conversationId; }
  // The files of this visit, oldest first.
  const QStringList& visitFiles() const { return m_files; }

  static SupportFailure failureFor(int status, const QString& body);
  static QString endpoint();

private:
  static QCoro::Task<SupportVoiceException> logFailure(QString what, SupportFailure failure, std::optional<int> status,
                                                std::optional<QString> body, std::optional<QString> cause);

  std::unique_ptr<AudioRecorder> m_recorder;
  std::unique_ptr<AudioClipPlayer> m_player;
  std::optional<QString> m_conversationId;
  std::optional<QString> m_recording;
  QStringList m_files;
  bool m_disposed = false;
  AliveToken m_alive;
};
