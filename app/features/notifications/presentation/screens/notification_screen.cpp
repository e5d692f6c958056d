/*
 * Shows the inbox page and turns taps into controller calls and navigation. The screen reads an
 * optional tapped notification from its route arguments and places the body in the dashboard
 * scaffold. The body owns one controller for the active space and replaces it when the space
 * changes. Controller signals schedule a queued rebuild, and render() then derives the header,
 * state view, banner and rows from the controller's current state. Callbacks that can outlive the
 * controller or the body hold QPointers and do nothing once the target is gone.
 */
#include "features/notifications/presentation/screens/notification_screen.h"

#include "core/app_root/account_session.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/identity/identity_context.h"
#include "core/runtime/async.h"
#include "core/services/notifications/notification_route_resolver.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/company/space_message_view.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/notifications/presentation/controller/notification_inbox_controller.h"
#include "features/notifications/presentation/widgets/inbox_categories.h"
#include "features/notifications/presentation/widgets/notification_list.h"
#include "features/notifications/presentation/widgets/inbox_settings_sheet.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/notif.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Plain text is forced because QLabel otherwise detects markup by itself; titles and messages from
// outside would then be rendered as rich text instead of shown literally.
QLabel* inboxPlainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}
}  // namespace

// Invalid, null and blank values all become none, so the tapped card appears only when there is
// some text to show.
std::optional<QString> NotificationScreen::clean(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  const QString text = value.toString().trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

NotificationScreen::NotificationScreen(const QVariant& arguments, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("notification-screen"));
  std::optional<QString> title;
  // Arguments of another type than a map are ignored, and the page opens without a tapped card.
  std::optional<QString> body;
  // The program's own address has no query, so only route arguments carry a tapped notification.
  if (arguments.typeId() == QMetaType::QVariantMap) {
    const QVariantMap map = arguments.toMap();
    title = clean(map.value(QStringLiteral("title")));
    body = clean(map.value(QStringLiteral("body")));
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_body = new NotificationBody(title, body);
  DashboardScaffoldOptions options;
  options.titleText = tx::commNotifTitle;
  options.currentRoute = QStringLiteral("/notification");
  options.body = m_body;
  options.showBack = true;
  options.hideDrawer = true;
  options.hideBottomNav = true;
  // The refresh callback is stored in the scaffold's options and may be called after the body is
  // destroyed, so it must not hold a bare pointer.
  QPointer<NotificationBody> inbox(m_body);
  options.onRefresh = [inbox] {
    if (inbox) inbox->refresh();
  };
  layout->addWidget(new DashboardScaffold(std::move(options)));
}

void NotificationScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QString::fromLatin1(routeName), [](const RouteTarget& target, Route&) -> QWidget* {
    // The target's input takes precedence; the route settings' arguments serve only when there is
    // none.
    return new NotificationScreen(target.input.value_or(target.settings.arguments));
  });
}

// The session is checked first, so the identity context is not touched without a signed-in
// account. Only an org scope yields an id; any other scope gives the inbox without a space.
std::optional<QString> NotificationBody::activeSpaceId() {
  if (!AccountSession::currentIfAny()) return std::nullopt;
  const std::optional<IdentityScope> active = IdentityContext::instance().active();
  if (active && active->kind == IdentityScopeKind::org) return active->id;
  return std::nullopt;
}

