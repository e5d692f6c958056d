#pragma once

// Per conversation, on this computer only and per account: a mute
// (for a while or until unmuted), mentions only, the preview hidden and a
// tone of its own. Only rules that differ from the default are kept, in the
// preference "halvix:chatNotif:v1:" + user id as a JSON object. Changes
// apply at once; `revision` grows before every write.
// A preference that cannot be read or written only costs a debug line.
// Belongs to the account's session: read when the session makes it, gone
// with the session; a signed-out session keeps no rules.

#include "core/app_root/account_session.h"
#include "core/runtime/value_notifier.h"
#include "features/calls/services/chime_tone.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

struct ChatNotificationRule {
  std::optional<qint64> mutedUntilMs;  // 0: until unmuted
  std::optional<ChimeTone> tone;       // none: the general tone
  bool showPreview = true;
  bool mentionsOnly = false;

  bool isDefault() const { return !mutedUntilMs && !tone && showPreview && !mentionsOnly; }
  bool isMutedAt(const QDateTime& time) const;
  ChatNotificationRule copyWith(std::optional<qint64> mutedUntil = std::nullopt, bool clearMute = false,
                                std::optional<ChimeTone> newTone = std::nullopt, bool clearTone = false,
                                std::optional<bool> preview = std::nullopt,
                                std::optional<bool> onlyMentions = std::nullopt) const;
  QJsonObject toJson() const;
  static ChatNotificationRule fromJson(const QJsonObject& json);
};

enum class ChatMuteDuration { oneHour, eightHours, oneWeek, always };
QString chatMuteDurationId(ChatMuteDuration duration);
// None for always.
std::optional<QDateTime> chatMuteExpiryFor(const QDateTime& now, ChatMuteDuration duration);

class ChatNotificationPrefs {
public:
  explicit ChatNotificationPrefs(AccountSession::Key key);
  // The live session's.
  static ChatNotificationPrefs& instance();
  ValueNotifier<int>& revision() { return m_revision; }

  ChatNotificationRule ruleFor(const QString& chatId) const;
  bool isMuted(const QString& chatId) const;
  bool countsTowardBadge(const QString& chatId) const { return !isMuted(chatId); }
  // Local time; none when not muted or muted for good.
  std::optional<QDateTime> mutedUntil(const QString& chatId) const;
  bool shouldAlert(const QString& chatId) const;
  int badgeTotal(const QHash<QString, int>& unreadByChat) const;
  QStringList mutedChatIds() const;

  void mute(const QString& chatId, ChatMuteDuration duration);
  void unmute(const QString& chatId);
  void setMentionsOnly(const QString& chatId, bool on);
  void setPreviewEnabled(const QString& chatId, bool on);
  void setTone(const QString& chatId, std::optional<ChimeTone> tone);

  static QString keyFor(const QString& userId);

private:
  qsizetype indexOf(const QString& chatId) const;
  void change(const QString& chatId, const ChatNotificationRule& rule, bool keep = false);
  void persist();

  const QString m_userId;
  QList<QPair<QString, ChatNotificationRule>> m_rules;  // the store's order
  ValueNotifier<int> m_revision{0};
};
HALVIX_ACCOUNT_SERVICE(ChatNotificationPrefs)
