/*
 * Builds the groups page and redraws it from its controller; no group data is kept here. The
 * constructor lays out the fixed frame once, hands the controller the port for making a group and
 * turns its openRequested signal into a route push. From then on the controller's changes, the
 * mention counts and theme changes lead to render, which drops the tiles and makes new ones. Both
 * ways off the page go through one helper that pushes a named screen and waits for its result.
 * Loading starts last, when the ports and signals are connected.
 */
#include "features/messages/presentation/screens/groups_list_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_tokens.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/utils/name_initial.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/messages/data/group_mention_badges.h"
#include "features/messages/presentation/screens/groups_list_controller.h"
#include "l10n/keys/msg.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Takes its arguments by value because the coroutine frame must own them while it is suspended;
// references could outlive what they point to. With the widget gone or no navigator found, the
// result is an invalid QVariant.
QCoro::Task<QVariant> pushGroupsPage(QPointer<QWidget> from, QString screen, QString name, QVariant input) {
  Navigator* nav = from ? Navigator::of(from) : nullptr;
  if (!nav) co_return QVariant();
  const QPointer<Navigator> guard(nav);
  RouteTarget target;
  target.screen = screen;
  target.settings = RouteSettings{name, QVariant()};
  // An invalid input leaves target.input at its default, which is how the create page is opened.
  if (input.isValid()) target.input = input;
  std::unique_ptr<Route> route = AppRoutes::build(target);
  const QVariant result = co_await guard->pushRoute(std::move(route));
  co_return result;
}

}  // namespace

void GroupsListScreen::registerRoute() {
  // The builder ignores the target and the route, so the page takes no input and, by the default
  // startNow, begins loading as soon as it is built.
  AppRoutes::setScreenBuilder(QStringLiteral("GroupsListScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new GroupsListScreen(); });
}

// With startNow false the page is built and connected, but nothing is loaded until start is called
// on controller().
GroupsListScreen::GroupsListScreen(QWidget* parent, bool startNow) : QWidget(parent) {
  setObjectName(QStringLiteral("groups-list-screen"));
  m_controller = new GroupsListController(this);
  const QPointer<QWidget> self(this);
  GroupsListController::Ports ports;
  // The page may be gone before the pushed screen returns, hence the QPointer. After the wait the
  // code uses only locals, so the lambda's capture need not live that long.
  ports.createGroup = [self]() -> QCoro::Task<std::optional<GroupChat>> {
    const QString screen = QStringLiteral("CreateGroupScreen");
    const QString name = QStringLiteral("/dashboard/messages/groups/create");
    const QVariant none;
    const QVariant made = co_await pushGroupsPage(self, screen, name, none);
    const QJsonObject map = made.toJsonObject();
    // An invalid variant converts to an empty object, so a missing navigator and a screen that
    // gave no group both end as nullopt.
    if (map.isEmpty()) co_return std::nullopt;
    co_return GroupChat::fromMap(map);
  };
  m_controller->setPorts(std::move(ports));
  connect(m_controller, &GroupsListController::openRequested, this, [self](const GroupChat& group) {
    const QString screen = QStringLiteral("GroupChatScreen");
    const QString name = QStringLiteral("/dashboard/messages/group");
    const QVariant input = QVariantMap{{QStringLiteral("group"), group.toMap().toVariantMap()}};
    // This lambda captures nothing and receives everything as parameters. The lambda object dies
    // at the end of the statement while its coroutine may still be suspended; captures would die
    // with it, but parameters live in the coroutine frame.
    fireAndForget([](QPointer<QWidget> from, QString s, QString n, QVariant i) -> QCoro::Task<> {
      (void)co_await pushGroupsPage(from, s, n, i);
    }(self, screen, name, input), QStringLiteral("groups_list.open"));
  });

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 8, 0, 8);
  m_loading = new QLabel(QStringLiteral("…"), body);
  m_loading->setAlignment(Qt::AlignCenter);
  column->addWidget(m_loading);
  m_empty = new QLabel(body);
  m_empty->setObjectName(QStringLiteral("groups-empty"));
  m_empty->setAlignment(Qt::AlignCenter);
  m_empty->setTextFormat(Qt::PlainText);
  column->addWidget(m_empty);
  m_listHost = new QWidget(body);
  m_list = new QVBoxLayout(m_listHost);
  m_list->setContentsMargins(0, 0, 0, 0);
  m_list->setSpacing(0);
  column->addWidget(m_listHost);
  // The stretch takes the spare height, so a short list stays at the top.
  column->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // setWidget makes the scroll area the owner of body, which was created without a parent.
  scroll->setWidget(body);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));

  auto* fab = new QPushButton(this);
  fab->setObjectName(QStringLiteral("groups-create-fab"));
  fab->setCursor(Qt::PointingHandCursor);
  fab->setText(QStringLiteral("+ ") + AppLocalizations::of(this).text(tx::msgCreateGroupTitle));
  // The controller and the scaffold are both children of the page, so a callback could still exist
  // once the controller is deleted; the QPointer is then null and the callback does nothing.
  const QPointer<GroupsListController> ctl(m_controller);
  connect(fab, &QPushButton::clicked, this, [ctl] {
    if (ctl) fireAndForget(ctl->create(), QStringLiteral("groups_list.create"));
  });

  DashboardScaffoldOptions options;
  options.titleText = tx::msgGroupsTitle;
  options.currentRoute = QStringLiteral("/dashboard/messages/groups");
  options.body = scroll;
  options.floatingActionButton = fab;
  options.hideDrawer = true;
  options.hideBottomNav = true;
  options.onRefresh = [ctl] {
    if (ctl) fireAndForget(ctl->load(), QStringLiteral("groups_list.pull"));
  };
  auto* frame = new DashboardScaffold(std::move(options), this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);

  connect(m_controller, &GroupsListController::changed, this, &GroupsListScreen::render);
  connect(&GroupMentionBadges::instance().counts(), &ChangeNotifier::changed, this, &GroupsListScreen::render);
  HalvixContext::onThemeChanged(this, [this] {
    const HalvixColors c = hv(this);
    // findChild searches the whole subtree, so the button is found by name even after the scaffold
    // has given it another parent inside the page.
    if (auto* f = findChild<QPushButton*>(QStringLiteral("groups-create-fab")))
      f->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 20px; padding: 10px 18px; font-weight: 600; }")
                           .arg(c.primary.name(), c.onPrimary.name()));
    render();
  });
  // Must stay last: a changed signal during start runs render, which uses the labels and the list
  // layout created above.
  if (startNow) m_controller->start();
}