NotificationBody::NotificationBody(std::optional<QString> title, std::optional<QString> body, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("notification-body"));
  // One scrolling column: the card, the header, the rows, "Show older" and the note.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("notification-content"));
  m_column = new QVBoxLayout(content);
  m_column->setContentsMargins(16, 12, 16, 12);
  m_column->setSpacing(12);
  // Built once here and not in render(), so the card survives rebuilds and changes of space.
  if (title || body) m_column->addWidget(buildTappedCard(title, body));
  // This slot and the state slot below keep a fixed place in the column, so render() can swap
  // their widgets without working out positions.
  m_headerSlot = new QVBoxLayout;
  m_headerSlot->setContentsMargins(0, 0, 0, 0);
  m_column->addLayout(m_headerSlot);
  m_list = new NotificationListView(content, true);
  m_list->setAccessibleName(AppLocalizations::of(this).text(tx::commNotifTitle));
  connect(m_list, &NotificationListView::opened, this,
          [this](const InboxNotification& n) { fireAndForget(open(n), QStringLiteral("inbox.open")); });
  m_column->addWidget(m_list);
  m_stateSlot = new QVBoxLayout;
  m_stateSlot->setContentsMargins(0, 0, 0, 0);
  // The stretch gives the spare height to the state slot, so loading, empty and failure views can
  // fill the page.
  m_column->addLayout(m_stateSlot, 1);
  // Created without label or icon; render() sets both, along with the loading state and
  // visibility. The press handler looks up m_controller when pressed, so it follows a replaced
  // controller.
  m_loadMore = new HalvixButton(QString(), [this] {
    if (m_controller) fireAndForget(m_controller->loadMore(), QStringLiteral("inbox.load_more"));
  }, HalvixButtonVariant::secondary, HalvixButtonSize::sm, content);
  m_loadMore->setObjectName(QStringLiteral("inbox-load-more"));
  m_column->addWidget(m_loadMore, 0, Qt::AlignHCenter);
  m_footnote = inboxPlainLabel(QString(), content);
  m_footnote->setObjectName(QStringLiteral("inbox-retention-note"));
  m_column->addWidget(m_footnote);
  QScrollArea* scroll = clearScrollArea(content);
  scroll->setObjectName(QStringLiteral("inbox-scroll"));
  outer->addWidget(scroll);

  // Must exist before install(): the first load starts running inside that call and notifies at
  // once, and the connected handler uses m_rebuild.
  m_rebuild = new QueuedRebuild(this, [this] { render(); });
  // Same condition as in activeSpaceId(): without an account the identity context stays untouched
  // and the space cannot change.
  if (AccountSession::currentIfAny())
    connect(&IdentityContext::instance(), &ChangeNotifier::changed, this, [this] { onScope(); });
  install();
  // Fills the page right away with the loading state instead of leaving it bare until the queued
  // rebuild runs.
  render();
}

// The controller is a child object and is deleted only later, in the base destructor. Disposing it
// here stops notifications to a body that is already half destroyed.
NotificationBody::~NotificationBody() {
  if (m_controller) m_controller->dispose();
}

// Remembers the space the controller was made for, which onScope() compares against. The signal is
// connected before the load starts, so the load's first notification is not missed.
void NotificationBody::install() {
  m_installed = true;
  m_installedSpaceId = activeSpaceId();
  m_controller = new NotificationInboxController(m_installedSpaceId, nullptr, nullptr, this);
  connect(m_controller, &ChangeNotifier::changed, this, [this] { m_rebuild->schedule(); });
  if (!m_controller->loaded() && !m_controller->loading())
    fireAndForget(m_controller->load(), QStringLiteral("inbox.load"));
}

// Identity changes that leave the active space the same keep the controller, with its list and
// filters. A real change starts afresh: the new controller has no filters and loads its first
// page.
void NotificationBody::onScope() {
  if (activeSpaceId() == m_installedSpaceId) return;
  if (m_installed && m_controller) {
    m_controller->dispose();
    // Deletion waits for the event loop, since calls of the old controller may still be running.
    // Its coroutines notice the disposal or the deletion when they resume.
    m_controller->deleteLater();
    m_controller = nullptr;
  }
  install();
  m_rebuild->schedule();
}

// Quiet, so the rows stay in place while the request runs and also if it fails.
void NotificationBody::refresh() {
  if (m_controller) fireAndForget(m_controller->load(true), QStringLiteral("inbox.refresh"));
}

// Renders synchronously instead of waiting for the queued rebuild.
void NotificationBody::renderNow() { render(); }

