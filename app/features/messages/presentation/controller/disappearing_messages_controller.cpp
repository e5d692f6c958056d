/*
 * Reads and writes the timer in the shared DisappearingMessages store and carries a conversation's
 * choice on into the local database. The page reads current() and the texts, calls choose(), and
 * repaints on changed(), which comes once when the work starts and once when it ends. Nothing is
 * cached here besides the busy flag, so current() follows the store.
 */
#include "features/messages/presentation/controller/disappearing_messages_controller.h"

#include "core/runtime/clock.h"
#include "core/services/chat_db/chat_local_db.h"
#include "l10n/keys/msg.h"

#include <QPointer>

DisappearingMessagesController::DisappearingMessagesController(QString userId, QString conversationId,
                                                               QString displayName, bool defaultMode, QObject* parent)
    : QObject(parent),
      m_userId(std::move(userId)),
      m_conversationId(defaultMode ? QString() : std::move(conversationId)),
      m_displayName(defaultMode ? QString() : std::move(displayName)),
      m_defaultMode(defaultMode) {}

DisappearingTimer DisappearingMessagesController::current() const {
  const DisappearingMessages& store = DisappearingMessages::instance();
  return m_defaultMode ? store.defaultTimer() : store.timerFor(m_conversationId);
}

// With a default of one week and no timer of its own, a conversation gets the text with the label
// for one week. An explicit timer, even one set to off, leaves it empty.
QString DisappearingMessagesController::inheritsDefaultText() const {
  if (m_defaultMode) return QString();
  const DisappearingMessages& store = DisappearingMessages::instance();
  if (store.hasExplicitTimer(m_conversationId) || store.defaultTimer() == DisappearingTimer::off) return QString();
  return AppLocalizations::of(nullptr).text(tx::msgFeatDisappearInheritsDefault, label(store.defaultTimer()));
}

QList<DisappearingTimer> DisappearingMessagesController::timers() {
  return {DisappearingTimer::off,     DisappearingTimer::oneHour,   DisappearingTimer::oneDay,
          DisappearingTimer::oneWeek, DisappearingTimer::fourWeeks, DisappearingTimer::ninetyDays};
}

QString DisappearingMessagesController::label(DisappearingTimer timer) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  switch (timer) {
    case DisappearingTimer::off: return t.text(tx::msgFeatDisappearOff);
    case DisappearingTimer::oneHour: return t.text(tx::msgFeatDisappearOneHour);
    case DisappearingTimer::oneDay: return t.text(tx::msgFeatDisappearOneDay);
    case DisappearingTimer::oneWeek: return t.text(tx::msgFeatDisappearOneWeek);
    case DisappearingTimer::fourWeeks: return t.text(tx::msgFeatDisappearFourWeeks);
    case DisappearingTimer::ninetyDays: return t.text(tx::msgFeatDisappearNinetyDays);
  }
  return QString();
}

// The new timer is in the store before the database is touched, so it stays chosen even when a
// database step fails.
QCoro::Task<> DisappearingMessagesController::choose(DisappearingTimer timer) {
  if (m_busy) co_return;
  const QPointer<DisappearingMessagesController> self(this);
  m_busy = true;
  Q_EMIT changed();
  // Kept instead of thrown on at once, because the busy flag has to be cleared on success and
  // failure alike.
  std::exception_ptr failure;
  try {
    if (m_defaultMode) {
      DisappearingMessages::instance().setDefaultTimer(timer);
    } else {
      DisappearingMessages::instance().setTimer(m_conversationId, timer);
      // Copies, because the controller may be destroyed during the awaits below; the database work
      // then still finishes with the right ids.
      const QString user = m_userId;
      const QString peer = m_conversationId;
      if (const std::optional<qint64> ttl = disappearingTimerMs(timer)) {
        const qint64 length = *ttl;
        (void)co_await ChatLocalDb::applyExpiryToConversation(user, peer, length);
        // The purge runs after the new expiry is written, as it is that expiry which makes old
        // rows due. The time is read only now, so rows that fell due during the update go too.
        const qint64 now = Clock::instance().nowUtc().toMSecsSinceEpoch();
        (void)co_await ChatLocalDb::purgeExpiredMessages(user, peer, now);
      } else {
        (void)co_await ChatLocalDb::clearExpiryForConversation(user, peer);
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    // Cleared before the signal, so a slot that asks isBusy() already sees false.
    self->m_busy = false;
    Q_EMIT self->changed();
  }
  if (failure) std::rethrow_exception(failure);
}
