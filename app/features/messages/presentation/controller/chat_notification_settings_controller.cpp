/*
 * Reads and changes the notification rule of one conversation through the shared
 * ChatNotificationPrefs, keeping no copy of the rule here. Each setter hands its change to the
 * store and then emits changed(), upon which a listener asks for rule() or statusText() again.
 * Choosing a tone also plays it through the controller's own player.
 */
#include "features/messages/presentation/controller/chat_notification_settings_controller.h"

#include "core/runtime/clock.h"
#include "l10n/keys/msg.h"

#include <QLocale>

ChatNotificationSettingsController::ChatNotificationSettingsController(QString conversationId, QString displayName,
                                                                       bool isGroup, QObject* parent)
    : QObject(parent),
      m_conversationId(std::move(conversationId)),
      m_displayName(std::move(displayName)),
      m_isGroup(isGroup),
      m_player(std::make_unique<CallChimePlayer>()) {
  // Gives the player a starting tone, against which setTone() compares the first choice.
  m_player->setTone(ChimeTone::halvix);
}

// dispose() runs while the player still exists; the unique_ptr frees it afterwards.
ChatNotificationSettingsController::~ChatNotificationSettingsController() { m_player->dispose(); }

ChatNotificationRule ChatNotificationSettingsController::rule() const {
  return ChatNotificationPrefs::instance().ruleFor(m_conversationId);
}

bool ChatNotificationSettingsController::isMutedNow() const { return rule().isMutedAt(Clock::instance().nowUtc()); }

// The caller passes the moment, so one value can serve a whole repaint, whereas isMutedNow() reads
// the clock itself.
QString ChatNotificationSettingsController::statusText(const QDateTime& now) const {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const ChatNotificationRule r = rule();
  if (!r.isMutedAt(now)) return t.text(tx::msgFeatNotifNotMuted);
  // A stored end of 0 means muted without end. It has to be caught before the date is built, since
  // 0 milliseconds would read as a day around 1 January 1970.
  if (r.mutedUntilMs && *r.mutedUntilMs == 0) return t.text(tx::msgFeatNotifMutedAlways);
  const QDateTime end = QDateTime::fromMSecsSinceEpoch(r.mutedUntilMs.value_or(0)).toLocalTime();
  const QLocale locale;
  // Rebuilding the time from hour and minute drops the seconds, so an end at 14:05:37 is formatted
  // as 14:05.
  const QString when = locale.toString(end.date(), QStringLiteral("d MMM yyyy")) + QLatin1Char(' ') +
                       locale.toString(QTime(end.time().hour(), end.time().minute()), QLocale::ShortFormat);
  return t.text(tx::msgFeatNotifMutedUntil, when);
}

QList<ChatMuteDuration> ChatNotificationSettingsController::muteChoices() {
  return {ChatMuteDuration::oneHour, ChatMuteDuration::eightHours, ChatMuteDuration::oneWeek, ChatMuteDuration::always};
}

QString ChatNotificationSettingsController::muteLabel(ChatMuteDuration duration) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  switch (duration) {
    case ChatMuteDuration::oneHour: return t.text(tx::msgFeatMuteOneHour);
    case ChatMuteDuration::eightHours: return t.text(tx::msgFeatMuteEightHours);
    case ChatMuteDuration::oneWeek: return t.text(tx::msgFeatMuteOneWeek);
    case ChatMuteDuration::always: return t.text(tx::msgFeatMuteAlways);
  }
  return QString();
}

QList<ChimeTone> ChatNotificationSettingsController::toneChoices() {
  return {ChimeTone::halvix, ChimeTone::bright, ChimeTone::calm};
}

// The signal comes after the store call, so a listener that reads rule() in its slot does so after
// the change was handed over.
void ChatNotificationSettingsController::mute(ChatMuteDuration duration) {
  ChatNotificationPrefs::instance().mute(m_conversationId, duration);
  Q_EMIT changed();
}

void ChatNotificationSettingsController::unmute() {
  ChatNotificationPrefs::instance().unmute(m_conversationId);
  Q_EMIT changed();
}

// The choice is stored and announced before any sound. No tone and the system tone both end there
// without a preview, and the player keeps the tone it had.
void ChatNotificationSettingsController::setTone(std::optional<ChimeTone> tone) {
  ChatNotificationPrefs::instance().setTone(m_conversationId, tone);
  Q_EMIT changed();
  if (!tone || *tone == ChimeTone::system) return;
  // Another tone drops the kept clip; the same one plays again as it is.
  if (*tone != m_player->tone()) m_player->setTone(*tone);
  m_player->preview();
}

void ChatNotificationSettingsController::setPreviewEnabled(bool on) {
  ChatNotificationPrefs::instance().setPreviewEnabled(m_conversationId, on);
  Q_EMIT changed();
}

void ChatNotificationSettingsController::setMentionsOnly(bool on) {
  ChatNotificationPrefs::instance().setMentionsOnly(m_conversationId, on);
  Q_EMIT changed();
}
