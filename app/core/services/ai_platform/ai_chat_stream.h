#pragma once

// One managed-AI turn whose reply comes piece by piece. Nothing is sent
// until it is listened to; it is listened to once. The listener hears each
// chunk as soon as its line is complete, then either the end or a failure.
// Cancelling, destroying the stream or the listener's context, and every
// end close the connection and the client made for it.
//
// The request goes to the API host's "/AiPlatform/chat/stream" directly,
// not through the REST client: no correlation id, no token refresh, no
// retry. A reply that stays silent for the idle limit fails.

#include "core/runtime/clock.h"
#include "core/services/ai_chat/composer_attachment.h"
#include "core/services/ai_platform/ai_platform_models.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AiChatStream {
public:
  struct Listener {
    std::function<void(const AiPlatformStreamChunk& chunk)> onChunk;
    std::function<void()> onDone;
    std::function<void(const QString& message)> onError;
  };

  AiChatStream(QString message, QList<ComposerAttachment> attachments);
  ~AiChatStream();
  AiChatStream(const AiChatStream&) = delete;
  AiChatStream& operator=(const AiChatStream&) = delete;

  // Sends the request. `context` going away cancels the stream. A second
  // call throws std::logic_error.
  void listen(QObject* context, Listener listener);
  void cancel();
  bool isClosed() const;

  // From the setting "aiStreamIdleSeconds", 60 s when it is not set.
  static Millis idleLimit();

  struct State;

private:
  std::shared_ptr<State> m_state;
};
