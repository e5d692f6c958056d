/*
 * Builds the connections page from what its ConnectionsController holds and turns presses into
 * calls on that controller. The search field is made once, and everything below it is thrown away
 * and built afresh by render(), so no widget there is ever updated in place. The controller's
 * changed signal, the new-request notifier and a switch of tab queue such a rebuild. Longer work
 * runs as coroutines started through fireAndForget, whose results come back through the
 * controller's state and messages. Callbacks hold the controller or the page through a QPointer
 * where they may run after it is gone.
 */
#include "features/connections/presentation/screens/connections_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/message_format.h"
#include "core/runtime/async.h"
#include "core/services/connections/connection_status_text.h"
#include "core/services/realtime/unread_service.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/shared/widgets/lazy_rows.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/elided_label.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/connections/presentation/controller/connections_controller.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace {

// The step given to LazyRows for the cards of the three connection lists. The AI tab does not use
// it and builds its cards in one go.
constexpr qsizetype kConnectionRowsPerStep = 10;

// The letter shown in an avatar: "  ana " gives "A" and a blank name gives "U". A name that starts
// with a character outside the basic plane, such as an emoji, takes two UTF-16 units, because half
// of a surrogate pair cannot be drawn.
QString connInitial(const QString& name) {
  const QString n = name.trimmed();
  if (n.isEmpty()) return QStringLiteral("U");
  return n.left(n.size() > 1 && n.at(0).isHighSurrogate() ? 2 : 1).toUpper();
}

// Word wrap is on for these labels, so long translations grow downwards. Names and addresses on
// the list cards use ElidedLabel instead, which keeps them apart from this helper.
HalvixTextLabel* connLabel(const QString& text, int weight, int size, const QColor& colour, QWidget* parent) {
  auto* l = new HalvixTextLabel(text, parent);
  l->setWordWrap(true);
  HalvixPaint::styleLabel(l, HalvixPaint::font(QStringLiteral("Inter"), weight, size), colour);
  return l;
}

// An address or a number keeps its own direction inside a line written in the
// reader's: "sam@halvix.test · متصل" reads from the address on in Arabic too.
QString connIsolated(const QString& text) {
  // U+2068 opens an isolate that takes its direction from its first strong character, and U+2069
  // closes it. An empty text is returned as it is, so that it still tests as empty and does not
  // become two invisible marks.
  return text.isEmpty() ? text : QChar(0x2068) + text + QChar(0x2069);
}

// A card's lines stand at the reading start, next to the avatar, whatever
// script they are written in: a Latin name or address in a right-to-left
// page stays at the right.
void connAlignToStart(QLabel* label) {
  // The direction is read once, at the call, and a label inherits it from its parent. The label
  // must therefore already stand in its parent when this runs.
  const Qt::Alignment edge = label->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
  // Without AlignAbsolute Qt mirrors left and right in a right-to-left layout, and the AlignRight
  // chosen above would end up on the left.
  label->setAlignment(Qt::AlignAbsolute | edge | Qt::AlignVCenter);
}

HalvixButton* connButton(const QString& name, const QString& label, HalvixButtonVariant variant, bool enabled,
                         std::function<void()> press, QWidget* parent) {
  // A button that is not enabled is given an empty function in place of its handler, so the caller
  // can pass the same press function in both cases.
  auto* b = new HalvixButton(label, enabled ? std::move(press) : std::function<void()>(), variant,
                             HalvixButtonSize::sm, parent);
  b->setObjectName(name);
  return b;
}

// The buttons of one person's row say whom they act on.
void nameButtonsFor(QWidget* row, const QString& person) {
  const AppLocalizations& t = AppLocalizations::of(row);
  // Finds the buttons by searching the row, at any depth, so it has to run after they have all
  // been made in it. Each name joins the button's own label with the person, which tells apart the
  // many buttons that share one visible label.
  for (HalvixButton* b : row->findChildren<HalvixButton*>())
    b->setAccessibleName(t.text(tx::a11yControlFor, b->label(), person));
}

}  // namespace

