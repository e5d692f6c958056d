#pragma once

// One conversation's alerts on this computer, without widgets: the rule read
// from the notification store on every call, its status line, and the
// changes the page makes. It keeps the player that previews a tone and
// releases it with itself.

#include "features/calls/services/call_chime_player.h"
#include "features/messages/data/chat_notification_prefs.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class ChatNotificationSettingsController : public QObject {
  Q_OBJECT
public:
  ChatNotificationSettingsController(QString conversationId, QString displayName, bool isGroup,
                                     QObject* parent = nullptr);
  ~ChatNotificationSettingsController() override;

  QString conversationId() const { return m_conversationId; }
  QString displayName() const { return m_displayName; }
  bool isGroup() const { return m_isGroup; }

  ChatNotificationRule rule() const;
  bool isMutedNow() const;
  // "Notifications are on", "Muted until …" or "Muted — always", at `now`.
  QString statusText(const QDateTime& now) const;
  // Only while muted.
  bool showsUnmute() const { return isMutedNow(); }
  // Only for a group.
  bool showsMentionsOnly() const { return m_isGroup; }
  static QList<ChatMuteDuration> muteChoices();
  static QString muteLabel(ChatMuteDuration duration);
  // The tones offered after "App default": every tone but the system one.
  static QList<ChimeTone> toneChoices();

  void mute(ChatMuteDuration duration);
  void unmute();
  // None: the app default, which plays nothing.
  void setTone(std::optional<ChimeTone> tone);
  void setPreviewEnabled(bool on);
  void setMentionsOnly(bool on);

  const CallChimePlayer& previewPlayer() const { return *m_player; }

Q_SIGNALS:
  void changed();

private:
  QString m_conversationId;
  QString m_displayName;
  bool m_isGroup;
  std::unique_ptr<CallChimePlayer> m_player;
};