QWidget* NotificationBody::buildTappedCard(const std::optional<QString>& title, const std::optional<QString>& body) {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* icon = new QLabel(content);
  icon->setFixedSize(28, 28);
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* titleLabel = inboxPlainLabel(title.value_or(t.text(tx::commNotifFallbackTitle)), content);
  titleLabel->setObjectName(QStringLiteral("inbox-tapped-title"));
  texts->addWidget(titleLabel);
  // Stays null when only a title came; the styling callback below checks for that.
  QLabel* bodyLabel = nullptr;
  if (body) {
    bodyLabel = inboxPlainLabel(*body, content);
    bodyLabel->setObjectName(QStringLiteral("inbox-tapped-body"));
    texts->addWidget(bodyLabel);
  }
  row->addLayout(texts, 1);
  auto* card = new HvSurface(content);
  card->setObjectName(QStringLiteral("inbox-tapped"));
  // Fonts, colours and the bell's pixmap are set here because they depend on the theme. The pixmap
  // is drawn at the card's device pixel ratio to stay sharp on scaled displays.
  HalvixContext::onThemeChanged(card, [card, icon, titleLabel, bodyLabel] {
    const HalvixColors c = hv(card);
    icon->setPixmap(NavGlyphs::pixmap(QStringLiteral("bell"), 24, c.primary, card->devicePixelRatioF()));
    HalvixPaint::styleLabel(titleLabel, HalvixPaint::font(QStringLiteral("Inter"), 700, 18), c.text);
    if (bodyLabel) HalvixPaint::styleLabel(bodyLabel, HalvixPaint::font(QStringLiteral("Inter"), 400, 14), c.text);
  });
  return card;
}

// Builds a fresh header from the controller's present values, so chips and counts need no updating
// of their own. Needs a controller; render() returns early without one.
QWidget* NotificationBody::buildHeader() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  NotificationInboxController* controller = m_controller;
  // After a change of space the old header stays visible until the queued rebuild. The guard turns
  // a tap on it in that time into nothing once the old controller is deleted.
  QPointer<NotificationInboxController> guard(controller);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* top = new QHBoxLayout;
  const int unread = controller->unreadCount();
  auto* count = inboxPlainLabel(unread != 0 ? t.text(tx::notifInboxUnreadCount, unread) : t.text(tx::notifInboxAllRead), content);
  count->setObjectName(QStringLiteral("inbox-unread-count"));
  HalvixPaint::styleLabel(count, HalvixPaint::font(QStringLiteral("Inter"), 700, 16), c.text);
  top->addWidget(count, 1);
  HalvixIconButtonOptions tune;
  tune.icon = NavGlyphs::icon(QStringLiteral("tune"), 20, c.text);
  tune.tooltip = t.text(tx::notifInboxSettings);
  tune.size = 36;
  tune.onPressed = [this] { openSettings(); };
  auto* settings = new HalvixIconButton(tune, content);
  settings->setObjectName(QStringLiteral("inbox-settings"));
  top->addWidget(settings);
  column->addLayout(top);

  auto* chips = new QWidget(content);
  auto* flow = new HalvixFlowLayout(8, 8, chips);
  // Captures locals by reference, which is fine because it is called only inside this function;
  // the tap handlers passed to it carry their own copies.
  const auto addChip = [&](const QString& key, const QString& label, const QString& icon, bool selected,
                           std::function<void()> onTap) {
    auto* chip = new HalvixChip(label, HalvixTone::primary, selected, std::move(onTap), chips);
    chip->setObjectName(key);
    if (!icon.isEmpty()) chip->setIcon(NavGlyphs::icon(icon, 16, selected ? c.primary : c.textMuted));
    flow->addWidget(chip);
  };
  addChip(QStringLiteral("inbox-filter-all"), t.text(tx::notifInboxFilterAll), {}, !controller->filtered(), [guard] {
    if (guard) fireAndForget(guard->showAll(), QStringLiteral("inbox.filter"));
  });
  addChip(QStringLiteral("inbox-filter-unread"), t.text(tx::notifInboxFilterUnread), QStringLiteral("new_dot"),
          controller->unreadOnly(), [guard] {
            // Reads the flag at the moment of the tap, so the toggle reverses the current value
            // and not the one the header was built with.
            if (guard) fireAndForget(guard->showUnreadOnly(!guard->unreadOnly()), QStringLiteral("inbox.filter"));
          });
  for (const QString& category : controller->categories()) {
    const bool chosen = controller->category() == category;
    addChip(QStringLiteral("inbox-filter-") + category, categoryLabel(t, category), categoryIcon(category), chosen,
            [guard, category, chosen] {
              if (!guard) return;
              std::optional<QString> next;
              // Tapping the chosen chip clears the filter. With "calls" chosen, its chip passes
              // none, while the "tasks" chip passes "tasks" and so switches directly.
              if (!chosen) next = category;
              fireAndForget(guard->showCategory(next), QStringLiteral("inbox.filter"));
            });
  }
  column->addWidget(chips);
  // Offered only while something is unread; marking all sets the count to 0, and the next rebuild
  // drops the button.
  if (unread > 0) {
    auto* markAll = new HalvixButton(t.text(tx::notifInboxMarkAllRead), [guard] {
      if (guard) fireAndForget(guard->markAllRead(), QStringLiteral("inbox.mark_all"));
    }, HalvixButtonVariant::secondary, HalvixButtonSize::sm, content);
    markAll->setObjectName(QStringLiteral("inbox-mark-all-read"));
    markAll->setIcon(NavGlyphs::icon(QStringLiteral("check"), 16, c.text));
    column->addWidget(markAll, 0, Qt::AlignLeading);
  }
  auto* card = new HvSurface(content);
  card->setObjectName(QStringLiteral("inbox-header"));
  return card;
}

