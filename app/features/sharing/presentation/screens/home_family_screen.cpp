/*
 * Draws the user's homes from the controller's state and sends clicks back to it. A change signal,
 * a new theme or a new language leads to render(), which builds a whole new page through content()
 * and lets the scroll area delete the old one. Two things outlive a page: the typed home name in
 * m_name, and the member rows in m_rows, which go into the next page if their key still matches.
 * Buttons start coroutines without waiting for them, so the handlers hold QPointers and check them
 * before touching the screen or the controller.
 */
#include "features/sharing/presentation/screens/home_family_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_pressable.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/page_opener.h"
#include "features/sharing/presentation/controller/home_family_controller.h"
#include "features/sharing/presentation/screens/add_member_sheet.h"
#include "features/sharing/presentation/widgets/access_page_parts.h"
#include "l10n/keys/comm.h"

#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>

// The default arguments apply here, so a screen opened by its route starts loading at once and has
// no parent until the caller gives it one.
void HomeFamilyScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("HomeFamilyScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new HomeFamilyScreen; });
}

// The signals are connected and a first page is drawn before the load starts, so a change during
// the load finds a page to replace. With loadNow false nothing is fetched, and the page shows what
// the controller holds already.
HomeFamilyScreen::HomeFamilyScreen(bool loadNow, QWidget* parent)
    : QWidget(parent), m_controller(new HomeFamilyController(this)) {
  setObjectName(QStringLiteral("home-family-screen"));
  m_scroll = new QScrollArea;
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setObjectName(QStringLiteral("home-scroll"));
  DashboardScaffoldOptions options;
  options.titleText = tx::commShareAdminHomeFamilyTitle;
  options.currentRoute = QStringLiteral("/dashboard/home-family");
  options.body = m_scroll;
  auto* scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(scaffold);
  connect(m_controller, &HomeFamilyController::changed, this, [this] { render(); });
  // Kept rows have their colours baked in, and rowsKey() knows nothing of the theme. Without the
  // clear, render() would find matching keys and put the old colours back.
  HalvixContext::onThemeChanged(this, [this] {
    m_rows.clear();
    render();
  });
  // The same holds for language: role labels and window texts in kept rows are already translated,
  // and the key holds the raw role, which does not change with the language.
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] {
    m_rows.clear();
    render();
  });
  render();
  if (loadNow) fireAndForget(m_controller->load(), QStringLiteral("home_family.load"));
}

// May be called at any time and builds from the current state alone. The order matters: read the
// scroll position, bring the kept rows out of the old page, then replace the page.
void HomeFamilyScreen::render() {
  // Read first, because setWidget() puts the scroll bars back to zero.
  const int scrolled = m_scroll->verticalScrollBar()->value();
  // Kept rows leave the page that is about to go, and wait hidden on the screen.
  for (auto it = m_rows.begin(); it != m_rows.end();) {
    // The QPointer is null once the rows were deleted elsewhere. erase() already returns the next
    // entry, hence no increment on this path.
    if (!it->rows) {
      it = m_rows.erase(it);
      continue;
    }
    it->rows->hide();
    // setWidget() deletes the old page with all its children. Rows still parented there would die
    // with it, and memberRows() would have to build them again.
    it->rows->setParent(this);
    ++it;
  }
  // The loading page returns early and does not restore the scroll position. The kept rows stay in
  // m_rows meanwhile, so members that come back unchanged get their old rows.
  if (m_controller->loading()) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* spinner = new HalvixSpinner(28);
    spinner->setObjectName(QStringLiteral("home-loading"));
    column->addWidget(spinner, 0, Qt::AlignCenter);
    m_scroll->setWidget(page);
    return;
  }
  m_scroll->setWidget(content());
  // A page that became shorter is no problem: the scroll bar clamps a value past its range to the
  // end.
  m_scroll->verticalScrollBar()->setValue(scrolled);
}