// The controller is a child of the page and is made before the page's widgets. Qt deletes children
// in the order they were added, so during teardown it goes before the widgets whose callbacks
// refer to it.
ConnectionsScreen::ConnectionsScreen(QWidget* parent) : QWidget(parent), m_controller(new ConnectionsController(this)) {
  setObjectName(QStringLiteral("connections"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(10);
  const AppLocalizations& t = AppLocalizations::of(this);
  m_search = new HalvixSearchField(t.text(tx::commConnSearchHandleEmailPhone), body);
  m_search->setObjectName(QStringLiteral("connections-search"));
  // Becomes null when the controller is deleted, which is why the callbacks test it before each
  // use instead of holding the bare pointer.
  QPointer<ConnectionsController> controller(m_controller);
  m_search->setOnChanged([controller](const QString& text) {
    if (controller) controller->setQuery(text);
  });
  connect(m_search->editor(), &QLineEdit::returnPressed, this, [controller] {
    // Return obeys the same canSearch() condition that enables the search button in buildTop(), so
    // both ways of starting a search are open or closed together.
    if (controller && controller->canSearch()) fireAndForget(controller->doSearch(), QStringLiteral("connections.search"));
  });
  // render() replaces only what is inside this holder. The search field stays outside it, so a
  // rebuild in the middle of typing does not take away the text, the cursor or the focus.
  auto* dynamicHolder = new QWidget(body);
  m_dynamicLayout = new QVBoxLayout(dynamicHolder);
  m_dynamicLayout->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_search);
  column->addWidget(dynamicHolder, 1);

  DashboardScaffoldOptions options;
  options.titleText = tx::commConnTitle;
  options.currentRoute = QStringLiteral("/dashboard/connections");
  options.body = body;
  options.onRefresh = [controller] {
    if (controller) fireAndForget(controller->load(), QStringLiteral("connections.refresh"));
  };
  layout->addWidget(new DashboardScaffold(std::move(options)));

  // The loads start first: what they have at once (the kept copy of the
  // lists) is in the page's first build, which is not built again for it.
  connect(m_controller, &ConnectionsController::message, this, [](const QString& text) { MessageService::show(text); });
  // QCoro tasks run at once up to their first suspension, so whatever the loads set before that
  // point is already in the controller when render() is called below. The message connection is
  // made earlier, so a message sent in that first stretch is still shown.
  fireAndForget(m_controller->load(), QStringLiteral("connections.load"));
  fireAndForget(m_controller->loadAIConnections(), QStringLiteral("connections.ai_load"));
  // Made after the loads have started, and changed is connected later still: signals from the
  // first stretch of the loads queue nothing, since the render() at the end of the constructor
  // covers them.
  m_rebuild = new QueuedRebuild(this, [this] { render(); });
  connect(m_controller, &ConnectionsController::changed, this, [this] { m_rebuild->schedule(); });
  connect(&ConnectionNotificationService::hasNewConnectionEvent(), &ChangeNotifier::changed, this,
          [this] { m_rebuild->schedule(); });
  render();
}

void ConnectionsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QString::fromLatin1(routeName),
                              [](const RouteTarget&, Route&) -> QWidget* { return new ConnectionsScreen; });
}

// Choosing the current tab again does nothing: it neither rebuilds the page nor reports the
// requests as viewed a second time. The new content appears with the queued rebuild, not before
// this returns.
void ConnectionsScreen::setTab(const QString& tab) {
  if (tab == m_tab) return;
  m_tab = tab;
  if (tab == u"incoming") m_controller->requestsViewed();
  m_rebuild->schedule();
}

