#pragma once

// The notification inbox page ("/notification"): the tapped notification
// from the route's arguments, the inbox of the active space with its
// filters, read marks and older pages, and the sheet that chooses what
// reaches the account. A new active space gets a new inbox.

#include "features/notifications/data/inbox_models.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class HalvixBanner;
class HalvixButton;
class NotificationListView;
class NotificationInboxController;
class QLabel;
class QueuedRebuild;
class QVBoxLayout;

class NotificationBody final : public QWidget {
  Q_OBJECT
public:
  // `title` and `body` of a tapped notification; a card shows them when either is given.
  NotificationBody(std::optional<QString> title, std::optional<QString> body, QWidget* parent = nullptr);
  ~NotificationBody() override;

  // The active scope's id when it is a company space; none otherwise.
  static std::optional<QString> activeSpaceId();

  NotificationInboxController* controller() const { return m_controller; }
  const std::optional<QString>& installedSpaceId() const { return m_installedSpaceId; }
  NotificationListView* list() const { return m_list; }
  // Pull to refresh and F5: a quiet load, so a failure keeps the list.
  void refresh();
  // The settings sheet over this inbox.
  void openSettings();
  // Marks it read, then opens the page it is about (nothing when there is none).
  QCoro::Task<> open(InboxNotification notification);
  // Renders now rather than on the next turn of the event loop.
  void renderNow();

private:
  void install();
  void onScope();
  void render();
  QWidget* buildTappedCard(const std::optional<QString>& title, const std::optional<QString>& body);
  QWidget* buildHeader();
  QWidget* buildEmpty();
  QWidget* buildFailure();

  NotificationInboxController* m_controller = nullptr;
  bool m_installed = false;
  std::optional<QString> m_installedSpaceId;
  QueuedRebuild* m_rebuild = nullptr;
  QVBoxLayout* m_column = nullptr;
  QWidget* m_header = nullptr;
  QVBoxLayout* m_headerSlot = nullptr;
  HalvixBanner* m_banner = nullptr;
  NotificationListView* m_list = nullptr;
  QVBoxLayout* m_stateSlot = nullptr;
  QWidget* m_state = nullptr;
  HalvixButton* m_loadMore = nullptr;
  QLabel* m_footnote = nullptr;
};

class NotificationScreen final : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* routeName = "NotificationScreen";
  // A map argument may carry "title" and "body" of the notification the user tapped.
  explicit NotificationScreen(const QVariant& arguments = {}, QWidget* parent = nullptr);
  static void registerRoute();

  NotificationBody* body() const { return m_body; }

  // Trimmed text; none for a missing or blank value.
  static std::optional<QString> clean(const QVariant& value);

private:
  NotificationBody* m_body;
};
