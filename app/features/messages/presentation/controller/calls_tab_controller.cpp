/*
 * Keeps a private copy of the call history and turns it into the rows of the calls tab. Store
 * notifications lead to a merge into that copy, and each real change raises a revision number and
 * emits the change signal; the rows are worked out again only when they are next asked for. Pulls,
 * the delayed timer and the first load just ask the store to refresh, so new records come back
 * through the same merge. Deleting goes to the store first and touches the copy afterwards. Work
 * that waits checks that the controller and the signed-in session are still there before it
 * changes the tab.
 */
#include "features/messages/presentation/controller/calls_tab_controller.h"

#include "core/observability/app_errors.h"
#include "core/app_root/account_session.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "features/calls/services/call_history_store.h"
#include "l10n/keys/msg.h"

#include <QPointer>
#include <QSet>

#include <exception>

CallsTabController::CallsTabController(QObject* parent) : QObject(parent) {}

CallsTabController::~CallsTabController() { dispose(); }

// Does nothing when signed out: no notifier is connected, so a later sign-in needs another call.
void CallsTabController::start() {
  if (!AccountSession::current().isSignedIn()) return;
  connect(&CallHistoryStore::instance().logs(), &ChangeNotifier::changed, this, [this] { handleStoreUpdate(); });
  // Records that left the history elsewhere (a deleted conversation) leave the tab too.
  connect(&CallHistoryStore::instance().removedIds(), &ChangeNotifier::changed, this, [this] {
    if (m_mounted && AccountSession::current().isSignedIn()) removeFromState(CallHistoryStore::instance().removedIds().value());
  });
  // Merges what the store already holds, so rows can show before the load below finishes.
  handleStoreUpdate();
  fireAndForget(loadStored(), QStringLiteral("messages.calls.load"));
}

void CallsTabController::dispose() {
  // Nothing here sets this back to true, so later store updates, pulls and refresh requests return
  // early.
  m_mounted = false;
  m_refreshTimer.cancel();
}

QCoro::Task<> CallsTabController::loadStored() {
  try {
    co_await CallHistoryStore::instance().refresh();
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("calls_tab_controller.load_stored"));
  }
}

void CallsTabController::handleStoreUpdate() {
  if (!m_mounted || !AccountSession::current().isSignedIn()) return;
  const auto merged = CallLogRules::merge(m_logs, CallHistoryStore::instance().logs().value());
  // An unchanged merge stops here, which spares a redraw and a new set of inbox previews.
  if (!merged || *merged == m_logs) return;
  m_logs = *merged;
  ++m_revision;
  Q_EMIT changed();
  if (m_ports.notePreviews)
    m_ports.notePreviews(
        CallLogRules::inboxPreviews(m_logs, m_ports.profileFor, AppLocalizationScope::instance().current(nullptr)));
}

const QList<CallHistoryLog>& CallsTabController::rows() {
  // The stored revision starts at the largest 64-bit value and the current one at 0, so the first
  // call always builds the rows.
  if (m_rowsRevision != m_revision) {
    m_rowsRevision = m_revision;
    const QList<CallHistoryLog> calls = CallLogRules::removeDuplicates(m_logs);
    // Measured before filtering; otherwise a narrow filter could shrink the list below the limit
    // and switch the search off.
    m_searchable = calls.size() >= CallLogRules::searchableFrom;
    m_rows = m_searchable ? CallLogRules::filter(calls, m_filter) : calls;
  }
  return m_rows;
}

bool CallsTabController::isSearchable() {
  (void)rows();
  return m_searchable;
}

void CallsTabController::setFilterText(const QString& text) {
  if (text == m_filter) return;
  m_filter = text;
  ++m_revision;
  Q_EMIT changed();
}

void CallsTabController::onPull(int overscrollPx) {
  if (!m_mounted || overscrollPx <= 0) return;
  if (isSearchable() && overscrollPx >= revealPullPx && !m_searchRevealed) {
    m_searchRevealed = true;
    Q_EMIT changed();
  }
  // One pull can do both: on a searchable list, 95 px reveals the search and then reloads, while
  // 50 px only reveals it.
  if (m_searchRevealed && overscrollPx >= refreshPullPx)
    fireAndForget(refreshViaPull(), QStringLiteral("messages.calls.pull"));
}