void ConnectionsScreen::render() {
  // The old tree is hidden at once, because a hidden widget takes no room in its layout, and is
  // deleted only when control is back in the event loop. Code still running in one of its widgets
  // thus does not lose the object under it.
  if (m_dynamic) {
    m_dynamic->hide();
    m_dynamic->deleteLater();
  }
  // Made in the page, so that what is put into it is styled once.
  auto* content = new QWidget(m_dynamicLayout->parentWidget());
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(buildTop(content));
  // buildSuggestions() returns null when there is nothing to suggest. Adding an empty widget
  // instead would leave a doubled gap in this spaced column.
  if (QWidget* s = buildSuggestions(content)) column->addWidget(s);
  const AppLocalizations& t = AppLocalizations::of(this);
  QString forMe = t.text(tx::commConnTabForMe);
  if (!m_controller->incoming().isEmpty())
    forMe += QStringLiteral(" (") + MessageFormat::formatInteger(t.localeName(), m_controller->incoming().size()) + u')';
  // The bullet follows the notifier alone and the count follows the list alone, so either can
  // appear without the other. With three incoming requests and the notifier set, the tab text is
  // followed by " (3) •", the number in the reader's locale.
  if (ConnectionNotificationService::hasNewConnectionEvent().value()) forMe += QStringLiteral(" \u2022");
  const HalvixSegmented::Options tabs{{QStringLiteral("connected"), t.text(tx::commConnTabConnected)},
                                      {QStringLiteral("outgoing"), t.text(tx::commConnTabRequested)},
                                      {QStringLiteral("incoming"), forMe},
                                      {QStringLiteral("ai"), t.text(tx::commConnTabAiNotifications)}};
  auto* bar = new HalvixSegmented(m_tab, tabs, [this](const QString& key) { setTab(key); }, content);
  bar->setObjectName(QStringLiteral("connections-tabs"));
  column->addWidget(HalvixSegmented::scrollable(bar));
  column->addWidget(buildTabContent(content), 1);
  // Kept so that the next render() knows which tree to remove.
  m_dynamic = content;
  m_dynamicLayout->addWidget(content);
}

