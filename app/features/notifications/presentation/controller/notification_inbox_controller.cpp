/*
 * Keeps the state of one inbox in step with the server and signals listeners after changes. Public
 * operations are coroutines that change members, notify, await the gateway and then apply or undo.
 * After each await they check that the controller still exists and is not disposed before touching
 * a member. A generation number raised by load() decides whether a late page still belongs to the
 * shown list. Successful read marks are announced through the shared events object, whose revision
 * tells the controller's own announcements from foreign ones.
 */
#include "features/notifications/presentation/controller/notification_inbox_controller.h"

#include "core/services/notifications/notification_inbox_events.h"
#include "core/runtime/async.h"
#include "features/notifications/data/http_notification_inbox_gateway.h"

#include <QPointer>
#include <QSet>

#include <exception>

void announceQuietly(NotificationInboxEvents& events, NotificationInboxController& controller) {
  // Set before announcing, because the signal can reach onInboxChanged while announce() still
  // runs. It relies on announce() raising the revision by exactly one: at revision 4 the
  // controller notes 5, finds 5 and does not reload.
  controller.m_seenRevision = events.revision() + 1;
  events.announce();
}

NotificationInboxController::NotificationInboxController(std::optional<QString> spaceId, NotificationInboxGateway* gateway,
                                                         NotificationInboxEvents* events, QObject* parent)
    : ChangeNotifier(parent),
      m_spaceId(std::move(spaceId)),
      m_gateway(gateway ? gateway : &HttpNotificationInboxGateway::shared()),
      m_events(events ? events : &NotificationInboxEvents::instance()),
      m_categories(InboxCategories::defaults()) {
  // Announcements made before this controller existed count as seen; its first load covers them.
  m_seenRevision = m_events->revision();
  m_eventsConnection = connect(m_events, &ChangeNotifier::changed, this, [this] { onInboxChanged(); });
}

NotificationInboxController::~NotificationInboxController() { dispose(); }

// May be called repeatedly: the owner calls it when it lets go of the controller, and the
// destructor calls it again.
void NotificationInboxController::dispose() {
  if (m_disposed) return;
  m_disposed = true;
  disconnect(m_eventsConnection);
}

void NotificationInboxController::notify() {
  if (!m_disposed) notifyListeners();
}

// Rethrows the stored exception to recover its type, so `error` must hold one. An InboxFailure
// keeps its status and code; other exceptions leave only a message.
InboxFailure NotificationInboxController::failureOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const InboxFailure& f) {
    return f;
  } catch (const std::exception& e) {
    return InboxFailure(QString::fromUtf8(e.what()));
  } catch (...) {
    return InboxFailure(QStringLiteral("Unknown error"));
  }
}

void NotificationInboxController::onInboxChanged() {
  if (m_disposed || m_events->revision() == m_seenRevision) return;
  m_seenRevision = m_events->revision();
  fireAndForget(load(true), QStringLiteral("inbox.reload"));
}

QCoro::Task<> NotificationInboxController::load(bool quiet) {
  if (m_disposed) co_return;
  QPointer<NotificationInboxController> self(this);
  // Raising the number makes answers to earlier loads stale. The filters are copied beside it so
  // the answer is recorded under the ones it was asked with.
  const quint64 generation = ++m_generation;
  const std::optional<QString> category = m_category;
  const bool unreadOnly = m_unreadOnly;
  if (!quiet) {
    m_loading = true;
    notify();
  }
  std::optional<InboxPage> page;
  std::exception_ptr error;
  try {
    const std::optional<QDateTime> noCursor;
    page = co_await m_gateway->list(category, m_spaceId, unreadOnly, noCursor);
  } catch (...) {
    error = std::current_exception();  // kept as the controller's failure below
  }
  // `self` is tested first, since reading a member of a deleted controller would be invalid. A
  // superseded load leaves the loading flag to the newer one, which clears it.
  if (!self || m_disposed || generation != m_generation) co_return;
  if (page) {
    m_items = page->items;
    m_unreadCount = page->unreadCount;
    m_hasMore = page->hasMore;
    m_nextBefore = page->nextBefore;
    m_categories = page->categories;
    m_itemsCategory = category;
    m_itemsUnreadOnly = unreadOnly;
    m_failure.reset();
  } else {
    m_failure = failureOf(error);
    // A quiet failure keeps the list, unless it shows another filter's rows.
    if (!quiet || m_itemsCategory != category || m_itemsUnreadOnly != unreadOnly) {
      m_items.clear();
      m_hasMore = false;
      m_nextBefore.reset();
    }
  }
  m_loading = false;
  // Set after a failure too: it means that an attempt has finished, not that rows arrived.
  m_loaded = true;
  notify();
}

