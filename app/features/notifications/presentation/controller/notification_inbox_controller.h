#pragma once

// The state of one open notification inbox: the loaded notifications, the
// filters, the unread count, paging, the receive settings and the last
// failure. Read marks show at once and are undone when the server refuses
// them; an announced inbox change reloads quietly, except the controller's
// own announcements. Owned by the notification screen, one per space.
//
// Loads overlap (a filter change while a reload runs, an announcement while
// the user pulls): each load and older page carries the generation it was
// started in, and only the newest load's answer is applied.

#include "core/runtime/value_notifier.h"
#include "features/notifications/data/inbox_models.h"

#include <QList>
#include <QMetaObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class NotificationInboxEvents;
class NotificationInboxGateway;
class NotificationInboxController;

// Announces a change the controller made itself: every other listener
// reacts, the controller does not reload for it.
void announceQuietly(NotificationInboxEvents& events, NotificationInboxController& controller);

class NotificationInboxController : public ChangeNotifier {
  Q_OBJECT
public:
  // `gateway` defaults to the shared HTTP gateway and `events` to the
  // process's; both must outlive the controller.
  explicit NotificationInboxController(std::optional<QString> spaceId, NotificationInboxGateway* gateway = nullptr,
                                       NotificationInboxEvents* events = nullptr, QObject* parent = nullptr);
  ~NotificationInboxController() override;

  const std::optional<QString>& spaceId() const { return m_spaceId; }
  bool loading() const { return m_loading; }
  bool loadingMore() const { return m_loadingMore; }
  bool loaded() const { return m_loaded; }
  const std::optional<InboxFailure>& failure() const { return m_failure; }
  const QList<InboxNotification>& items() const { return m_items; }
  int unreadCount() const { return m_unreadCount; }
  bool hasMore() const { return m_hasMore; }
  const std::optional<QDateTime>& nextBefore() const { return m_nextBefore; }
  const std::optional<QString>& category() const { return m_category; }
  bool unreadOnly() const { return m_unreadOnly; }
  const QStringList& categories() const { return m_categories; }
  const std::optional<InboxSettings>& settings() const { return m_settings; }
  const std::optional<InboxFailure>& settingsFailure() const { return m_settingsFailure; }
  bool savingSettings() const { return m_savingSettings; }
  int seenRevision() const { return m_seenRevision; }
  bool isDisposed() const { return m_disposed; }
  bool filtered() const { return m_category.has_value() || m_unreadOnly; }

  // The first page with the current filters. A quiet load keeps what is
  // shown while it runs and when it fails. Never throws.
  QCoro::Task<> load(bool quiet = false);
  // The next older page, one at a time; ids already shown are not repeated.
  QCoro::Task<> loadMore();
  // Reload with the new filter; nothing for the current value.
  QCoro::Task<> showCategory(std::optional<QString> category);
  QCoro::Task<> showUnreadOnly(bool unreadOnly);
  // Both filters off in one reload (the all chip).
  QCoro::Task<> showAll();
  QCoro::Task<> markRead(InboxNotification notification);
  QCoro::Task<> markAllRead();
  QCoro::Task<> loadSettings();
  QCoro::Task<> setReceives(QString category, bool receive);
  // No notification after this, whatever answers later.
  void dispose();

private:
  friend void announceQuietly(NotificationInboxEvents& events, NotificationInboxController& controller);

  void apply(const QString& id, bool read);
  void notify();
  void onInboxChanged();
  static InboxFailure failureOf(const std::exception_ptr& error);

  std::optional<QString> m_spaceId;
  NotificationInboxGateway* m_gateway;
  NotificationInboxEvents* m_events;
  QMetaObject::Connection m_eventsConnection;
  bool m_loading = false;
  bool m_loadingMore = false;
  bool m_loaded = false;
  std::optional<InboxFailure> m_failure;
  QList<InboxNotification> m_items;
  int m_unreadCount = 0;
  bool m_hasMore = false;
  std::optional<QDateTime> m_nextBefore;
  std::optional<QString> m_category;
  bool m_unreadOnly = false;
  QStringList m_categories;
  std::optional<InboxSettings> m_settings;
  std::optional<InboxFailure> m_settingsFailure;
  bool m_savingSettings = false;
  int m_seenRevision = 0;
  bool m_disposed = false;
  // Raised by every load; an answer of an older one is dropped.
  quint64 m_generation = 0;
  // The filters the shown list was loaded with.
  std::optional<QString> m_itemsCategory;
  bool m_itemsUnreadOnly = false;
};