QWidget* ConnectionsScreen::buildTop(QWidget* parent) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* panel = new HvSurface(nullptr, parent);
  panel->setObjectName(QStringLiteral("connections-top"));
  auto* inner = new QWidget(panel);
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(12, 10, 12, 10);
  auto* row = new QHBoxLayout;
  QPointer<ConnectionsController> controller(m_controller);
  // The switch needs a signed-in user to save for, and it stays disabled while an earlier change
  // is still being saved, so two saves cannot overlap from here.
  const bool switchOn = m_controller->userId() && !m_controller->userId()->isEmpty() && !m_controller->savingAllowSearch();
  // The position comes from the controller on every build, so after a rebuild the switch shows
  // what the controller holds and not where the user last left it.
  auto* allow = new HalvixSwitch(m_controller->allowSearch(), [controller](bool value) {
    if (controller) fireAndForget(controller->toggleAllowSearch(value), QStringLiteral("connections.allow_search"));
  }, std::nullopt, inner);
  allow->setObjectName(QStringLiteral("connections-allow-search"));
  allow->setAccessibleName(t.text(tx::commConnAllowOthersFind));
  allow->setEnabled(switchOn);
  row->addWidget(allow);
  row->addWidget(connLabel(t.text(tx::commConnAllowOthersFind), 500, 14, c.text, inner), 1);
  col->addLayout(row);
  auto* search = connButton(QStringLiteral("connections-search-button"),
                            m_controller->searching() ? t.text(tx::commConnSearching) : t.text(tx::commConnSearch),
                            HalvixButtonVariant::primary, m_controller->canSearch(), [controller] {
                              if (controller) fireAndForget(controller->doSearch(), QStringLiteral("connections.search"));
                            }, inner);
  col->addWidget(search, 0, Qt::AlignRight);
  // Three states: a spinner while searching, the results or a "none found" line after a search,
  // and nothing at all before the first one.
  if (m_controller->searching()) {
    col->addWidget(new HalvixSpinner(20, inner), 0, Qt::AlignHCenter);
  } else if (m_controller->searched()) {
    if (m_controller->results().isEmpty()) {
      auto* none = connLabel(t.text(tx::commConnNoUsersFound), 400, 13, c.textMuted, inner);
      none->setObjectName(QStringLiteral("connections-no-results"));
      col->addWidget(none);
    }
    const bool busy = m_controller->busy();
    int index = 0;
    for (const ConnectionSearchResult& r : m_controller->results()) {
      auto* tile = new QWidget(inner);
      tile->setObjectName(QStringLiteral("connection-result-%1").arg(index++));
      auto* line = new QHBoxLayout(tile);
      line->setContentsMargins(0, 4, 0, 4);
      line->addWidget(new HalvixAvatar(connInitial(r.displayName()), QImage(), 36, tile));
      auto* texts = new QVBoxLayout;
      texts->addWidget(connLabel(r.displayName(), 600, 14, c.text, tile));
      QStringList bits;
      if (r.email && !r.email->isEmpty()) bits << connIsolated(*r.email);
      // Only the phone number has its digits put in the locale's form. It is isolated after that,
      // so the marks enclose the text as it is displayed.
      if (r.phone && !r.phone->isEmpty()) bits << connIsolated(MessageFormat::localDigits(t.localeName(), *r.phone));
      if (const QString said = ConnectionStatusText::describe(t, r.status.value_or(QString())); !said.isEmpty())
        bits << QStringLiteral("\u2022 ") + said;
      texts->addWidget(connLabel(bits.join(u' '), 400, 12, c.textMuted, tile));
      line->addLayout(texts, 1);
      const QString status = r.status.value_or(QString());
      const QString id = r.connectionId.value_or(QString());
      // The comparison is exact, case included. A missing status or any other word counts as no
      // connection yet, and leads to the Connect button.
      const bool known = status == u"Connected" || status == u"Incoming" || status == u"Outgoing";
      // Accepting and removing both work on a connection id. An "Incoming" result with id "c7"
      // gets Accept and Decline, the same result with an empty id gets no button, and a result
      // with no status gets Connect.
      if (known && !id.isEmpty()) {
        if (status == u"Connected")
          line->addWidget(connButton("connection-remove-" + id, t.text(tx::commConnRemove), HalvixButtonVariant::danger, !busy,
                                     [controller, id] { if (controller) fireAndForget(controller->removeConnection(id), QStringLiteral("connections.remove")); }, tile));
        if (status == u"Incoming") {
          line->addWidget(connButton("connection-accept-" + id, t.text(tx::commConnAccept), HalvixButtonVariant::primary, !busy,
                                     [controller, id] { if (controller) fireAndForget(controller->acceptConnection(id), QStringLiteral("connections.accept")); }, tile));
          // Declining a request, cancelling one and removing a connection are the same call,
          // removeConnection(); only the label and the object name differ.
          line->addWidget(connButton("connection-decline-" + id, t.text(tx::commConnDecline), HalvixButtonVariant::danger, !busy,
                                     [controller, id] { if (controller) fireAndForget(controller->removeConnection(id), QStringLiteral("connections.remove")); }, tile));
        }
        if (status == u"Outgoing")
          line->addWidget(connButton("connection-cancel-" + id, t.text(tx::commonCancel), HalvixButtonVariant::danger, !busy,
                                     [controller, id] { if (controller) fireAndForget(controller->removeConnection(id), QStringLiteral("connections.remove")); }, tile));
      } else if (!known) {
        // A request is addressed by e-mail, so a result without one still shows the button, but
        // disabled.
        const QString email = r.email.value_or(QString());
        line->addWidget(connButton(QStringLiteral("connection-connect"), t.text(tx::commConnConnect), HalvixButtonVariant::ghost,
                                   !busy && !email.isEmpty(),
                                   [controller, email] { if (controller) fireAndForget(controller->sendRequest(email), QStringLiteral("connections.request")); }, tile));
      }
      nameButtonsFor(tile, r.displayName());
      col->addWidget(tile);
    }
  }
  panel->setChild(inner);
  return panel;
}