QCoro::Task<> NotificationInboxController::loadMore() {
  if (m_disposed || m_loadingMore || !m_hasMore) co_return;
  QPointer<NotificationInboxController> self(this);
  // The server's cursor is preferred; without one, the time of the last, oldest row is used.
  std::optional<QDateTime> cursor = m_nextBefore;
  if (!cursor && !m_items.isEmpty()) cursor = m_items.last().at;
  // Only remembered, not raised: an older page does not invalidate a running load, but a load
  // started meanwhile invalidates this page.
  const quint64 generation = m_generation;
  m_loadingMore = true;
  notify();
  std::optional<InboxPage> page;
  std::exception_ptr error;
  try {
    page = co_await m_gateway->list(m_category, m_spaceId, m_unreadOnly, cursor);
  } catch (...) {
    error = std::current_exception();  // kept as the controller's failure below
  }
  if (!self || m_disposed) co_return;
  // Cleared even when the page is dropped below, otherwise the guard at the top would block all
  // further pages.
  m_loadingMore = false;
  // A page of a list that a newer load has replaced belongs to nothing shown.
  if (generation == m_generation) {
    if (page) {
      // Pages can overlap at the cursor. With a and b shown and b and c arriving, only c is
      // appended; ids repeated within the new page are skipped as well.
      QSet<QString> known;
      known.reserve(m_items.size());
      for (const InboxNotification& n : m_items) known.insert(n.id);
      for (const InboxNotification& n : page->items)
        if (!known.contains(n.id)) {
          known.insert(n.id);
          m_items.append(n);
        }
      m_hasMore = page->hasMore;
      m_nextBefore = page->nextBefore;
      m_unreadCount = page->unreadCount;
    } else {
      m_failure = failureOf(error);
    }
  }
  notify();
}

QCoro::Task<> NotificationInboxController::showCategory(std::optional<QString> category) {
  // An empty category means no filter, so it compares equal to an unset one and causes no needless
  // reload.
  if (category && category->isEmpty()) category.reset();
  if (category == m_category) co_return;
  m_category = category;
  co_await load();
}

QCoro::Task<> NotificationInboxController::showUnreadOnly(bool unreadOnly) {
  if (unreadOnly == m_unreadOnly) co_return;
  m_unreadOnly = unreadOnly;
  co_await load();
}

QCoro::Task<> NotificationInboxController::showAll() {
  if (!filtered()) co_return;
  // Both filters are cleared before the one load, so no request goes out with just one of them
  // changed.
  m_category.reset();
  m_unreadOnly = false;
  co_await load();
}

void NotificationInboxController::apply(const QString& id, bool read) {
  for (InboxNotification& n : m_items)
    if (n.id == id) n = n.copyWith(read);
}

QCoro::Task<> NotificationInboxController::markRead(InboxNotification notification) {
  if (m_disposed || notification.isRead) co_return;
  QPointer<NotificationInboxController> self(this);
  // Shown before the server answers. The early return for read notifications keeps the unread
  // count from being lowered twice for a row already marked.
  apply(notification.id, true);
  m_unreadCount = std::max(0, m_unreadCount - 1);
  notify();
  bool ok = false;
  try {
    (void)co_await m_gateway->markRead(notification.id);
    ok = true;
  } catch (...) {
    ok = false;  // the mark is undone below, without a message
  }
  if (!self || m_disposed) co_return;
  if (ok) {
    announceQuietly(*m_events, *this);
    co_return;
  }
  apply(notification.id, false);
  ++m_unreadCount;
  notify();
}

QCoro::Task<> NotificationInboxController::markAllRead() {
  if (m_disposed) co_return;
  QPointer<NotificationInboxController> self(this);
  // A copy from before the marks, used for the undo; changing m_items below does not alter it.
  const QList<InboxNotification> keptItems = m_items;
  const int keptCount = m_unreadCount;
  const quint64 generation = m_generation;
  for (InboxNotification& n : m_items)
    if (!n.isRead) n = n.copyWith(true);
  m_unreadCount = 0;
  notify();
  bool ok = false;
  try {
    (void)co_await m_gateway->markAllRead(m_spaceId);
    ok = true;
  } catch (...) {
    ok = false;  // the marks are undone below, without a message
  }
  if (!self || m_disposed) co_return;
  if (ok) {
    announceQuietly(*m_events, *this);
    co_return;
  }
  if (generation == m_generation) {
    m_items = keptItems;
    m_unreadCount = keptCount;
    notify();
  } else {
    // A newer list came in meanwhile: the kept one is out of date, the server knows.
    fireAndForget(load(true), QStringLiteral("inbox.reload"));
  }
}

// Uses its own failure member, so a problem with the settings does not disturb the notification
// list.
QCoro::Task<> NotificationInboxController::loadSettings() {
  if (m_disposed) co_return;
  QPointer<NotificationInboxController> self(this);
  std::optional<InboxSettings> settings;
  std::exception_ptr error;
  try {
    settings = co_await m_gateway->settings();
  } catch (...) {
    error = std::current_exception();  // kept as the settings failure below
  }
  if (!self || m_disposed) co_return;
  if (settings) {
    m_settings = settings;
    m_settingsFailure.reset();
  } else {
    m_settingsFailure = failureOf(error);
  }
  notify();
}

QCoro::Task<> NotificationInboxController::setReceives(QString category, bool receive) {
  if (m_disposed) co_return;
  QPointer<NotificationInboxController> self(this);
  const InboxSettings base = m_settings.value_or(InboxSettings());
  // The whole muted set is sent, not the single change: with "calls" muted, switching "tasks" off
  // sends both. The server's answer then replaces the local guess, and a failure puts `base` back.
  const InboxSettings next = base.toggled(category, receive);
  m_settings = next;
  m_savingSettings = true;
  notify();
  std::optional<InboxSettings> answer;
  std::exception_ptr error;
  try {
    answer = co_await m_gateway->setSettings(next.muted);
  } catch (...) {
    error = std::current_exception();  // kept as the settings failure below
  }
  if (!self || m_disposed) co_return;
  if (answer) {
    m_settings = answer;
    m_settingsFailure.reset();
  } else {
    m_settings = base;
    m_settingsFailure = failureOf(error);
  }
  m_savingSettings = false;
  notify();
}
