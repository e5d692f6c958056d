/*
 * Builds the group page's widgets once in the constructor and fills them with text, colours and
 * member rows in render(), which reads everything from the controller. Clicks start controller
 * coroutines through fireAndForget; their changed() signal leads back to render(), and finished()
 * leads to finish(), which pops the route with the result. Both ways back, the scaffold's button
 * and the route's will-pop hook, go through the controller's back(), so the page hands over its
 * group whichever is used. m_finished links the two: it stops a second pop and lets the hook agree
 * once the page is done.
 */
#include "features/messages/presentation/screens/group_info_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_tokens.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/utils/name_initial.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/messages/presentation/screens/group_info_controller.h"
#include "l10n/keys/msg.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The name is put into the asset path, so "call" loads assets/icons/call.svg. The colour is part
// of the request, which is why render() asks for the icons again after a theme change.
QIcon groupInfoIcon(const QString& name, int size, const QColor& color) {
  return QIcon(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/%1.svg").arg(name), size, color, 2.0));
}

// The key becomes the object name, by which the button can be found. Text and icon are left out
// here because render() sets them from the current language and theme.
QToolButton* groupInfoButton(const QString& key, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(key);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  return b;
}

QLabel* groupInfoLabel(const QString& key, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName(key);
  // Group and member names end up in these labels; with plain text a name such as "<b>x</b>" is
  // shown as typed, where the default format would read it as markup.
  l->setTextFormat(Qt::PlainText);
  return l;
}

}  // namespace

void GroupInfoScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("GroupInfoScreen"), [](const RouteTarget& target, Route& route) -> QWidget* {
    // The target's own input wins; the route settings' arguments are used only when there is none.
    const QVariant arg = target.input ? *target.input : target.settings.arguments;
    // The group may arrive as a QJsonObject or as a QVariantMap. toJsonObject() gives an empty
    // object for a variant it cannot convert, and the map is tried then; if both are empty the
    // group is built from an empty object.
    auto* page = new GroupInfoScreen(GroupChat::fromMap(arg.toJsonObject().isEmpty()
                                                            ? QJsonObject::fromVariantMap(arg.toMap())
                                                            : arg.toJsonObject()));
    // The hook is held by the route, so it watches the page through a QPointer and lets the pop go
    // ahead once the page is gone.
    const QPointer<GroupInfoScreen> guard(page);
    page->m_guarded = true;
    // Back never closes the page directly: it ends with the current group.
    route.setWillPop([guard]() -> QCoro::Task<bool> {
      if (!guard || guard->m_finished) co_return true;
      // back() emits finished(), which runs finish() at once; that pops the route with the group
      // as result. The hook then answers false, so the request that came in does not pop on its
      // own without a result.
      guard->m_controller->back();
      co_return false;
    });
    return page;
  });
}

