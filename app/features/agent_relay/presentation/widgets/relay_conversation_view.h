#pragma once

// One relayed conversation: its messages as bubbles, always marked "via
// agent" when they come in, the button that hands the latest incoming
// message to the user's AI chat (never sent by itself), and the composer
// whose reply the user's agent relays word for word into the thread.

#include "features/agent_relay/domain/relay_models.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AgentRelayController;
class HalvixIconButton;
class HalvixTextField;
class MediaPlayer;
class QHBoxLayout;
class QTemporaryFile;
class QVBoxLayout;

class RelayReplyComposer final : public QWidget {
  Q_OBJECT
public:
  RelayReplyComposer(AgentRelayController* controller, QWidget* parent = nullptr);
  void setTarget(QString recipientId, QString threadId, QString replyToMessageId);
  HalvixTextField* field() const { return m_field; }
  const std::optional<RelaySendResult>& lastResult() const { return m_result; }

private:
  void rebuild();
  void send();

  QPointer<AgentRelayController> m_controller;
  QString m_recipient, m_thread, m_replyTo;
  HalvixTextField* m_field = nullptr;
  QVBoxLayout* m_banner = nullptr;
  QPointer<HalvixIconButton> m_sendButton;
  QHBoxLayout* m_row = nullptr;
  bool m_sending = false;
  std::optional<RelaySendResult> m_result;
};

// A voice message's play button: the player is made at the first press.
// Only an https address with a host is taken, and the player never opens
// it: the clip is fetched once through PeerFetch (the destination rule on
// the name and every redirect, the connection to the addresses it judged)
// into a private file, which is what plays.
class RelayVoicePlayButton final : public QWidget {
  Q_OBJECT
public:
  explicit RelayVoicePlayButton(std::optional<QString> audioRef, QWidget* parent = nullptr);
  ~RelayVoicePlayButton() override;
  bool playable() const { return m_playable; }
  bool playing() const { return m_playing; }
  bool fetching() const { return m_fetching; }

private:
  void rebuild();
  void toggle();

  std::optional<QString> m_audioRef;
  bool m_playable = false;
  bool m_playing = false;
  std::unique_ptr<MediaPlayer> m_player;
  // The clip as fetched, in a private file the player plays from.
  std::unique_ptr<QTemporaryFile> m_clip;
  bool m_fetching = false;
  QWidget* m_button = nullptr;
};

class RelayConversationView final : public QWidget {
  Q_OBJECT
public:
  RelayConversationView(AgentRelayController* controller, QString threadId, QString personId,
                        std::function<void()> onBack, QWidget* parent = nullptr);

  // The seed handed to the AI chat for the latest incoming message.
  static QString aiSeed(const QString& name, const QString& body);

private:
  void rebuild();

  QPointer<AgentRelayController> m_controller;
  QString m_threadId, m_personId;
  std::function<void()> m_onBack;
  QVBoxLayout* m_messages = nullptr;
  QVBoxLayout* m_footer = nullptr;
  RelayReplyComposer* m_composer = nullptr;
};