QCoro::Task<> CallsTabController::refreshViaPull() {
  if (m_refreshing) co_return;
  // The controller may be destroyed during the wait, so the flag is reset only through this
  // pointer.
  const QPointer<CallsTabController> self(this);
  m_refreshing = true;
  co_await loadStored();
  if (self) self->m_refreshing = false;
}

void CallsTabController::scheduleRefresh() {
  if (m_refreshTimer.isActive() || !m_mounted) return;
  m_refreshTimer = Clock::instance().startTimer(refreshDelay, false, this, [this] {
    // Cleared first, so a request made from now on can start a new delay.
    m_refreshTimer = ClockTimer();
    if (!AccountSession::current().isSignedIn()) return;
    fireAndForget(CallHistoryStore::instance().refresh(), QStringLiteral("messages.calls.refresh"));
  });
}

void CallsTabController::removeFromState(const QSet<QString>& ids) {
  QList<CallHistoryLog> kept;
  for (const CallHistoryLog& log : m_logs)
    if (!ids.contains(log.id)) kept.append(log);
  // Equal sizes mean none of the ids were held, so hearing of the same removal twice emits nothing
  // the second time.
  if (kept.size() == m_logs.size()) return;
  m_logs = kept;
  ++m_revision;
  Q_EMIT changed();
}

// Takes the record by value because it is still needed after the waits.
QCoro::Task<> CallsTabController::deleteCallLogGroup(CallHistoryLog log) {
  const QPointer<CallsTabController> self(this);
  const SessionGuard session;
  const QList<CallHistoryLog> source = m_logs.isEmpty() ? CallHistoryStore::instance().logs().value() : m_logs;
  QStringList ids;
  for (const CallHistoryLog& member : CallLogRules::collectDuplicates(source, log))
    if (!ids.contains(member.id)) ids << member.id;
  if (ids.isEmpty()) co_return;
  QSet<QString> deleted;
  int failed = 0;
  for (const QString& id : ids) {
    // Stops between records once the session has changed, leaving the remaining ids alone.
    if (!session) co_return;
    const bool ok = co_await CallHistoryStore::instance().deleteCallLog(id);
    if (ok)
      deleted.insert(id);
    else
      ++failed;
  }
  if (!self || !self->m_mounted || !session) co_return;
  const AppLocalizations& texts = AppLocalizationScope::instance().current(nullptr);
  if (!deleted.isEmpty()) {
    removeFromState(deleted);
    fireAndForget(CallHistoryStore::instance().removeCallLogsFromCache(deleted), QStringLiteral("messages.calls.uncache"));
    if (m_ports.refreshConversation) m_ports.refreshConversation(log.peerId);
    // With three records and one failure, the partial message gets 2 and 3; the failed record
    // stays in the list.
    show(failed == 0 ? texts.text(tx::msgCallLogDeleted)
                     : texts.text(tx::msgCallLogsDeletedPartial, deleted.size(), static_cast<qint64>(ids.size())));
  } else if (failed > 0) {
    show(texts.text(tx::msgDeleteCallLogFailed));
  }
}

QString CallsTabController::personName(const CallHistoryLog& log) const {
  const QVariantMap profile = m_ports.profileFor ? m_ports.profileFor(log.peerId) : QVariantMap();
  return CallLogRules::personName(profile, log.peerLabel);
}

QString CallsTabController::pictureUrl(const CallHistoryLog& log) const {
  const QVariantMap profile = m_ports.profileFor ? m_ports.profileFor(log.peerId) : QVariantMap();
  return profile.value(QStringLiteral("pictureUrl")).toString();
}

void CallsTabController::openCallType(const CallHistoryLog& log) {
  if (m_mounted && m_ports.openCallType) m_ports.openCallType(log.peerId, log.peerLabel);
}

void CallsTabController::show(const QString& text) {
  if (m_ports.showMessage) m_ports.showMessage(text);
}
