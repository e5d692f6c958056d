/*
 * Holds the notification rules of one account's conversations in memory and answers from them
 * whether a chat is muted, may alert or counts in the badge. The constructor loads the stored JSON
 * object; after that each setter takes the chat's present rule, alters a copy with copyWith and
 * hands it to change, which updates the list and calls persist. A chat without an entry has the
 * default rule. Mutes are judged against the clock at the moment of asking, so no timer is needed
 * to end one.
 */
#include "features/messages/data/chat_notification_prefs.h"

#include "core/runtime/clock.h"
#include "core/shared/services/storage/preferences.h"

#include <QDebug>
#include <QJsonDocument>
#include <QList>
#include <QPair>

#include <cmath>

#include <utility>

// The end itself is no longer muted: with an end of 5000, 4999 is muted and 5000 is not. The value
// 0 must be tested first, or it would count as a time long past.
bool ChatNotificationRule::isMutedAt(const QDateTime& time) const {
  if (!mutedUntilMs) return false;
  if (*mutedUntilMs == 0) return true;
  return time.toMSecsSinceEpoch() < *mutedUntilMs;
}

// An empty optional means "leave as it is", so it cannot also mean "remove"; the two clear flags
// do that, and they win over a value given with them.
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
  // Tests whether a value is there, not whether it is non-zero, so a mute until unmuted is written
  // as 0. Fields at their default are left out, and a default rule gives an empty object.
  if (mutedUntilMs) json.insert("mutedUntil", *mutedUntilMs);
  if (tone) json.insert("tone", chimeToneName(*tone));
  if (!showPreview) json.insert("preview", false);
  if (mentionsOnly) json.insert("mentionsOnly", true);
  return json;
}

ChatNotificationRule ChatNotificationRule::fromJson(const QJsonObject& json) {
  ChatNotificationRule r;
  // The bound in the check below stays under 2^53 (about 9.007e15), up to which a double holds
  // whole numbers exactly. A stored 0 passes and stays a mute without end, while 1.5 fails because
  // toInteger gives 0 for it.
  const QJsonValue muted = json.value("mutedUntil");
  // Only an integer: a text or a fraction is no mute.
  if (muted.isDouble() && muted.toDouble() == double(muted.toInteger()) && std::abs(muted.toDouble()) < 9.0e15)
    r.mutedUntilMs = muted.toInteger();
  const QJsonValue tone = json.value("tone");
  if (tone.isString()) r.tone = chimeToneFromName(tone.toString());
  // Only a real false hides the preview and only a real true sets mentions only; a missing value
  // or one of another type leaves the default.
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

// Given a UTC time, as mute does, a week is exactly 168 hours, with no daylight saving shift.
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

// Fills the list directly rather than through change, so loading neither writes the preference nor
// raises the revision. Entries that are not objects are skipped.
ChatNotificationPrefs::ChatNotificationPrefs(AccountSession::Key key) : m_userId(key.session().userId()) {
  if (m_userId.isEmpty()) return;
  const auto text = Preferences::instance().getString(keyFor(m_userId));
  if (!text || text->isEmpty()) return;
  const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
  if (!doc.isObject()) {
    qDebug().noquote() << "[ChatNotificationPrefs] unreadable rules of" << m_userId;
    return;
  }
  const QJsonObject all = doc.object();
  for (auto it = all.begin(); it != all.end(); ++it)
    if (it.value().isObject()) m_rules.append({it.key(), ChatNotificationRule::fromJson(it.value().toObject())});
}

ChatNotificationPrefs& ChatNotificationPrefs::instance() { return AccountSession::current().get<ChatNotificationPrefs>(); }

// The first match is the only one, because change replaces an existing entry instead of adding a
// second.
qsizetype ChatNotificationPrefs::indexOf(const QString& chatId) const {
  for (qsizetype i = 0; i < m_rules.size(); ++i)
    if (m_rules[i].first == chatId) return i;
  return -1;
}

// The revision grows even when there is no user id and so nothing to write. When no rule is left
// to store, the key is removed instead of holding an empty object.
void ChatNotificationPrefs::persist() {
  m_revision.setValue(m_revision.value() + 1);
  if (m_userId.isEmpty()) return;
  QJsonObject all;
  for (const auto& [chatId, rule] : m_rules)
    if (!rule.isDefault()) all.insert(chatId, rule.toJson());
  const QString key = keyFor(m_userId);
  const bool ok = all.isEmpty() ? Preferences::instance().remove(key)
                                : Preferences::instance().setString(
                                      key, QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)));
  if (!ok) qDebug().noquote() << "[ChatNotificationPrefs] could not write" << key;
}