QWidget* ConnectionsScreen::buildSuggestions(QWidget* parent) {
  if (m_controller->otherAccounts().isEmpty()) return nullptr;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* box = new QWidget(parent);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  QPointer<ConnectionsController> controller(m_controller);
  const bool busy = m_controller->busy();
  // The handlers below copy the account, because this reference points into the controller's list,
  // which may have changed by the time a button is pressed.
  for (const SavedAccount& a : m_controller->otherAccounts()) {
    auto* card = new HvSurface(nullptr, box);
    card->setObjectName("suggestion-" + a.userId);
    auto* inner = new QWidget(card);
    auto* line = new QHBoxLayout(inner);
    line->setContentsMargins(12, 8, 12, 8);
    auto* texts = new QVBoxLayout;
    texts->addWidget(connLabel(t.text(tx::commConnYourOtherAccount), 700, 14, c.text, inner));
    texts->addWidget(connLabel(t.text(tx::commConnConnectToShare, a.label()), 400, 12, c.textMuted, inner));
    line->addLayout(texts, 1);
    line->addWidget(connButton("suggestion-dismiss-" + a.userId, t.text(tx::commConnNotNow), HalvixButtonVariant::ghost, !busy,
                               [controller, a] { if (controller) controller->dismissSuggestion(a); }, inner));
    line->addWidget(connButton("suggestion-connect-" + a.userId, t.text(tx::commConnConnect), HalvixButtonVariant::primary, !busy,
                               [controller, a] { if (controller) fireAndForget(controller->connectToOtherAccount(a), QStringLiteral("connections.other_account")); }, inner));
    card->setChild(inner);
    col->addWidget(card);
  }
  return box;
}

