#pragma once

// Per conversation, on this computer only and per signed-in user: a mute
// (for a while or until unmuted), mentions only, the preview hidden and a
// tone of its own. Only rules that differ from the default are kept, in the
// preference "halvix:chatNotif:v1:" + user id as a JSON object. Changes
// apply at once; `revision` grows after every load and before every write.
// A preference that cannot be read or written only costs a debug line.

#include "core/runtime/value_notifier.h"
#include "features/calls/services/chime_tone.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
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
  static void load(const QString& userId);
  static ValueNotifier<int>& revision();

  static ChatNotificationRule ruleFor(const QString& chatId);
  static bool isMuted(const QString& chatId);
  static bool countsTowardBadge(const QString& chatId) { return !isMuted(chatId); }
  // Local time; none when not muted or muted for good.
  static std::optional<QDateTime> mutedUntil(const QString& chatId);
  static bool shouldAlert(const QString& chatId);
  static int badgeTotal(const QHash<QString, int>& unreadByChat);
  static QStringList mutedChatIds();

  static void mute(const QString& chatId, ChatMuteDuration duration);
  static void unmute(const QString& chatId);
  static void setMentionsOnly(const QString& chatId, bool on);
  static void setPreviewEnabled(const QString& chatId, bool on);
  static void setTone(const QString& chatId, std::optional<ChimeTone> tone);

  static QString keyFor(const QString& userId);
};
