#include "features/messages/data/chat_notification_prefs.h"

#include "core/runtime/clock.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/storage/preferences.h"

#include <QDebug>
#include <QJsonDocument>
#include <QList>
#include <QPair>

#include <cmath>

#include <utility>

namespace {

struct RuleState {
  QList<QPair<QString, ChatNotificationRule>> rules;  // the store's order
  QString userId;
  bool loaded = false;
  ValueNotifier<int> revision{0};
};

RuleState& ruleState() { return AppRoot::current().value<struct ChatNotificationPrefsTag, RuleState>(); }

qsizetype ruleIndex(const RuleState& s, const QString& chatId) {
  for (qsizetype i = 0; i < s.rules.size(); ++i)
    if (s.rules[i].first == chatId) return i;
  return -1;
}

void persistRules() {
  RuleState& s = ruleState();
  s.revision.setValue(s.revision.value() + 1);
  if (!s.loaded || s.userId.isEmpty()) return;
  QJsonObject all;
  for (const auto& [chatId, rule] : s.rules)
    if (!rule.isDefault()) all.insert(chatId, rule.toJson());
  const QString key = ChatNotificationPrefs::keyFor(s.userId);
  const bool ok = all.isEmpty() ? Preferences::instance().remove(key)
                                : Preferences::instance().setString(
                                      key, QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)));
  if (!ok) qDebug().noquote() << "[ChatNotificationPrefs] could not write" << key;
}

void changeRule(const QString& chatId, ChatNotificationRule rule, bool keep = false) {
  if (chatId.isEmpty()) return;
  RuleState& s = ruleState();
  const qsizetype at = ruleIndex(s, chatId);
  if (rule.isDefault() && !keep) {
    if (at >= 0) s.rules.removeAt(at);
  } else if (at >= 0) {
    s.rules[at].second = rule;
  } else {
    s.rules.append({chatId, rule});
  }
  persistRules();
}

}  // namespace

bool ChatNotificationRule::isMutedAt(const QDateTime& time) const {
  if (!mutedUntilMs) return false;
  if (*mutedUntilMs == 0) return true;
  return time.toMSecsSinceEpoch() < *mutedUntilMs;
}

ChatNotificationRule ChatNotificationRule::copyWith(std::optional<qint64> mutedUntil, bool clearMute,
                                                    std::optional<ChimeTone> newTone, bool clearTone,
                                                    std::optional<bool> preview,
                                                    std::optional<bool> onlyMentions) const {
  ChatNotificationRule r = *this;
  if (clearMute) r.mutedUntilMs.reset();
  else if (mutedUntil) r.mutedUntilMs = mutedUntil;
  if (clearTone) r.tone.reset();
  else if (newTone) r.tone = newTone;
  if (preview) r.showPreview = *preview;
  if (onlyMentions) r.mentionsOnly = *onlyMentions;
  return r;
}

QJsonObject ChatNotificationRule::toJson() const {
  QJsonObject json;
  if (mutedUntilMs) json.insert("mutedUntil", *mutedUntilMs);
  if (tone) json.insert("tone", chimeToneName(*tone));
  if (!showPreview) json.insert("preview", false);
  if (mentionsOnly) json.insert("mentionsOnly", true);
  return json;
}

ChatNotificationRule ChatNotificationRule::fromJson(const QJsonObject& json) {
  ChatNotificationRule r;
  const QJsonValue muted = json.value("mutedUntil");
  // Only an integer: a text or a fraction is no mute.
  if (muted.isDouble() && muted.toDouble() == double(muted.toInteger()) && std::abs(muted.toDouble()) < 9.0e15)
    r.mutedUntilMs = muted.toInteger();
  const QJsonValue tone = json.value("tone");
  if (tone.isString()) r.tone = chimeToneFromName(tone.toString());
  r.showPreview = !(json.value("preview").isBool() && !json.value("preview").toBool());
  r.mentionsOnly = json.value("mentionsOnly").isBool() && json.value("mentionsOnly").toBool();
  return r;
}

QString chatMuteDurationId(ChatMuteDuration duration) {
  switch (duration) {
    case ChatMuteDuration::oneHour:
      return QStringLiteral("1h");
    case ChatMuteDuration::eightHours:
      return QStringLiteral("8h");
    case ChatMuteDuration::oneWeek:
      return QStringLiteral("1w");
    case ChatMuteDuration::always:
      break;
  }
  return QStringLiteral("always");
}

