#pragma once

// Decides who answers each utterance of the voice chat: the user's own AI
// on this computer or the cloud AI, in the user's talk order, with notices
// when one of them could not answer. The voice chat overlay owns one.

#include "core/local_ai/ai_turn_signal.h"
#include "features/voice_ai/voice_talk_priority.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class VoiceChatAnswerer {
public:
  explicit VoiceChatAnswerer(std::optional<QString> chatRoomId = std::nullopt);

  // Where notices for the user go (the conversation's own notice).
  void setNoticeSink(std::function<void(const QString&)> sink) { m_notice = std::move(sink); }
  // The room the cloud turns go to; learned from the first cloud answer.
  std::optional<QString> chatRoomId() const { return m_chatRoomId; }
  // How many replies the cloud gave in that room (the room keeps those turns).
  int filedTurns() const { return m_filedTurns; }

  // Starts the cloud check once (the overlay does so as it opens).
  void startCloudCheck();
  // The reply to `text`; never throws.
  QCoro::Task<QString> ask(QString text, AiTurnListener progress);

  static QString noCloudReply();
  static QString noReply();

private:
  QCoro::Task<std::optional<QString>> tryLocal(QString text, AiTurnListener progress);
  QCoro::Task<std::optional<QString>> cloudSend(QString text);
  QCoro::Task<bool> cloud();
  void notice(const QString& text);

  std::optional<QString> m_chatRoomId;
  std::optional<QList<VoiceTalkProvider>> m_order;
  std::optional<bool> m_cloud;
  int m_filedTurns = 0;
  bool m_cloudChecking = false;
  std::function<void(const QString&)> m_notice;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
  ~VoiceChatAnswerer() { *m_alive = false; }
  VoiceChatAnswerer(const VoiceChatAnswerer&) = delete;
  VoiceChatAnswerer& operator=(const VoiceChatAnswerer&) = delete;
};