// Returns a page without a parent, which the scroll area then owns. It expects render() to have
// moved the kept rows out of the old page, since homeCard() may lay them into this one.
QWidget* HomeFamilyScreen::content() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("home-content"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  column->addWidget(AccessParts::text(t.text(tx::commShareAdminHomeFamilyTitle), c.text, 16, 600));
  column->addWidget(AccessParts::text(t.text(tx::commShareAdminHomeFamilySubtitle), c.textMuted, 11));
  // An error is one more line above the panels and does not replace them, so homes already held
  // stay usable.
  if (m_controller->error())
    column->addWidget(AccessParts::text(*m_controller->error(), c.alert, 11, 400, QStringLiteral("home-error")));
  column->addWidget(createPanel());
  column->addWidget(AccessParts::text(t.text(tx::commShareAdminYourHomes), c.text, 13, 700));
  if (m_controller->homes().isEmpty()) {
    auto* empty = new HalvixEmptyState(t.text(tx::commShareAdminNoHomes), t.text(tx::commShareAdminNoHomesBody));
    empty->setObjectName(QStringLiteral("home-empty"));
    column->addWidget(empty);
  }
  for (int i = 0; i < m_controller->homes().size(); ++i) column->addWidget(homeCard(i));
  column->addWidget(aiSharing());
  // Takes up the spare height, so a short list stays at the top instead of spreading out.
  column->addStretch(1);
  return page;
}