GroupInfoScreen::GroupInfoScreen(GroupChat group, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("group-info-screen"));
  // A child of the page, so it is deleted with it; the click handlers still hold it by QPointer
  // and test it before use.
  m_controller = new GroupInfoController(std::move(group), this);
  // Gives the controller's dialogs this page as their context widget.
  m_controller->setContext(this);
  const QPointer<GroupInfoController> ctl(m_controller);

  m_rename = new QToolButton(this);
  m_rename->setObjectName(QStringLiteral("group-rename"));
  m_rename->setAutoRaise(true);
  connect(m_rename, &QToolButton::clicked, this, [ctl] {
    if (ctl) fireAndForget(ctl->rename(), QStringLiteral("group_info.rename"));
  });

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(10);
  m_avatar = groupInfoLabel(QStringLiteral("group-info-avatar"), body);
  m_avatar->setFixedSize(88, 88);
  m_avatar->setAlignment(Qt::AlignCenter);
  column->addWidget(m_avatar, 0, Qt::AlignHCenter);
  m_name = groupInfoLabel(QStringLiteral("group-info-name"), body);
  m_name->setAlignment(Qt::AlignCenter);
  column->addWidget(m_name);
  m_count = groupInfoLabel(QStringLiteral("group-info-count"), body);
  m_count->setAlignment(Qt::AlignCenter);
  column->addWidget(m_count);
  auto* calls = new QHBoxLayout;
  calls->addStretch(1);
  m_callAudio = groupInfoButton(QStringLiteral("group-call-audio"), body);
  m_callVideo = groupInfoButton(QStringLiteral("group-call-video"), body);
  connect(m_callAudio, &QToolButton::clicked, this, [ctl] {
    if (ctl) fireAndForget(ctl->startGroupCall(false), QStringLiteral("group_info.call"));
  });
  connect(m_callVideo, &QToolButton::clicked, this, [ctl] {
    if (ctl) fireAndForget(ctl->startGroupCall(true), QStringLiteral("group_info.call"));
  });
  calls->addWidget(m_callAudio);
  calls->addSpacing(24);
  calls->addWidget(m_callVideo);
  calls->addStretch(1);
  column->addLayout(calls);
  auto* header = new QHBoxLayout;
  m_membersHeader = groupInfoLabel(QStringLiteral("group-members-header"), body);
  header->addWidget(m_membersHeader, 0, Qt::AlignLeading);
  header->addStretch(1);
  m_add = new QToolButton(body);
  m_add->setObjectName(QStringLiteral("group-add-member"));
  m_add->setAutoRaise(true);
  m_add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  connect(m_add, &QToolButton::clicked, this, [ctl] {
    if (ctl) fireAndForget(ctl->addMembers(), QStringLiteral("group_info.add"));
  });
  header->addWidget(m_add);
  column->addLayout(header);
  // Stays for the life of the page; only the rows inside its layout are thrown away and rebuilt by
  // render().
  m_membersHost = new QWidget(body);
  m_members = new QVBoxLayout(m_membersHost);
  m_members->setContentsMargins(0, 0, 0, 0);
  m_members->setSpacing(2);
  column->addWidget(m_membersHost);
  m_leaveDelete = new QToolButton(body);
  m_leaveDelete->setObjectName(QStringLiteral("group-leave-delete"));
  m_leaveDelete->setAutoRaise(true);
  m_leaveDelete->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  connect(m_leaveDelete, &QToolButton::clicked, this, [ctl] {
    if (ctl) fireAndForget(ctl->leaveOrDelete(), QStringLiteral("group_info.leave"));
  });
  column->addWidget(m_leaveDelete, 0, Qt::AlignLeft);
  column->addStretch(1);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The scroll area takes ownership of body, which was created without a parent.
  scroll->setWidget(body);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));

  DashboardScaffoldOptions options;
  options.titleText = tx::msgGroupInfoTitle;
  options.currentRoute = QStringLiteral("/dashboard/messages/group/info");
  options.body = scroll;
  options.hideDrawer = true;
  options.hideBottomNav = true;
  // The rename button is handed to the scaffold as an action, which is why it is not added to the
  // column above.
  options.actions = {m_rename};
  const QPointer<GroupInfoScreen> self(this);
  options.onBack = [self] {
    if (self) self->m_controller->back();
  };
  auto* frame = new DashboardScaffold(std::move(options), this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);

  // Both signals are connected before start(), because a QCoro task begins running when it is
  // called and a changed() emitted before the connection would be lost.
  connect(m_controller, &GroupInfoController::changed, this, &GroupInfoScreen::render);
  connect(m_controller, &GroupInfoController::finished, this, &GroupInfoScreen::finish);
  HalvixContext::onThemeChanged(this, [this] { render(); });
  fireAndForget(m_controller->start(), QStringLiteral("group_info.start"));
}

void GroupInfoScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The constructor sets no texts or colours, so this fills the page on its first show and brings
  // it up to date on later ones.
  render();
}

// The flag is set before the pop, so a will-pop hook asked during it already finds the page
// finished, and a second finished() is ignored. A missing group becomes an invalid QVariant, which
// tells the receiver that the reader left or deleted it.
void GroupInfoScreen::finish(const std::optional<GroupChat>& group) {
  if (m_finished) return;
  m_finished = true;
  const QVariant result = group ? QVariant(group->toMap()) : QVariant();
  if (Route* r = Route::of(this); r && r->navigator()) r->navigator()->pop(result);
}

void GroupInfoScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // A reference into the controller, usable throughout because nothing in render() changes the
  // group or suspends.
  const GroupChat& g = m_controller->group();
  const bool busy = m_controller->isBusy();
  // Managing rights decide whether rename and add are seen at all, while busy only greys them out,
  // so the layout does not jump during a backend call.
  m_rename->setVisible(m_controller->canManage());
  m_rename->setEnabled(!busy);
  m_rename->setToolTip(t.text(tx::msgGroupRenameTooltip));
  m_rename->setText(QStringLiteral("✎"));
  m_avatar->setText(nameInitial(g.name, QStringLiteral("G")));
  // The 44px radius is half of the label's fixed 88px side, which makes it a circle; changing one
  // means changing the other.
  m_avatar->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 44px; font-size: 34px; font-weight: 700; }")
                              .arg(c.primarySoft.name(), c.primary.name()));
  m_name->setText(g.name);
  HalvixPaint::styleLabel(m_name, HalvixPaint::font(QStringLiteral("Inter"), 700, 22), c.text);
  m_count->setText(t.text(tx::msgGroupMembersCount, int(g.members.size())));
  HalvixPaint::styleLabel(m_count, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), c.textMuted);
  m_callAudio->setText(t.text(tx::msgAudioCall));
  m_callAudio->setIcon(groupInfoIcon(QStringLiteral("call"), 24, c.primary));
  m_callAudio->setIconSize(QSize(28, 28));
  m_callVideo->setText(t.text(tx::msgVideoCall));
  m_callVideo->setIcon(groupInfoIcon(QStringLiteral("video"), 24, c.primary));
  m_callVideo->setIconSize(QSize(28, 28));
  m_callAudio->setEnabled(!busy);
  m_callVideo->setEnabled(!busy);
  m_membersHeader->setText(t.text(tx::msgGroupMembersHeader));
  HalvixPaint::styleLabel(m_membersHeader, HalvixPaint::font(QStringLiteral("Inter"), 700, 15), c.text);
  m_add->setVisible(m_controller->canManage());
  m_add->setEnabled(!busy);
  m_add->setText(QStringLiteral("+ ") + t.text(tx::msgGroupAddShort));

  // takeAt() hands over the layout item, so it is deleted here. The row itself must go through
  // deleteLater(): a menu action can lead through setBusy() and changed() straight into this loop
  // while its own menu is still handling the click, and a direct delete would destroy the sender
  // under it.
  while (QLayoutItem* item = m_members->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const QPointer<GroupInfoController> ctl(m_controller);
  for (const GroupChatMember& member : g.members) {
    auto* row = new QWidget(m_membersHost);
    row->setObjectName(QStringLiteral("group-member-") + member.userId);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    auto* avatar = groupInfoLabel(QStringLiteral("group-member-avatar"), row);
    avatar->setFixedSize(36, 36);
    avatar->setAlignment(Qt::AlignCenter);
    const QString label = member.label();
    avatar->setText(nameInitial(label));
    // As with the large avatar, 18px is half of the fixed 36px side.
    avatar->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 18px; font-weight: 600; }")
                              .arg(c.surfaceAlt.name(), c.text.name()));
    line->addWidget(avatar);
    auto* texts = new QVBoxLayout;
    auto* title = groupInfoLabel(QStringLiteral("group-member-title"), row);
    title->setText(m_controller->memberTitle(member));
    HalvixPaint::styleLabel(title, HalvixPaint::font(QStringLiteral("Inter"), 600, 14), c.text);
    auto* role = groupInfoLabel(QStringLiteral("group-member-role"), row);
    role->setText(GroupInfoController::roleLabel(t, member.role));
    HalvixPaint::styleLabel(role, HalvixPaint::font(QStringLiteral("Inter"), 400, 12), c.textMuted);
    texts->addWidget(title, 0, Qt::AlignLeading);
    texts->addWidget(role, 0, Qt::AlignLeading);
    line->addLayout(texts, 1);
    // An empty list means no menu button for this row, for example the owner's row or the reader's
    // own.
    const QList<GroupInfoController::MemberAction> actions = m_controller->memberActions(member);
    if (!actions.isEmpty()) {
      auto* menuButton = new QToolButton(row);
      menuButton->setObjectName(QStringLiteral("group-member-menu-") + member.userId);
      menuButton->setAutoRaise(true);
      menuButton->setText(QStringLiteral("⋮"));
      menuButton->setPopupMode(QToolButton::InstantPopup);
      // setMenu() does not take ownership, so the button is made the parent; the menu and its
      // actions go when the row is deleted.
      auto* menu = new QMenu(menuButton);
      for (GroupInfoController::MemberAction action : actions) {
        QString text;
        QString key;
        switch (action) {
          case GroupInfoController::MemberAction::promote: text = t.text(tx::msgRoleMakeAdmin); key = "promote"; break;
          case GroupInfoController::MemberAction::demote: text = t.text(tx::msgRoleRemoveAdmin); key = "demote"; break;
          case GroupInfoController::MemberAction::remove: text = t.text(tx::msgRoleRemoveFromGroup); key = "remove"; break;
        }
        QAction* a = menu->addAction(text);
        // The key stays the same in every language, so the action can be found without its
        // translated text.
        a->setObjectName(key);
        // The action keeps its own copy, because the group's member list can be replaced between
        // this render and the click.
        const GroupChatMember copy = member;
        connect(a, &QAction::triggered, this, [ctl, copy, action] {
          if (ctl) fireAndForget(ctl->runMemberAction(copy, action), QStringLiteral("group_info.member"));
        });
      }
      menuButton->setMenu(menu);
      line->addWidget(menuButton);
    }
    m_members->addWidget(row);
  }

  // The same isOwner() test is made in leaveOrDelete(), so the label matches what the click will
  // do: delete for the owner, leave for anyone else.
  const bool owner = m_controller->isOwner();
  m_leaveDelete->setText(owner ? t.text(tx::msgGroupDelete) : t.text(tx::msgGroupLeave));
  m_leaveDelete->setIcon(groupInfoIcon(owner ? QStringLiteral("trash") : QStringLiteral("close"), 20, c.alert));
  m_leaveDelete->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-weight: 600; }").arg(c.alert.name()));
  m_leaveDelete->setEnabled(!busy);
}