// Made inside `parent`, as every part of the page is: a tree put into a
// shown page is styled again from its root down.
QWidget* ConnectionsScreen::buildTabContent(QWidget* parent) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // Decided first because this tab has a loading flag of its own: a slow or failed load of the
  // connection lists must not hide it.
  if (m_tab == u"ai") return buildAiTab(parent);
  // The spinner is only for a first load with nothing kept. When cached lists exist they stay on
  // the page while fresh ones are fetched.
  if (m_controller->loading() && !m_controller->hasCachedConnections()) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("connections-loading"));
    auto* l = new QVBoxLayout(holder);
    l->addWidget(new HalvixSpinner(28, holder), 0, Qt::AlignCenter);
    return holder;
  }
  QPointer<ConnectionsController> controller(m_controller);
  // An error takes the place of the list, even when cached connections are there to show.
  if (m_controller->error()) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("connections-error"));
    auto* l = new QVBoxLayout(holder);
    // One part of the free height goes above and two below, so the text stands above the middle:
    // of 300 free pixels, 100 lie over it and 200 under the button.
    l->addStretch(1);
    auto* text = connLabel(*m_controller->error(), 500, 14, c.alert, holder);
    text->setAlignment(Qt::AlignCenter);
    l->addWidget(text);
    l->addWidget(connButton(QStringLiteral("connections-retry"), t.text(tx::commConnRetry), HalvixButtonVariant::primary, true,
                            [controller] { if (controller) fireAndForget(controller->load(), QStringLiteral("connections.retry")); }, holder),
                 0, Qt::AlignHCenter);
    l->addStretch(2);
    return holder;
  }
  // Any tab key other than "outgoing" and "incoming" falls through to the connected list.
  const QList<ConnectionListItem>& list = m_tab == u"outgoing"   ? m_controller->outgoing()
                                          : m_tab == u"incoming" ? m_controller->incoming()
                                                                 : m_controller->connected();
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("connections-list-") + m_tab);
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  if (list.isEmpty()) {
    auto* none = connLabel(t.text(tx::commConnNoItems), 400, 14, c.textMuted, content);
    none->setObjectName(QStringLiteral("connections-empty"));
    none->setAlignment(Qt::AlignCenter);
    col->addWidget(none);
  }
  const bool busy = m_controller->busy();
  // Cards are also made later, while scrolling, when m_tab may already name another tab whose
  // rebuild is still queued. The copy keeps the buttons in step with the list the cards come from.
  const QString tab = m_tab;
  QPointer<ConnectionsScreen> self(this);
  // Holds its values by copy because it outlives this method. The busy flag is therefore the one
  // from the time of the build, for cards made later too.
  auto makeCard = [self, controller, busy, tab, c, content](const ConnectionListItem& item) -> QWidget* {
    const AppLocalizations& t = AppLocalizations::of(self);
    const ConnectionUser& u = item.user;
    const QString id = item.connectionId;
    auto* card = new HvSurface(nullptr, content);
    card->setObjectName("connection-card-" + id);
    auto* inner = new QWidget(card);
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(12, 10, 12, 10);
    auto* head = new QHBoxLayout;
    head->addWidget(new HalvixAvatar(connInitial(u.displayName()), QImage(), 36, inner));
    auto* texts = new QVBoxLayout;
    auto* name = new ElidedLabel(u.displayName(), inner);
    HalvixPaint::styleLabel(name, HalvixPaint::font(QStringLiteral("Inter"), 700, 14), c.text);
    connAlignToStart(name);
    texts->addWidget(name);
    // A listed connection without a state is what its list holds: one that
    // holds, a request sent or a request received.
    const QString listState = tab == u"connected" ? QStringLiteral("connected")
                              : tab == u"outgoing" ? QStringLiteral("outgoing")
                                                   : QStringLiteral("incoming");
    const QString status = ConnectionStatusText::describe(t, item.status.isEmpty() ? listState : item.status);
    const QString email = u.email.value_or(QString());
    // Joining only the parts that exist avoids a stray separator: with no e-mail the line is just
    // the status.
    QStringList line;
    if (!email.isEmpty()) line << connIsolated(email);
    if (!status.isEmpty()) line << status;
    auto* sub = new ElidedLabel(line.join(QStringLiteral(" \u00b7 ")), inner);
    HalvixPaint::styleLabel(sub, HalvixPaint::font(QStringLiteral("Inter"), 400, 12), c.textMuted);
    connAlignToStart(sub);
    texts->addWidget(sub);
    head->addLayout(texts, 1);
    v->addLayout(head);
    auto* buttons = new QHBoxLayout;
    // Shared by all three tabs: it ends a connection, withdraws a sent request or declines a
    // received one, depending on what the id stands for.
    auto remove = [controller, id] { if (controller) fireAndForget(controller->removeConnection(id), QStringLiteral("connections.remove")); };
    if (tab == u"connected") {
      // A copy, since the button lives on after the item passed to this call may be gone.
      const ConnectionUser user = u;
      buttons->addWidget(connButton("connection-share-" + id, t.text(tx::commConnShare), HalvixButtonVariant::primary, !busy,
                                    [self, user] { if (self) self->showShareCamerasDialog(user); }, inner), 1);
      buttons->addWidget(connButton("connection-remove-" + id, t.text(tx::commConnRemove), HalvixButtonVariant::danger, !busy, remove, inner), 1);
    } else if (tab == u"outgoing") {
      buttons->addWidget(connButton("connection-remove-" + id, t.text(tx::commConnRemove), HalvixButtonVariant::danger, !busy, remove, inner), 1);
    } else {
      buttons->addWidget(connButton("connection-accept-" + id, t.text(tx::commConnAccept), HalvixButtonVariant::primary, !busy,
                                    [controller, id] { if (controller) fireAndForget(controller->acceptConnection(id), QStringLiteral("connections.accept")); }, inner), 1);
      buttons->addWidget(connButton("connection-decline-" + id, t.text(tx::commConnDecline), HalvixButtonVariant::danger, !busy, remove, inner), 1);
    }
    v->addLayout(buttons);
    nameButtonsFor(inner, u.displayName());
    card->setChild(inner);
    return card;
  };
  // Cards are made about a screenful at a time as the list nears its end,
  // so a long cached list shows at once.
  auto* rows = new QVBoxLayout;
  // The cards get a layout of their own above the stretch. Cards added later then still land over
  // the stretch, which keeps a short list at the top.
  col->addLayout(rows);
  col->addStretch(1);
  QScrollArea* scroll = clearScrollArea(content, parent);
  // Takes its own copy of the list, so the row count and the indices stay in agreement if the
  // controller replaces its list while this page part is still shown. The copy is cheap, as QList
  // shares its data until one side changes.
  new LazyRows(scroll, list.size(), [rows, items = list, makeCard](qsizetype i) {
    QWidget* card = makeCard(items[i]);
    rows->addWidget(card);
    return card;
  }, kConnectionRowsPerStep);
  return scroll;
}