// A rule that is back at its default loses its entry, so turning off a chat's last setting leaves
// nothing behind. An existing entry is replaced in place and keeps its position.
void ChatNotificationPrefs::change(const QString& chatId, const ChatNotificationRule& rule, bool keep) {
  if (chatId.isEmpty()) return;
  const qsizetype at = indexOf(chatId);
  if (rule.isDefault() && !keep) {
    if (at >= 0) m_rules.removeAt(at);
  } else if (at >= 0) {
    m_rules[at].second = rule;
  } else {
    m_rules.append({chatId, rule});
  }
  persist();
}

ChatNotificationRule ChatNotificationPrefs::ruleFor(const QString& chatId) const {
  const qsizetype at = indexOf(chatId);
  return at >= 0 ? m_rules[at].second : ChatNotificationRule{};
}

bool ChatNotificationPrefs::isMuted(const QString& chatId) const {
  return ruleFor(chatId).isMutedAt(Clock::instance().nowUtc());
}

std::optional<QDateTime> ChatNotificationPrefs::mutedUntil(const QString& chatId) const {
  const auto until = ruleFor(chatId).mutedUntilMs;
  if (!until || *until == 0) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(*until).toLocalTime();
}

// Mentions only blocks the alert here but does not make the chat muted, so its unread messages
// still count in badgeTotal.
bool ChatNotificationPrefs::shouldAlert(const QString& chatId) const {
  const ChatNotificationRule rule = ruleFor(chatId);
  return !rule.isMutedAt(Clock::instance().nowUtc()) && !rule.mentionsOnly;
}

int ChatNotificationPrefs::badgeTotal(const QHash<QString, int>& unreadByChat) const {
  // One reading of the clock for all, and none of the rules when none is set.
  const QDateTime now = m_rules.isEmpty() ? QDateTime() : Clock::instance().nowUtc();
  int total = 0;
  for (auto it = unreadByChat.begin(); it != unreadByChat.end(); ++it) {
    if (it.value() <= 0) continue;
    const qsizetype at = m_rules.isEmpty() ? -1 : indexOf(it.key());
    // With unread counts of 3 and 5 and the second chat muted, the total is 3. The invalid time
    // used when there are no rules is never looked at, because the index is then -1.
    if (at < 0 || !m_rules[at].second.isMutedAt(now)) total += it.value();
  }
  return total;
}

QStringList ChatNotificationPrefs::mutedChatIds() const {
  QStringList ids;
  const QDateTime now = Clock::instance().nowUtc();
  for (const auto& [chatId, rule] : m_rules)
    if (rule.isMutedAt(now)) ids << chatId;
  return ids;
}

void ChatNotificationPrefs::mute(const QString& chatId, ChatMuteDuration duration) {
  const auto expiry = chatMuteExpiryFor(Clock::instance().nowUtc(), duration);
  // A duration without an expiry is stored as 0, the mark for a mute until unmuted.
  change(chatId, ruleFor(chatId).copyWith(expiry ? expiry->toMSecsSinceEpoch() : 0), true);
}

void ChatNotificationPrefs::unmute(const QString& chatId) { change(chatId, ruleFor(chatId).copyWith(std::nullopt, true)); }

void ChatNotificationPrefs::setMentionsOnly(const QString& chatId, bool on) {
  change(chatId, ruleFor(chatId).copyWith(std::nullopt, false, std::nullopt, false, std::nullopt, on));
}

void ChatNotificationPrefs::setPreviewEnabled(const QString& chatId, bool on) {
  change(chatId, ruleFor(chatId).copyWith(std::nullopt, false, std::nullopt, false, on));
}

void ChatNotificationPrefs::setTone(const QString& chatId, std::optional<ChimeTone> tone) {
  // Without a tone the clear flag must be set, since copyWith would take the empty value as no
  // change.
  change(chatId, ruleFor(chatId).copyWith(std::nullopt, false, tone, !tone));
}

QString ChatNotificationPrefs::keyFor(const QString& userId) { return QStringLiteral("halvix:chatNotif:v1:") + userId; }