QWidget* HomeFamilyScreen::createPanel() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QPointer<HomeFamilyScreen> self(this);
  HalvixTextFieldOptions o;
  o.hint = t.text(tx::commShareAdminHomeNameHint);
  auto* field = new HalvixTextField(o);
  field->setObjectName(QStringLiteral("home-name"));
  // The field is new in each page, so the typed text comes back from m_name. It is set before the
  // change handler is attached, so restoring it does not run the handler.
  field->setText(m_name);
  // Typing stores the text without a render(), which would replace the field under the cursor.
  field->setOnChanged([self](const QString& v) {
    if (self) self->m_name = v;
  });
  auto* create = new HalvixButton(t.text(tx::commShareAdminCreate), [self] {
    if (self) fireAndForget(self->createHome(), QStringLiteral("home_family.create"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::md);
  create->setObjectName(QStringLiteral("home-create"));
  // The busy state belongs to the controller as a whole, so a role change or a removal that sets
  // it blocks this button too.
  create->setEnabled(!m_controller->busy());
  create->setLoading(m_controller->busy());
  return AccessParts::panel({AccessParts::text(t.text(tx::commShareAdminCreateHome), c.text, 12, 600),
                             AccessParts::row({field, create}, 0)},
                            QStringLiteral("home-create-panel"));
}

// Sends the name as it was at the click. The field can still write to m_name while the request
// runs, so the copy keeps the two apart.
QCoro::Task<> HomeFamilyScreen::createHome() {
  QPointer<HomeFamilyScreen> self(this);
  const QString name = m_name;
  const bool made = co_await m_controller->createHome(name);
  // The screen may have been closed during the wait, so self is tested before any member is used.
  // On failure m_name stays, and the user can try again without retyping.
  if (!self || !made) co_return;
  m_name.clear();
  // Clearing m_name does not touch the field on screen, which took its text when it was built.
  // This render replaces it with an empty one.
  render();
}

// The index must be valid for homes() at the time of the call. The handlers capture the home's id
// and not the index, since the list may have changed by the time they run.
QWidget* HomeFamilyScreen::homeCard(int index) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const Home home = m_controller->homes().at(index);
  const bool open = m_controller->isOpen(home.id);
  QPointer<HomeFamilyScreen> self(this);
  QPointer<HomeFamilyController> ctl(m_controller);

  auto* texts = new QWidget;
  auto* tc = new QVBoxLayout(texts);
  tc->setContentsMargins(0, 0, 0, 0);
  tc->setSpacing(2);
  tc->addWidget(AccessParts::text(home.name, c.text, 12, 600));
  if (!home.role.isEmpty())
    tc->addWidget(AccessParts::text(t.text(tx::commShareAdminYouAreRole, HomeRoles::label(t, home.role)), c.textMuted, 10, 400,
                                    QStringLiteral("home-role-") + home.id));
  auto* header = new HalvixPressable;
  header->setObjectName(QStringLiteral("home-card-") + home.id);
  header->setName(home.name);
  const QString homeId = home.id;
  header->setOnActivate([ctl, homeId] {
    if (ctl) fireAndForget(ctl->toggleOpen(homeId), QStringLiteral("home_family.toggle"));
  });
  auto* line = new QHBoxLayout(header);
  line->setContentsMargins(0, 0, 0, 0);
  line->addWidget(new HalvixIcon(QStringLiteral("assets/icons/hub.svg"), 20, c.accent));
  line->addWidget(texts, 1);
  line->addWidget(new HalvixIcon(open ? QStringLiteral("assets/icons/minimize.svg") : QStringLiteral("assets/icons/plus.svg"), 20, c.textMuted));

  QList<QWidget*> parts{header};
  QWidget* rows = nullptr;
  if (open) {
    // No value and an empty list are different answers: without a list the card shows a spinner,
    // with an empty one it says there are no members. Past both tests memberRows() can rely on at
    // least one member.
    const std::optional<QList<HomeMember>> members = m_controller->membersOf(home.id);
    if (!members) {
      auto* spinner = new HalvixSpinner(28);
      spinner->setObjectName(QStringLiteral("home-members-loading-") + home.id);
      parts << spinner;
    } else if (members->isEmpty()) {
      parts << AccessParts::text(t.text(tx::commShareAdminNoMembers), c.textMuted, 11, 400, QStringLiteral("home-no-members-") + home.id);
    } else {
      rows = memberRows(home.id);
      parts << rows;
    }
    auto* add = new HalvixButton(t.text(tx::commShareAdminAddMember), [self, homeId] {
      if (self) fireAndForget(self->addMember(homeId), QStringLiteral("home_family.add_member"));
    }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
    add->setObjectName(QStringLiteral("home-add-member"));
    add->setIcon(QIcon(HalvixGlyphs::svg(QStringLiteral("assets/icons/person-add.svg"), 40, hv(this).text)));
    add->setEnabled(!m_controller->busy());
    parts << AccessParts::row({add});
  }
  QWidget* card = AccessParts::panel(parts, QStringLiteral("home-panel-") + home.id);
  // An explicit hide() survives a change of parent, so showing the card would not bring the rows
  // back by itself.
  if (rows) rows->setVisible(true);  // kept rows were hidden while they waited
  return card;
}

// Puts into one string what the rows are built from, apart from theme and language. An idle
// controller and one member with id u7, name Visitor, role guest and no window give "idle", a line
// break and "u7|Visitor|guest||". A field newly shown in memberRow() must be added here, or kept
// rows will go on showing its old value.
QString HomeFamilyScreen::rowsKey(const QString& homeId) const {
  // Busy is part of the key because the role chip and the remove button are enabled or disabled
  // when they are built, not updated later.
  QStringList parts{m_controller->busy() ? QStringLiteral("busy") : QStringLiteral("idle")};
  const std::optional<QList<HomeMember>> members = m_controller->membersOf(homeId);
  for (const HomeMember& m : members.value_or(QList<HomeMember>()))
    parts << m.userId + QLatin1Char('|') + m.displayName + QLatin1Char('|') + m.role + QLatin1Char('|') +
                 (m.validFromUtc ? m.validFromUtc->toString(Qt::ISODateWithMs) : QString()) + QLatin1Char('|') +
                 (m.expiresAtUtc ? m.expiresAtUtc->toString(Qt::ISODateWithMs) : QString());
  return parts.join(QLatin1Char('\n'));
}

// Gives back the kept rows while their key matches and otherwise builds new ones. The home's
// member list must be present, because it is dereferenced without a test; homeCard() checks that
// first.
QWidget* HomeFamilyScreen::memberRows(const QString& homeId) {
  const QString key = rowsKey(homeId);
  const auto it = m_rows.constFind(homeId);
  if (it != m_rows.constEnd() && it->rows && it->key == key) return it->rows;
  // Outdated rows wait on the screen, not in the old page, so they have to be deleted here.
  // deleteLater() keeps them alive until the event loop runs again, which matters if the rebuild
  // was started from one of their own buttons.
  if (it != m_rows.constEnd() && it->rows) it->rows->deleteLater();
  auto* rows = new QWidget;
  rows->setObjectName(QStringLiteral("home-members-") + homeId);
  auto* column = new QVBoxLayout(rows);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  for (int i = 0; i < m_controller->membersOf(homeId)->size(); ++i) column->addWidget(memberRow(homeId, i));
  // Replaces the home's earlier entry. The hash holds a QPointer and does not own the rows; their
  // parent widget does.
  m_rows.insert(homeId, CachedRows{key, rows});
  return rows;
}

QWidget* HomeFamilyScreen::memberRow(const QString& homeId, int index) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const HomeMember member = m_controller->membersOf(homeId)->at(index);
  QPointer<HomeFamilyController> ctl(m_controller);
  const bool busy = m_controller->busy();
  auto* name = AccessParts::line(member.displayName, c.text, 11, 600);
  QString second = HomeRoles::label(t, member.role);
  QStringList window;
  if (member.validFromUtc) window << t.text(tx::commShareAdminFrom, AccessParts::localStamp(*member.validFromUtc, true));
  if (member.expiresAtUtc) window << t.text(tx::commShareAdminUntil, AccessParts::localStamp(*member.expiresAtUtc, true));
  // With both bounds the line is the role label, a dot, the from text, a space and the until text.
  // With no bound it is the label alone.
  if (!window.isEmpty()) second += QStringLiteral(" · ") + window.join(QLatin1Char(' '));
  // Under the name and the controls, across the row: a window fits on one line.
  auto* secondLine = AccessParts::line(second, c.textMuted, 9, 400, QStringLiteral("member-line-") + member.userId);

  // The chip takes its handler in its constructor, before there is a chip to point to. The handler
  // therefore captures this shared slot, which is filled right after. The slot holds a QPointer,
  // so it does not keep the chip alive.
  auto chipRef = std::make_shared<QPointer<HalvixChip>>();
  auto openMenu = [chipRef, ctl, homeId, member] {
    QPointer<HalvixChip> chip = *chipRef;
    // Tested again at the click, as the controller may have become busy since the row was built.
    if (!chip || !ctl || ctl->busy()) return;
    const AppLocalizations& tt = AppLocalizations::of(chip);
    auto* menu = new QMenu(chip);
    menu->setObjectName(QStringLiteral("member-role-menu-") + member.userId);
    // Each click builds a new menu, so a closed one must delete itself or they would pile up under
    // the chip.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 16px; }"));
    // The icons in the menu's own ink, which the theme sets light on a dark menu.
    const HalvixColors colors = hv(chip);
    const qreal dpr = chip->devicePixelRatioF();
    for (const QString& r : HomeRoles::all) {
      const bool current = r == member.role;
      const QIcon icon(current ? HalvixGlyphs::pixmap(HalvixGlyph::check, 20, colors.primary, dpr)
                               : HalvixGlyphs::pixmap(HalvixGlyph::person, 20, colors.text, dpr));
      QAction* item = menu->addAction(icon, HomeRoles::label(tt, r));
      item->setObjectName(QStringLiteral("member-role-item-") + r);
      // After the menu's own handling: the change rebuilds the card, and the menu with it.
      QObject::connect(item, &QAction::triggered, menu, [ctl, homeId, member, r] {
        if (!ctl) return;
        // With the controller as context, Qt drops the queued call if the controller is destroyed
        // first. The busy state is read again inside, because other work may have started between
        // the click and the call.
        QMetaObject::invokeMethod(ctl, [ctl, homeId, member, r] {
          if (ctl && !ctl->busy())
            fireAndForget(ctl->changeRole(homeId, member, r), QStringLiteral("home_family.change_role"));
        }, Qt::QueuedConnection);
      });
    }
    // popup() returns at once, so no nested event loop runs while the chip could be rebuilt. The
    // menu opens at the chip's lower left corner.
    menu->popup(chip->mapToGlobal(QPoint(0, chip->height())));
  };
  auto* role = new HalvixChip(HomeRoles::label(t, member.role), HalvixTone::primary, false, openMenu);
  role->setIcon(HalvixGlyphs::icon(HalvixGlyph::dropDown));
  *chipRef = role;
  role->setObjectName(QStringLiteral("member-role-") + member.userId);
  role->setToolTip(t.text(tx::commShareAdminChangeRole));
  role->setEnabled(!busy);
  HalvixIconButtonOptions o;
  o.asset = QStringLiteral("assets/icons/person-remove.svg");
  o.color = c.alert;
  o.size = 32;
  o.tooltip = t.text(tx::commShareAdminRemove);
  // While busy the button gets no handler and is disabled as well. The rows are rebuilt with one
  // when the state returns to idle, since the key changes.
  if (!busy)
    o.onPressed = [ctl, homeId, member] {
      if (ctl && !ctl->busy())
        fireAndForget(ctl->removeMember(homeId, member), QStringLiteral("home_family.remove_member"));
    };
  auto* remove = new HalvixIconButton(o);
  remove->setObjectName(QStringLiteral("member-remove-") + member.userId);
  remove->setEnabled(!busy);
  auto* person = new HalvixIcon(QStringLiteral("assets/icons/person.svg"), 20, c.textMuted);
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("member-row-") + member.userId);
  auto* grid = new QGridLayout(row);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(0);
  grid->addWidget(person, 0, 0);
  grid->addWidget(name, 0, 1);
  grid->addWidget(role, 0, 2);
  grid->addWidget(remove, 0, 3);
  grid->addWidget(secondLine, 1, 1, 1, 3);
  // The name column takes the spare width, which pushes the role chip and the remove button to the
  // right edge.
  grid->setColumnStretch(1, 1);
  return row;
}