std::optional<QDateTime> chatMuteExpiryFor(const QDateTime& now, ChatMuteDuration duration) {
  switch (duration) {
    case ChatMuteDuration::oneHour:
      return now.addSecs(3600);
    case ChatMuteDuration::eightHours:
      return now.addSecs(8 * 3600);
    case ChatMuteDuration::oneWeek:
      return now.addDays(7);
    case ChatMuteDuration::always:
      break;
  }
  return std::nullopt;
}

QString ChatNotificationPrefs::keyFor(const QString& userId) { return QStringLiteral("halvix:chatNotif:v1:") + userId; }

ValueNotifier<int>& ChatNotificationPrefs::revision() { return ruleState().revision; }

void ChatNotificationPrefs::load(const QString& userId) {
  RuleState& s = ruleState();
  if (s.loaded && s.userId == userId) return;
  s.userId = userId;
  s.rules.clear();
  const auto text = Preferences::instance().getString(keyFor(userId));
  if (text && !text->isEmpty()) {
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (doc.isObject()) {
      const QJsonObject all = doc.object();
      for (auto it = all.begin(); it != all.end(); ++it)
        if (it.value().isObject()) s.rules.append({it.key(), ChatNotificationRule::fromJson(it.value().toObject())});
    } else {
      qDebug().noquote() << "[ChatNotificationPrefs] unreadable rules of" << userId;
    }
  }
  s.loaded = true;
  s.revision.setValue(s.revision.value() + 1);
}

ChatNotificationRule ChatNotificationPrefs::ruleFor(const QString& chatId) {
  const RuleState& s = ruleState();
  const qsizetype at = ruleIndex(s, chatId);
  return at >= 0 ? s.rules[at].second : ChatNotificationRule{};
}

bool ChatNotificationPrefs::isMuted(const QString& chatId) { return ruleFor(chatId).isMutedAt(Clock::instance().nowUtc()); }

std::optional<QDateTime> ChatNotificationPrefs::mutedUntil(const QString& chatId) {
  const auto until = ruleFor(chatId).mutedUntilMs;
  if (!until || *until == 0) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(*until).toLocalTime();
}

bool ChatNotificationPrefs::shouldAlert(const QString& chatId) {
  const ChatNotificationRule rule = ruleFor(chatId);
  return !rule.isMutedAt(Clock::instance().nowUtc()) && !rule.mentionsOnly;
}

int ChatNotificationPrefs::badgeTotal(const QHash<QString, int>& unreadByChat) {
  // One reading of the clock for all, and none of the rules when none is set.
  const RuleState& rules = ruleState();
  const QDateTime now = rules.rules.isEmpty() ? QDateTime() : Clock::instance().nowUtc();
  int total = 0;
  for (auto it = unreadByChat.begin(); it != unreadByChat.end(); ++it) {
    if (it.value() <= 0) continue;
    const qsizetype at = rules.rules.isEmpty() ? -1 : ruleIndex(rules, it.key());
    if (at < 0 || !rules.rules[at].second.isMutedAt(now)) total += it.value();
  }
  return total;
}

QStringList ChatNotificationPrefs::mutedChatIds() {
  QStringList ids;
  const QDateTime now = Clock::instance().nowUtc();
  for (const auto& [chatId, rule] : ruleState().rules)
    if (rule.isMutedAt(now)) ids << chatId;
  return ids;
}

void ChatNotificationPrefs::mute(const QString& chatId, ChatMuteDuration duration) {
  const auto expiry = chatMuteExpiryFor(Clock::instance().nowUtc(), duration);
  changeRule(chatId, ruleFor(chatId).copyWith(expiry ? expiry->toMSecsSinceEpoch() : 0), true);
}

void ChatNotificationPrefs::unmute(const QString& chatId) { changeRule(chatId, ruleFor(chatId).copyWith(std::nullopt, true)); }

void ChatNotificationPrefs::setMentionsOnly(const QString& chatId, bool on) {
  changeRule(chatId, ruleFor(chatId).copyWith(std::nullopt, false, std::nullopt, false, std::nullopt, on));
}

void ChatNotificationPrefs::setPreviewEnabled(const QString& chatId, bool on) {
  changeRule(chatId, ruleFor(chatId).copyWith(std::nullopt, false, std::nullopt, false, on));
}

void ChatNotificationPrefs::setTone(const QString& chatId, std::optional<ChimeTone> tone) {
  changeRule(chatId, ruleFor(chatId).copyWith(std::nullopt, false, tone, !tone));
}