QWidget* ConnectionsScreen::buildAiTab(QWidget* parent) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  if (m_controller->aiLoading()) {
    auto* holder = new QWidget(parent);
    auto* l = new QVBoxLayout(holder);
    l->addWidget(new HalvixSpinner(28, holder), 0, Qt::AlignCenter);
    return holder;
  }
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("connections-ai"));
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  // Counts cameras that have at least one recipient. Entries with an empty list are skipped, so
  // the empty text can appear even when the map has keys.
  int cards = 0;
  // A recipient as the user knows them: themselves, a connection by name, or
  // someone the lists do not hold; never the account's id.
  const auto recipientName = [&](const UserNotificationConfig& recipient) {
    const QString& id = recipient.userId();
    if (m_controller->userId() && *m_controller->userId() == id) return t.text(tx::msgSenderYou);
    // A name equal to the id is treated as no name. For id "u7" with the name "u7", the lists are
    // searched next: a connection "u7" called "Sam" gives "Sam", and with no such entry the result
    // is the unknown-person text.
    if (!recipient.userName().trimmed().isEmpty() && recipient.userName() != id) return recipient.userName().trimmed();
    for (const QList<ConnectionListItem>* list : {&m_controller->connected(), &m_controller->outgoing(), &m_controller->incoming()})
      for (const ConnectionListItem& item : *list)
        if (item.user.userId == id && item.user.displayName() != id) return item.user.displayName();
    return t.text(tx::msgUnknownPerson);
  };
  const auto& byCamera = m_controller->notificationUsers();
  for (auto it = byCamera.begin(); it != byCamera.end(); ++it) {
    // One row per recipient: a later entry of the same user replaces the earlier one in place.
    QList<UserNotificationConfig> people;
    for (const UserNotificationConfig& u : it.value()) {
      bool replaced = false;
      for (UserNotificationConfig& held : people)
        if (held.userId() == u.userId()) {
          // The whole entry is replaced, not merged. Entries for A with e-mail, B, and A with SMS
          // become A with SMS only, followed by B.
          held = u;
          replaced = true;
        }
      if (!replaced) people.append(u);
    }
    if (people.isEmpty()) continue;
    ++cards;
    CameraItem camera;
    camera.id = it.key();
    camera.name = t.text(tx::commConnUnknownCamera);
    camera.type = QStringLiteral("ip");
    for (const CameraItem& cam : m_controller->cameras())
      if (cam.id == it.key()) {
        camera = cam;
        break;
      }
    auto* card = new HvSurface(nullptr, content);
    card->setObjectName(QStringLiteral("ai-card-") + it.key());
    auto* inner = new QWidget(card);
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(12, 10, 12, 10);
    auto* title = connLabel(camera.name, 700, 14, c.text, inner);
    title->setObjectName(QStringLiteral("ai-camera-name"));
    v->addWidget(title);
    // Taken after the repeated entries are folded together, so the number matches the rows below
    // it.
    v->addWidget(connLabel(t.text(tx::commConnPeopleConfigured, static_cast<int>(people.size())), 400, 12, c.textMuted, inner));
    for (const UserNotificationConfig& u : people) {
      auto* row = new QHBoxLayout;
      row->addWidget(connLabel(recipientName(u), 500, 13, c.text, inner), 1);
      // Only channels that are switched on get a chip; a recipient with none is shown by name
      // alone.
      if (u.email()) row->addWidget(new HalvixChip(t.text(tx::commAuthEmail), HalvixTone::info, false, {}, inner));
      if (u.sms()) row->addWidget(new HalvixChip(t.text(tx::commConnBadgeSms), HalvixTone::success, false, {}, inner));
      if (u.push()) row->addWidget(new HalvixChip(t.text(tx::commConnBadgePush), HalvixTone::warning, false, {}, inner));
      v->addLayout(row);
    }
    card->setChild(inner);
    col->addWidget(card);
  }
  if (cards == 0) {
    auto* none = connLabel(t.text(tx::commConnNoAiNotifications), 400, 14, c.textMuted, content);
    none->setObjectName(QStringLiteral("connections-ai-empty"));
    none->setAlignment(Qt::AlignCenter);
    col->addWidget(none);
  }
  col->addStretch(1);
  return clearScrollArea(content, parent);
}