// The controller is a child object, deleted only after this body by the base class, so the pointer
// is still valid here.
GroupsListScreen::~GroupsListScreen() { m_controller->close(); }

// Rebuilds the whole list on each call. While loading, the old tiles are removed and only the "…"
// label shows; the empty text appears only once loading has ended with no groups.
void GroupsListScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const bool loading = m_controller->isLoading();
  m_loading->setVisible(loading);
  m_empty->setVisible(!loading && m_controller->groups().isEmpty());
  m_empty->setText(t.text(tx::msgGroupsEmpty));
  HalvixPaint::styleLabel(m_empty, HalvixPaint::font(QStringLiteral("Inter"), 400, 14), c.textMuted);
  // takeAt hands over the layout item but not its widget, so both are disposed of here. The tile
  // goes by deleteLater because opening a group clears its badge, which can lead back here while
  // that tile's clicked signal is still running.
  while (QLayoutItem* item = m_list->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  if (loading) return;
  const QPointer<GroupsListController> ctl(m_controller);
  for (const GroupChat& g : m_controller->groups()) {
    auto* tile = new QPushButton(m_listHost);
    tile->setObjectName(QStringLiteral("group-tile-") + g.id);
    tile->setFlat(true);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setFixedHeight(68);
    tile->setStyleSheet(QStringLiteral("QPushButton { border: none; border-bottom: 1px solid %1; text-align: left; }")
                            .arg(c.border.name()));
    auto* line = new QHBoxLayout(tile);
    line->setContentsMargins(16, 8, 16, 8);
    auto* avatar = new QLabel(tile);
    avatar->setFixedSize(40, 40);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setText(nameInitial(g.name, QStringLiteral("G")));
    avatar->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 20px; font-weight: 700; }")
                              .arg(c.primarySoft.name(), c.primary.name()));
    line->addWidget(avatar);
    auto* texts = new QVBoxLayout;
    auto* name = new QLabel(g.name, tile);
    // Plain text keeps markup in a group's name from being rendered.
    name->setTextFormat(Qt::PlainText);
    HalvixPaint::styleLabel(name, HalvixPaint::font(QStringLiteral("Inter"), 600, 15), c.text);
    auto* count = new QLabel(t.text(tx::msgGroupMembersCount, int(g.members.size())), tile);
    HalvixPaint::styleLabel(count, HalvixPaint::font(QStringLiteral("Inter"), 400, 12), c.textMuted);
    texts->addWidget(name, 0, Qt::AlignLeading);
    texts->addWidget(count, 0, Qt::AlignLeading);
    line->addLayout(texts, 1);
    // A count of 3 shows as "@3"; zero gives no badge at all.
    if (const int mentions = GroupsListController::mentionCount(g.id); mentions > 0) {
      auto* badge = new QLabel(QStringLiteral("@%1").arg(mentions), tile);
      badge->setObjectName(QStringLiteral("group-mention-badge"));
      badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px; padding: 2px 8px; font-weight: 700; }")
                               .arg(c.primary.name(), c.onPrimary.name()));
      line->addWidget(badge);
    }
    auto* chevron = new QLabel(QStringLiteral("›"), tile);
    HalvixPaint::styleLabel(chevron, HalvixPaint::font(QStringLiteral("Inter"), 400, 20), c.textMuted);
    line->addWidget(chevron);
    // The tile keeps its own copy, since a reload may replace the controller's list and leave a
    // reference to g dangling.
    const GroupChat copy = g;
    connect(tile, &QPushButton::clicked, this, [ctl, copy] {
      if (ctl) ctl->open(copy);
    });
    m_list->addWidget(tile);
  }
}