// The id is taken by value, so the coroutine frame keeps its own copy. A reference could dangle
// once the coroutine is suspended, as the sheet stays open for as long as the user likes.
QCoro::Task<> HomeFamilyScreen::addMember(QString homeId) {
  QPointer<HomeFamilyScreen> self(this);
  const bool added = co_await AddMemberSheet::show(this, homeId);
  if (!added || !self) co_return;
  // The sheet hands back only true or false, so the new member has to come from a fresh list.
  co_await m_controller->reloadMembers(homeId);
}

QWidget* HomeFamilyScreen::aiSharing() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QPointer<HomeFamilyScreen> self(this);
  // Builds one tappable line. It captures the local texts and colours by reference, which works
  // because it is called before this method returns; the tap handlers outlive the method and
  // capture self by value.
  auto entry = [&](const QString& icon, const QString& title, const QString& subtitle, const QString& name,
                   std::function<void()> onTap) {
    auto* press = new HalvixPressable;
    press->setObjectName(name);
    press->setName(title);
    press->setOnActivate(std::move(onTap));
    auto* texts = new QWidget;
    auto* tc = new QVBoxLayout(texts);
    tc->setContentsMargins(0, 0, 0, 0);
    tc->setSpacing(2);
    tc->addWidget(AccessParts::text(title, c.text, 11, 600));
    tc->addWidget(AccessParts::text(subtitle, c.textMuted, 10));
    auto* line = new QHBoxLayout(press);
    line->setContentsMargins(0, 4, 0, 4);
    line->addWidget(new HalvixIcon(icon, 20, c.accent));
    line->addWidget(texts, 1);
    line->addWidget(new HalvixIcon(QStringLiteral("assets/icons/chevron-right.svg"), 18, c.textMuted));
    return press;
  };
  return AccessParts::panel(
      {AccessParts::text(t.text(tx::commShareAdminShareYourAi), c.text, 12, 600),
       entry(QStringLiteral("assets/icons/groups.svg"), t.text(tx::commShareAdminShareAiPeople), t.text(tx::commShareAdminShareAiPeopleSub),
             QStringLiteral("home-ai-people"),
             [self] {
               if (self) PageOpener::screen(self, QStringLiteral("AiShareControlsScreen"), QStringLiteral("AiShareControlsScreen"));
             }),
       entry(QStringLiteral("assets/icons/hub.svg"), t.text(tx::commShareAdminShareComputerAi), t.text(tx::commShareAdminShareComputerAiSub),
             QStringLiteral("home-ai-host"),
             [self] {
               if (self) PageOpener::screen(self, QStringLiteral("AiHostScreen"), QStringLiteral("AiHostScreen"));
             })},
      QStringLiteral("home-ai-panel"));
}