// An empty inbox and a filter without matches are told apart, because only the second can be
// helped by the button that clears both filters.
QWidget* NotificationBody::buildEmpty() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  if (!m_controller->filtered()) {
    auto* empty = new HalvixEmptyState(t.text(tx::commNotifEmptyTitle), t.text(tx::notifInboxEmptyBody),
                                       NavGlyphs::icon(QStringLiteral("bell"), 32, c.textMuted));
    empty->setObjectName(QStringLiteral("inbox-empty"));
    return empty;
  }
  QPointer<NotificationInboxController> guard(m_controller);
  auto* clear = new HalvixButton(t.text(tx::notifInboxFilterAll), [guard] {
    if (guard) fireAndForget(guard->showAll(), QStringLiteral("inbox.filter"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
  clear->setObjectName(QStringLiteral("inbox-empty-clear"));
  clear->setIcon(NavGlyphs::icon(QStringLiteral("close"), 16, c.onPrimary));
  SpaceMessageViewOptions options;
  options.title = t.text(tx::notifInboxEmptyFilteredTitle);
  options.message = t.text(tx::notifInboxEmptyFilteredBody);
  options.icon = QStringLiteral("tune");
  options.actions = {clear};
  auto* view = new SpaceMessageView(std::move(options));
  view->setObjectName(QStringLiteral("inbox-empty-filtered"));
  return view;
}

QWidget* NotificationBody::buildFailure() {
  const AppLocalizations& t = AppLocalizations::of(this);
  // Dereferences the failure, so this may be called only while one is set; render() checks that
  // first.
  const InboxFailure& failure = *m_controller->failure();
  // A failure without a status becomes -1, which matches neither code below and so leads to the
  // general view.
  const int status = failure.status().value_or(-1);
  QPointer<NotificationInboxController> guard(m_controller);
  SpaceMessageViewOptions options;
  options.onRetry = [guard] {
    // A full load, not a quiet one. The failure view nevertheless stays until the answer comes,
    // because the loading view is limited to the first attempt.
    if (guard) fireAndForget(guard->load(), QStringLiteral("inbox.retry"));
  };
  // 404 and 503 are shown as the inbox being unavailable, without technical detail. Any other
  // failure, such as a 500, shows its message as detail.
  const bool unavailable = status == 404 || status == 503;
  if (unavailable) {
    options.title = t.text(tx::notifInboxUnavailableTitle);
    options.message = t.text(tx::notifInboxUnavailableBody);
    options.icon = QStringLiteral("bell_outlined");
  } else {
    options.title = t.text(tx::notifInboxUnreadableTitle);
    options.message = t.text(tx::notifInboxUnreadableBody);
    options.icon = QStringLiteral("cloud_off");
    options.detail = failure.message();
  }
  auto* view = new SpaceMessageView(std::move(options));
  view->setObjectName(unavailable ? QStringLiteral("inbox-unavailable") : QStringLiteral("inbox-unreadable"));
  return view;
}

// Brings all parts in line with the controller. Header, state view and banner are rebuilt each
// time, while the list, the load button and the note are kept and updated, which preserves the
// list widget itself.
void NotificationBody::render() {
  if (!m_controller) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  NotificationInboxController& controller = *m_controller;

  if (m_header) {
    // Hidden at once so the old and new header never show together, but deleted later, as one of
    // its own handlers may still be on the call stack.
    m_header->hide();
    m_header->deleteLater();
  }
  m_header = buildHeader();
  m_headerSlot->addWidget(m_header);

  if (m_state) {
    m_state->hide();
    m_state->deleteLater();
    m_state = nullptr;
  }
  // True only before the first answer, good or bad. A later filter change or retry leaves the
  // present rows or state view up until its result arrives.
  const bool firstLoad = controller.loading() && !controller.loaded();
  const bool hasItems = !controller.items().isEmpty();
  m_list->inboxModel()->setItems(controller.items());
  if (firstLoad) {
    m_state = new HalvixLoadingState(t.text(tx::commNotifTitle));
    m_state->setObjectName(QStringLiteral("inbox-loading"));
  } else if (!hasItems) {
    // With no rows, a failure takes the whole state slot. With rows it becomes the banner further
    // down, so a failed reload does not hide what can still be read.
    m_state = controller.failure() ? buildFailure() : buildEmpty();
  }
  m_list->setVisible(!firstLoad && hasItems);
  if (m_state) m_stateSlot->addWidget(m_state);

  const bool warn = controller.failure().has_value() && hasItems;
  if (m_banner) {
    m_banner->hide();
    m_banner->deleteLater();
    m_banner = nullptr;
  }
  if (warn) {
    m_banner = new HalvixBanner(t.text(tx::notifInboxUnreadableBody), HalvixTone::warning, std::nullopt);
    m_banner->setObjectName(QStringLiteral("inbox-warning"));
    m_banner->setIcon(NavGlyphs::icon(QStringLiteral("cloud_off"), 18, c.warning));
    // Inserted at the list's current index, which puts the banner directly above the rows and
    // below the header. The index is looked up each time because the tapped card shifts it.
    m_column->insertWidget(m_column->indexOf(m_list), m_banner);
  }

  m_loadMore->setLabel(t.text(tx::notifInboxLoadMore));
  m_loadMore->setIcon(NavGlyphs::icon(QStringLiteral("expand"), 16, c.text));
  m_loadMore->setLoading(controller.loadingMore());
  // Needs rows as well as a further page, so the button does not appear beneath an empty or
  // failure view.
  m_loadMore->setVisible(!firstLoad && hasItems && controller.hasMore());
  m_footnote->setText(t.text(tx::notifInboxRetentionNote));
  HalvixPaint::styleLabel(m_footnote, HalvixPaint::font(QStringLiteral("Inter"), 400, 11.5), c.textMuted);
  m_list->viewport()->update();
}

void NotificationBody::openSettings() {
  QPointer<NotificationInboxController> controller(m_controller);
  if (!controller) return;
  const QString title = AppLocalizations::of(this).text(tx::notifInboxSettingsTitle);
  // The lambda captures nothing and takes its values as parameters on purpose. Parameters are
  // copied into the coroutine's frame, whereas captures live in the temporary lambda object, which
  // is gone before the sheet closes.
  fireAndForget([](QPointer<NotificationBody> self, QPointer<NotificationInboxController> c, QString sheetTitle) -> QCoro::Task<> {
    if (!self || !c) co_return;
    // The builder holds the controller weakly, since a change of space can delete it while the
    // sheet is being opened or shown.
    HalvixBottomSheet::ContentBuilder build = [c](const HalvixOverlayPresenter::Close&) -> QWidget* {
      return new InboxSettingsSheet(c);
    };
    (void)co_await HalvixBottomSheet::show(self, std::move(build), sheetTitle, true);
  }(QPointer<NotificationBody>(this), controller, title), QStringLiteral("inbox.settings"));
}

// Takes the notification by value, so it stays valid across the await even if a reload replaces
// the list's rows meanwhile.
QCoro::Task<> NotificationBody::open(InboxNotification notification) {
  QPointer<NotificationBody> self(this);
  QPointer<NotificationInboxController> controller(m_controller);
  // Navigation waits for the read mark, but does not depend on its success: markRead() swallows a
  // refusal, and it returns at once for a notification already read.
  if (controller) co_await controller->markRead(notification);
  // The page may have been closed during the await, and `this` is used below to find the
  // navigator.
  if (!self) co_return;
  const std::optional<NotificationRoute> target = NotificationRouteResolver::resolve(notification.resolverData(), notification.type);
  // A notification that resolves to no route is only marked as read.
  if (!target) co_return;
  // The navigator found from this widget comes first; the app-wide one is the fallback, and
  // without either nothing opens.
  if (Navigator* nav = Navigator::of(this)) {
    nav->pushNamed(target->route, target->arguments);
  } else if (AppNavigator* key = AppNavigator::key()) {
    key->pushNamed(target->route, target->arguments);
  }
}