// Fills the sharing dialog from the draft and writes each tick straight back into it. Every check
// box holds a share of the draft, which therefore lives as long as the boxes do. The context
// widget serves only for language and colours.
QWidget* ConnectionsScreen::cameraShareContent(std::shared_ptr<CameraShareDraft> draft, const QList<CameraItem>& cameras,
                                               const QWidget* context) {
  const AppLocalizations& t = AppLocalizations::of(context);
  const HalvixColors c = hv(context);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("camera-share-dialog"));
  auto* col = new QVBoxLayout(content);
  for (int i = 0; i < draft->selection.size(); ++i) {
    const QString id = draft->selection[i].first;
    // The id stands in for the name, and the kind stays empty, when the draft names a camera that
    // is not in the list.
    QString name = id, kind;
    for (const CameraItem& cam : cameras)
      if (cam.id == id) {
        name = cam.name;
        kind = cam.type == u"local" ? t.text(tx::commConnLocalCamera) : cam.type;
      }
    auto* row = new QHBoxLayout;
    // The handler finds its entry by position, so the selection must not be reordered or shortened
    // while the dialog is open.
    auto* tick = new HalvixCheckbox(draft->selection[i].second, [draft, i](bool on) { draft->selection[i].second = on; },
                                    name, content);
    tick->setObjectName(QStringLiteral("camera-share-") + id);
    row->addWidget(tick);
    auto* texts = new QVBoxLayout;
    texts->addWidget(connLabel(kind, 400, 12, c.textMuted, content));
    row->addLayout(texts, 1);
    col->addLayout(row);
  }
  return content;
}

void ConnectionsScreen::showShareCamerasDialog(const ConnectionUser& user) {
  QPointer<ConnectionsScreen> self(this);
  QPointer<ConnectionsController> controller(m_controller);
  // The lambda captures nothing and takes its values as parameters. Parameters are copied into the
  // coroutine's frame, whereas captures would live in the temporary lambda object, which is gone
  // once the coroutine first suspends and this statement ends.
  fireAndForget([](QPointer<ConnectionsScreen> page, QPointer<ConnectionsController> state,
                   ConnectionUser person) -> QCoro::Task<> {
    std::optional<CameraShareDraft> draft = co_await state->prepareCameraShare(person);
    // The page may have been closed during the wait, so both pointers are tested again before use.
    // Without a draft no dialog opens.
    if (!page || !state || !draft) co_return;
    const AppLocalizations& t = AppLocalizations::of(page);
    // Shared between the check boxes and this coroutine: what the user ticks is read from here
    // once the dialog has closed.
    auto shared = std::make_shared<CameraShareDraft>(*draft);
    QWidget* content = ConnectionsScreen::cameraShareContent(shared, state->cameras(), page);
    const QString title = t.text(tx::commConnShareCamerasWith, person.displayName());
    const QString saveLabel = t.text(tx::commonSave);
    const std::optional<bool> save = co_await HalvixDialog::show<bool>(page, title, content, saveLabel);
    // A dialog closed without an answer and one answered with false both end here, and the ticks
    // are dropped with the draft. The page is not tested, because only the controller is needed
    // from now on.
    if (!save || !*save || !state) co_return;
    co_await state->saveCameraShare(*shared);
  }(self, controller, user), QStringLiteral("connections.share_cameras"));
}
