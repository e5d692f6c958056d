/*
 * Builds the navigation drawer: an account header, a scrolling list of entries, and below it a
 * fixed sign-out row and version line. The constructor makes the fixed parts once and starts the
 * background checks, while rebuild throws the list away and makes it anew from the pins, the
 * company flag, the roles and the language whenever one of them changes. What has to survive that,
 * such as whether the account and analytics groups are open, is kept in the drawer itself. Entry
 * callbacks reach the drawer through a guarded pointer, and a tapped page entry ends in go, which
 * closes the drawer and then navigates.
 */
#include "shell/dashboard/dashboard_drawer.h"

#include "core/identity/admin_roles.h"

#include "core/app_root/account_session.h"
#include "core/config/app_config.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_focus.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_pressable.h"
#include "core/design_system/halvix_text_label.h"
#include "core/i18n/app_localization_scope.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/services/realtime/unread_service.h"
#include "core/shared/navigation/nav_prefs.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/orvane_nav_registry.h"
#include "core/shared/navigation/product_nav_layout.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/company_access.h"
#include "core/shared/services/support_staff.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/observability/coverage_heartbeat.h"
#include "shell/dashboard/account_header.h"
#include "shell/dashboard/count_badge.h"
#include "shell/dashboard/dashboard_layouts.h"
#include "shell/dashboard/dashboard_navigation.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "shell/dashboard/appearance_sheets.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/core.h"
#include "l10n/keys/ext.h"
#include "l10n/keys/nav.h"
#include "l10n/keys/settings.h"
#include "l10n/keys/support.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {
// The keyboard back on the control of that name in `drawer` once it shows
// (a layout shows what it is given a turn later), unless it went to
// another control of the drawer meanwhile.
void refocusWhenShown(QPointer<QWidget> drawer, QString name, int triesLeft) {
  // Called with 10, the first try comes on the next turn of the event loop, and up to ten more
  // follow at 20 ms each, about 200 ms in all. The drawer is the timer's context, so a pending try
  // is dropped when the drawer is destroyed.
  QTimer::singleShot(triesLeft >= 10 ? 0 : 20, drawer, [drawer, name, triesLeft] {
    if (!drawer || drawer->isAncestorOf(QApplication::focusWidget())) return;
    // Looked up by name because the widget that had the keyboard was replaced by a new one with
    // the same name.
    QWidget* again = drawer->findChild<QWidget*>(name);
    if (again && HalvixFocus::canTake(again))
      again->setFocus(Qt::OtherFocusReason);
    else if (triesLeft > 0)
      refocusWhenShown(drawer, name, triesLeft - 1);
    else
      HalvixFocus::enter(drawer);
  });
}

// One tappable row of the drawer.
class DrawerEntry final : public HalvixPressable {
public:
  DrawerEntry(const QString& route, const QString& icon, const QString& title, bool highlighted,
              std::function<void()> onTap, QColor tint = {})
      : m_route(route), m_icon(icon), m_highlighted(highlighted), m_tint(tint) {
    // The name lets the keyboard find this row again after a rebuild, and the property gives
    // shownRoutes the plain route.
    setObjectName(QStringLiteral("drawer:") + route);
    setProperty("route", route);
    setName(title);
    setSelected(highlighted);
    setOnActivate(std::move(onTap));
    setFixedHeight(40);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 14, 0);
    row->setSpacing(14);
    m_iconLabel = new QLabel(this);
    m_iconLabel->setFixedSize(18, 18);
    row->addWidget(m_iconLabel);
    m_title = new HalvixTextLabel(this);
    // A title is shown as written, so a "<" in it isn't read as markup.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setText(title);
    m_title->setObjectName(QStringLiteral("drawer-entry-title"));
    // The title takes all spare width, which pushes anything added by addTrailing to the row's
    // end.
    row->addWidget(m_title, 1);
    m_trailing = row;
    HalvixContext::onThemeChanged(this, [this] { restyle(); });
  }
  // The badge is a child of the entry and so a sibling of the icon label it is pinned to, as its
  // placement needs.
  CountBadge* addBadge(std::function<ValueNotifier<int>&()> source) {
    m_badge = new CountBadge(this);
    m_badge->follow(std::move(source));
    m_badge->pinTo(m_iconLabel);
    return m_badge;
  }
  void addTrailing(QWidget* w) { m_trailing->addWidget(w); }
  void setTitle(const QString& title) { m_title->setText(title); }

protected:
  void paintEvent(QPaintEvent*) override {
    // Other rows paint no background, so the drawer's surface shows through.
    if (!m_highlighted) return;
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(HalvixPaint::withAlpha(c.primary, 0.12));
    p.drawRoundedRect(QRectF(rect()).adjusted(8, 2, -8, -2), 10, 10);
  }

private:
  void restyle() {
    const HalvixColors c = hv(this);
    // A valid tint wins for text and icon alike, as on the sign-out row. Without one a highlighted
    // row uses the primary colour for both, and a plain row has a muted icon beside normal text.
    const QColor color = m_tint.isValid() ? m_tint : (m_highlighted ? c.primary : c.text);
    m_iconLabel->setPixmap(NavGlyphs::pixmap(m_icon, 18, m_tint.isValid() ? m_tint : (m_highlighted ? c.primary : c.textMuted),
                                             devicePixelRatioF()));
    HalvixPaint::styleLabel(m_title, HalvixPaint::font(QStringLiteral("Inter"), m_highlighted ? 600 : 500, 14), color);
    // Setting the same count again places and repaints the badge along with the new style.
    if (m_badge) m_badge->setCount(m_badge->count());
  }
  QString m_route;
  QString m_icon;
  bool m_highlighted;
  QColor m_tint;
  QLabel* m_iconLabel = nullptr;
  QLabel* m_title = nullptr;
  QHBoxLayout* m_trailing = nullptr;
  CountBadge* m_badge = nullptr;
};

// Returns the wrapper, not the label, so callers add the heading together with its spacing.
QWidget* drawerHeading(const QString& text, QWidget* parent) {
  // The label keeps its own margins for tall scripts, so the spacing is the wrapper's.
  auto* wrap = new QWidget(parent);
  auto* column = new QVBoxLayout(wrap);
  column->setContentsMargins(20, 12, 16, 4);
  auto* l = new HalvixTextLabel(text, wrap);
  l->setObjectName(QStringLiteral("drawer-heading"));
  column->addWidget(l);
  HalvixContext::onThemeChanged(l, [l] {
    HalvixPaint::styleLabel(l, HalvixPaint::font(QStringLiteral("Inter"), 700, 12), hv(l).textMuted);
  });
  return wrap;
}

// The line is filled through its palette, so a theme change has to write the new border colour
// there. The wrapper adds 6 pixels above and below, which makes the divider 13 high.
QWidget* drawerDivider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setObjectName(QStringLiteral("drawer-divider"));
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  HalvixContext::onThemeChanged(line, [line] {
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, hv(line).border);
    line->setPalette(pal);
  });
  auto* wrap = new QWidget(parent);
  auto* l = new QVBoxLayout(wrap);
  l->setContentsMargins(16, 6, 16, 6);
  // The layout moves the line from the outer parent into the wrapper, so both go together when the
  // list is cleared.
  l->addWidget(line);
  return wrap;
}

QLabel* drawerNewActivityIcon(QWidget* parent) {
  auto* dot = new QLabel(parent);
  dot->setObjectName(QStringLiteral("drawer-new-activity"));
  dot->setFixedSize(12, 12);
  HalvixContext::onThemeChanged(dot, [dot] {
    dot->setPixmap(NavGlyphs::pixmap(QStringLiteral("new_dot"), 12, hv(dot).alert, dot->devicePixelRatioF()));
  });
  return dot;
}

// An expandable group: its heading row toggles the entries below it.
class DrawerGroup final : public QWidget {
public:
  // An empty icon name makes a smaller, muted heading without a glyph, as the account group has.
  // The toggle callback may be empty as well.
  DrawerGroup(const QString& id, const QString& title, const QString& icon, bool expanded,
              std::function<void(bool)> onToggle)
      : m_expanded(expanded), m_onToggle(std::move(onToggle)) {
    setObjectName(QStringLiteral("drawer-group:") + id);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_head = new HalvixPressable(QAccessible::Button, this);
    m_head->setObjectName(QStringLiteral("drawer-group-head:") + id);
    m_head->setName(title);
    m_head->setExpandable(true, m_expanded);
    m_head->setOnActivate([this] { toggle(); });
    m_head->setFixedHeight(40);
    m_headRow = new QHBoxLayout(m_head);
    m_headRow->setContentsMargins(20, 0, 14, 0);
    m_headRow->setSpacing(10);
    if (!icon.isEmpty()) {
      m_icon = new QLabel(m_head);
      m_icon->setFixedSize(18, 18);
      m_headRow->addWidget(m_icon);
    }
    m_title = new HalvixTextLabel(m_head);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setText(title);
    m_headRow->addWidget(m_title);
    m_headRow->addStretch(1);
    m_chevron = new QLabel(m_head);
    m_chevron->setFixedSize(16, 16);
    m_headRow->addWidget(m_chevron);
    column->addWidget(m_head);
    m_body = new QWidget(this);
    m_entries = new QVBoxLayout(m_body);
    m_entries->setContentsMargins(0, 0, 0, 0);
    m_entries->setSpacing(0);
    column->addWidget(m_body);
    // The body is hidden rather than left out, so the entries of a closed group exist from the
    // start.
    m_body->setVisible(m_expanded);
    m_iconName = icon;
    HalvixContext::onThemeChanged(this, [this] { restyle(); });
  }
  // The head's row ends with the stretch and the chevron, so two before the end is right after the
  // title: with an icon there are 4 items and the widget goes in at index 2.
  void addToHead(QWidget* w) { m_headRow->insertWidget(m_headRow->count() - 2, w); }
  void addEntry(QWidget* entry) { m_entries->addWidget(entry); }
  bool isExpanded() const { return m_expanded; }

private:
  // The flag changes first because the steps after it read it. The owner is told last, when the
  // group already shows its new state.
  void toggle() {
    m_expanded = !m_expanded;
    m_body->setVisible(m_expanded);
    m_head->setExpandable(true, m_expanded);
    restyle();
    if (m_onToggle) m_onToggle(m_expanded);
  }

private:
  void restyle() {
    const HalvixColors c = hv(this);
    // The presence of an icon also decides the heading's look: 14 pixels in the text colour with
    // one, 12 and muted without.
    HalvixPaint::styleLabel(m_title, HalvixPaint::font(QStringLiteral("Inter"), 700, m_icon ? 14 : 12),
                            m_icon ? c.text : c.textMuted);
    if (m_icon) m_icon->setPixmap(NavGlyphs::pixmap(m_iconName, 18, c.textMuted, devicePixelRatioF()));
    QPixmap chevron = NavGlyphs::pixmap(QStringLiteral("expand"), 16, c.textMuted, devicePixelRatioF());
    // One glyph serves both states, turned upside down while the group is open.
    if (m_expanded) chevron = chevron.transformed(QTransform().rotate(180));
    m_chevron->setPixmap(chevron);
  }
  bool m_expanded;
  std::function<void(bool)> m_onToggle;
  HalvixPressable* m_head = nullptr;
  QHBoxLayout* m_headRow = nullptr;
  QLabel* m_icon = nullptr;
  QString m_iconName;
  QLabel* m_title = nullptr;
  QLabel* m_chevron = nullptr;
  QWidget* m_body = nullptr;
  QVBoxLayout* m_entries = nullptr;
};

}  // namespace

DashboardDrawer::DashboardDrawer(const QString& currentRoute, DashboardScaffold* scaffold)
    : QWidget(scaffold), m_currentRoute(currentRoute), m_scaffold(scaffold) {
  setObjectName(QStringLiteral("dashboard-drawer"));
  HalvixFocus::markArrowScope(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Callbacks held by the header and the entries use this guarded pointer, so one that runs after
  // the drawer has gone does nothing.
  QPointer<DashboardDrawer> self(this);
  AccountHeaderPorts headerPorts;
  headerPorts.closeDrawer = [self] {
    if (self && self->m_scaffold) self->m_scaffold->closeDrawer();
  };
  m_header = new AccountHeader(std::move(headerPorts), this);
  column->addWidget(m_header);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("drawer-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Made without a parent, since setWidget below gives it to the scroll area.
  m_list = new QWidget;
  m_list->setObjectName(QStringLiteral("drawer-list"));
  m_entries = new QVBoxLayout(m_list);
  m_entries->setContentsMargins(0, 4, 0, 8);
  m_entries->setSpacing(0);
  scroll->setWidget(m_list);
  scroll->viewport()->setAutoFillBackground(false);
  // This has to follow setWidget, which switches the widget's background filling on. Left on, it
  // would cover the surface that the drawer paints.
  m_list->setAutoFillBackground(false);
  // The list takes the spare height, which keeps sign-out and the version at the bottom.
  column->addWidget(scroll, 1);

  column->addWidget(drawerDivider(this));
  const AppLocalizations& t = AppLocalizations::of(this);
  const QColor red = hv(this).alert;
  auto* logoutEntry = new DrawerEntry(QStringLiteral("/dashboard/logout"), QStringLiteral("logout"), t.text(tx::coreLogout),
                                      false, [self] {
                                        if (self) self->logout();
                                      }, red);
  column->addWidget(logoutEntry);
  // A language chosen while the drawer is open (by voice, say) shows at once.
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this, logoutEntry] {
    // The sign-out row is outside the list and isn't remade by rebuild, so its title is set by
    // hand.
    logoutEntry->setTitle(AppLocalizations::of(this).text(tx::coreLogout));
    rebuild();
  });
  // Has to be set before the first rebuild, which puts this row at the end of the keyboard order.
  m_logout = logoutEntry;
  m_version = versionLineFor(appVersionWithBuild());
  auto* version = new QLabel(this);
  version->setObjectName(QStringLiteral("drawer-version"));
  version->setTextFormat(Qt::PlainText);
  version->setAlignment(Qt::AlignCenter);
  version->setText(m_version);
  version->setContentsMargins(0, 4, 0, 10);
  HalvixContext::onThemeChanged(version, [version] {
    HalvixPaint::styleLabel(version, HalvixPaint::font(QStringLiteral("Inter"), 400, 11), hv(version).textMuted);
  });
  column->addWidget(version);

  fireAndForget(ConnectionNotificationService::refreshIncomingCount(), QStringLiteral("drawer.requests"));
  // A change of pins can alter which routes are hidden from the drawer.
  connect(&NavPrefs::pinned(), &ChangeNotifier::changed, this, [this] { rebuild(); });
  // These flags are connected for each account session, so the list follows those of the account
  // that is signed in.
  AccountSession::forEachSession(this, [this](AccountSession&) {
    connect(&CompanyAccess::hasCompany(), &ChangeNotifier::changed, this, [this] { rebuild(); });
    connect(&ConnectionNotificationService::hasNewConnectionEvent(), &ChangeNotifier::changed, this, [this] { rebuild(); });
  });
  connect(&AccountSession::events(), &AccountSessionEvents::began, this, [this] {
    // Another account: its own support role decides, not the last one's.
    m_supportStaff = false;
    rebuild();
    fireAndForget(checkSupportStaff(), QStringLiteral("drawer.support"));
  });
  // These loads answer later. The rebuild at the end works with what is known now, and a changed
  // notifier or a finished check builds the list again.
  fireAndForget(CompanyAccess::ensureLoaded(), QStringLiteral("drawer.company"));
  fireAndForget(NavPrefs::load(), QStringLiteral("drawer.pins"));
  fireAndForget(checkRole(), QStringLiteral("drawer.role"));
  fireAndForget(checkSupportStaff(), QStringLiteral("drawer.support"));
  HalvixContext::onThemeChanged(this, [this] { update(); });
  rebuild();
}

DashboardDrawer::~DashboardDrawer() = default;

// "1.4.2+87" is split at the plus into "1.4.2" and "87" and gives "v1.4.2 (87)". An empty or
// "unknown" version gives an empty line.
QString DashboardDrawer::versionLineFor(const QString& versionWithBuild) {
  if (versionWithBuild.isEmpty() || versionWithBuild == QLatin1String("unknown")) return {};
  const qsizetype plus = versionWithBuild.indexOf(QLatin1Char('+'));
  const QString version = plus < 0 ? versionWithBuild : versionWithBuild.left(plus);
  const QString build = plus < 0 ? QString() : versionWithBuild.mid(plus + 1);
  return QStringLiteral("v") + version + QStringLiteral(" (") + build + QLatin1Char(')');
}

QString DashboardDrawer::versionLine() const { return m_version; }

// A session that can't be read counts as no administrator, and the error is reported.
QCoro::Task<> DashboardDrawer::checkRole() {
  QPointer<DashboardDrawer> self(this);
  bool admin = false;
  try {
    const AuthSession session = co_await AuthStorage::read();
    admin = AdminRoles::isAdministrator(session.role);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("drawer.session_role"));
    admin = false;
  }
  if (!self) co_return;
  m_admin = admin;
  // A role not yet known is treated as no administrator, so that answer leaves the list as built
  // and needs no rebuild.
  if (admin) rebuild();
}

QCoro::Task<> DashboardDrawer::checkSupportStaff() {
  QPointer<DashboardDrawer> self(this);
  // Only the latest check speaks: one begun for an account before a switch is not.
  const int check = ++m_supportChecks;
  bool staff = false;
  try {
    staff = co_await SupportStaff::current().isStaffAccount();
  } catch (...) {
    // Not known as staff: the support entry stays hidden.
    staff = false;
  }
  // If check 1 is still waiting when an account switch starts check 2, the late answer of check 1
  // finds the counter at 2 and is dropped.
  if (!self || check != m_supportChecks) co_return;
  const bool changed = staff != m_supportStaff;
  m_supportStaff = staff;
  // An unchanged answer spares a rebuild, which would remake every entry and move the keyboard.
  if (changed) rebuild();
}

// The colon in the prefix matters: group names start with "drawer-group" and sheet choices with
// "drawer-choice:", so neither is listed. Sign-out isn't either, being outside the list.
QStringList DashboardDrawer::shownRoutes() const {
  QStringList out;
  // An entry of a closed group is listed too: it is there, folded away.
  for (const QWidget* w : m_list->findChildren<QWidget*>())
    if (w->objectName().startsWith(QLatin1String("drawer:"))) out.append(w->property("route").toString());
  return out;
}

// The scaffold pointer and the current route are copied before the drawer closes, so the
// navigation afterwards reads no member. The scaffold is tested again because closing runs other
// code in between.
void DashboardDrawer::go(const QString& route) {
  QPointer<DashboardScaffold> scaffold(m_scaffold);
  const QString current = m_currentRoute;
  if (scaffold) scaffold->closeDrawer();
  if (scaffold) DashboardNavigation::fromDrawer(scaffold, current, route);
}

// Doesn't end the session itself: it resets the company access, closes the drawer and hands over
// to the logout route.
void DashboardDrawer::logout() {
  CompanyAccess::reset();
  QPointer<DashboardScaffold> scaffold(m_scaffold);
  if (scaffold) scaffold->closeDrawer();
  // The scaffold's own navigator comes first, and the app-wide one serves when there is no
  // scaffold or none is found from it.
  Navigator* nav = scaffold ? Navigator::of(scaffold) : nullptr;
  AppNavigator* target = nav ? static_cast<AppNavigator*>(nav) : AppNavigator::key();
  if (target) target->pushNamedAndRemoveAll(QStringLiteral("/dashboard/logout"));
}

bool DashboardDrawer::focusNextPrevChild(bool next) {
  // Open, the drawer keeps the keyboard: Tab walks its entries, not the dimmed page.
  return HalvixFocus::cycleWithin(this, next) || QWidget::focusNextPrevChild(next);
}

void DashboardDrawer::rebuild() {
  // An entry that had the keyboard is made again; the keyboard goes back to
  // it once it shows. Meanwhile nothing has it: left on the entries, it
  // would walk down them as each goes, to sign-out.
  QWidget* focused = QApplication::focusWidget();
  // Only a control inside the list is remembered. The header and the sign-out row survive a
  // rebuild and keep the keyboard by themselves.
  const QString focusedName = focused && m_list->isAncestorOf(focused) ? focused->objectName() : QString();
  if (!focusedName.isEmpty()) focused->clearFocus();
  // Deals with the entries, not the layout, which is filled again below.
  DashboardLayouts::clear(m_entries);
  const AppLocalizations& t = AppLocalizations::of(this);
  const QStringList pinned = NavPrefs::pinned().value();
  const bool hasCompany = CompanyAccess::hasCompany().value();
  QPointer<DashboardDrawer> self(this);
  // The pins and the company flag are read once above, so all entries of one build are judged by
  // the same values.
  auto shown = [&](const QString& route) { return !ProductNavLayout::hiddenFromDrawer(route, pinned, hasCompany); };
  // Highlighting needs the exact route, so a page below an entry's route doesn't mark it. The
  // entry is made without a parent and gets one from the layout it is added to.
  auto entry = [&](const QString& route, const QString& icon, const QString& title) {
    return new DrawerEntry(route, icon, title, route == m_currentRoute, [self, route] {
      if (self) self->go(route);
    });
  };

  const auto sections = ProductNavLayout::sectionsFor();
  if (!sections.isEmpty()) {
    const QString product = AppConfig::current().displayName;
    m_entries->addWidget(drawerHeading(product, m_list));
    for (const auto& section : sections) {
      bool open = false;
      // A section starts open when it holds the current page. Its toggle callback is empty, so
      // this is worked out afresh on each rebuild and a manual toggle isn't carried over.
      for (const auto& item : section.items) open = open || item.route == m_currentRoute;
      // The translated title is used where there is one, else the section's own.
      auto* group = new DrawerGroup(section.id, OrvaneNavTitles::section(t, section.id).value_or(section.title),
                                    section.icon + QStringLiteral("_outlined"), open, {});
      for (const auto& item : section.items)
        group->addEntry(entry(item.route, item.icon, OrvaneNavTitles::route(t, item.route).value_or(item.label)));
      m_entries->addWidget(group);
    }
    m_entries->addWidget(drawerDivider(m_list));
  }

  m_entries->addWidget(drawerHeading(t.text(tx::coreNavMain), m_list));
  // Returns null for a hidden route, so a caller that hangs a badge on the entry has to test the
  // result.
  auto mainEntry = [&](const char* route, const char* icon, const QString& title) -> DrawerEntry* {
    const QString r = QString::fromLatin1(route);
    if (!shown(r)) return nullptr;
    auto* e = entry(r, QString::fromLatin1(icon), title);
    m_entries->addWidget(e);
    return e;
  };
  mainEntry("/dashboard/devices", "devices_outlined", t.text(tx::navDevices));
  // The badge gets a function instead of a notifier, because it asks for the source again with
  // each account session.
  if (auto* e = mainEntry("/dashboard/messages", "chat_outlined", t.text(tx::navMessages)))
    e->addBadge([]() -> ValueNotifier<int>& { return UnreadService::instance().dmCount(); });
  mainEntry("/dashboard/cameras", "camera_outlined", t.text(tx::navCameras));
  mainEntry("/dashboard/configuration", "tune", t.text(tx::coreNavConfiguration));
  mainEntry("/dashboard/company", "business_outlined", t.text(tx::coreNavCompany));
  mainEntry("/dashboard/subscription", "wallet_outlined", t.text(tx::coreNavSubscription));
  mainEntry("/notification", "bell_outlined", t.text(tx::commNotifTitle));
  mainEntry("/dashboard/reminders", "alarm_outlined", t.text(tx::coreNavReminders));
  mainEntry("/dashboard/location-tracking", "location_outlined", t.text(tx::coreNavLocation));
  // Added without the hidden test, so help stays reachable whatever is pinned.
  m_entries->addWidget(entry(QStringLiteral("/dashboard/support"), QStringLiteral("support_outlined"), t.text(tx::coreNavHelpSupport)));
  // False until the staff check has answered, and again at once when another account begins.
  if (m_supportStaff)
    m_entries->addWidget(
        entry(QStringLiteral("/dashboard/support-console"), QStringLiteral("shield_outlined"), t.text(tx::supportConsoleTitle)));
  mainEntry("/dashboard/ai", "sparkle_outlined", t.text(tx::coreNavAiHub));
  mainEntry("/dashboard/ai-rooms", "chat_outlined", t.text(tx::coreNavAiChat));
  mainEntry("/dashboard/voice-control", "mic_outlined", t.text(tx::aiVoiceControl));

  m_entries->addWidget(drawerDivider(m_list));
  const bool newActivity = ConnectionNotificationService::hasNewConnectionEvent().value();
  // The open state is written back to the drawer on each toggle, so the next rebuild makes the
  // group as the user left it.
  auto* account = new DrawerGroup(QStringLiteral("account"), t.text(tx::coreNavAccount), {}, m_accountExpanded, [self](bool open) {
    if (self) self->m_accountExpanded = open;
  });
  if (newActivity) account->addToHead(drawerNewActivityIcon(account));
  // With `always` set an entry skips the hidden test: the account page, the sessions and the
  // settings stay in the list whatever the pins say.
  auto accountEntry = [&](const char* route, const char* icon, const QString& title, bool always) -> DrawerEntry* {
    const QString r = QString::fromLatin1(route);
    if (!always && !shown(r)) return nullptr;
    auto* e = entry(r, QString::fromLatin1(icon), title);
    account->addEntry(e);
    return e;
  };
  accountEntry("/dashboard/account", "person_outlined", t.text(tx::coreNavAccount), true);
  if (auto* e = accountEntry("/dashboard/connections", "people_outlined", t.text(tx::coreNavConnections), false)) {
    e->addBadge([]() -> ValueNotifier<int>& { return UnreadService::instance().incomingConnCount(); });
    // The same dot is on the group's head, where it can be seen while the group is closed, and
    // here on the entry it is about.
    if (newActivity) e->addTrailing(drawerNewActivityIcon(e));
  }
  accountEntry("/dashboard/contacts", "person_outlined", t.text(tx::commConnContactsTitle), false);
  accountEntry("/dashboard/sharing", "share_outlined", t.text(tx::coreNavSharing), false);
  accountEntry("/dashboard/home-family", "home_outlined", t.text(tx::coreNavHomeFamily), false);
  accountEntry("/dashboard/access-requests", "link", t.text(tx::coreNavAccessRequests), false);
  // Being an administrator isn't enough: the route also has to pass the hidden test.
  if (m_admin.value_or(false)) accountEntry("/dashboard/access-audit", "shield_outlined", t.text(tx::coreNavAccessAudit), false);
  accountEntry("/dashboard/sessions", "devices_outlined", t.text(tx::coreNavSessions), true);
  accountEntry("/dashboard/wallet", "wallet_outlined", t.text(tx::coreNavWallet), false);
  accountEntry("/dashboard/products", "wallet_outlined", t.text(tx::extProductsTitle), false);
  accountEntry("/dashboard/settings", "settings_outlined", t.text(tx::navSettings), true);
  // The theme and the language, which the settings page will hold, chosen
  // here in sheets of their own.
  auto choice = [&](const char* name, const char* icon, const QString& title, QCoro::Task<> (*choose)(QWidget*)) {
    auto* e = new DrawerEntry(QString(), QString::fromLatin1(icon), title, false, [self, choose] {
      // The sheet opens over the scaffold, not the drawer, which is closed first. The scaffold is
      // taken when the row is tapped, not when it is built.
      QPointer<DashboardScaffold> scaffold(self ? self->m_scaffold : nullptr);
      if (!scaffold) return;
      scaffold->closeDrawer();
      fireAndForget(choose(scaffold), QStringLiteral("drawer.appearance"));
    });
    // The empty route left the name as "drawer:", the same for both choices. A name of its own
    // lets the keyboard return to the right row and keeps the choice out of shownRoutes.
    e->setObjectName(QStringLiteral("drawer-choice:") + QString::fromLatin1(name));
    account->addEntry(e);
  };
  choice("appearance", "palette_outlined", t.text(tx::settingsAppearance), &AppearanceSheets::chooseTheme);
  choice("language", "language_outlined", t.text(tx::settingsLanguage), &AppearanceSheets::chooseLanguage);
  m_entries->addWidget(account);

  struct AnalyticsRow {
    const char* route;
    const char* icon;
    QString title;
  };
  const QList<AnalyticsRow> analytics = {{"/dashboard/reports", "chart_outlined", t.text(tx::coreNavReports)},
                                         {"/dashboard/temperature-logs", "chart_outlined", t.text(tx::coreNavTemperatureLog)},
                                         {"/dashboard/ir-logs", "history", t.text(tx::coreNavIrLog)}};
  // Filtered before anything is added, so the divider, the heading and the group are left out
  // together when no report is shown.
  QList<AnalyticsRow> analyticsShown;
  for (const auto& row : analytics)
    if (shown(QString::fromLatin1(row.route))) analyticsShown.append(row);
  if (!analyticsShown.isEmpty()) {
    m_entries->addWidget(drawerDivider(m_list));
    m_entries->addWidget(drawerHeading(t.text(tx::coreNavAnalytics), m_list));
    auto* reports = new DrawerGroup(QStringLiteral("analytics"), t.text(tx::coreNavReports), QStringLiteral("chart_outlined"),
                                    m_analyticsExpanded, [self](bool open) {
                                      if (self) self->m_analyticsExpanded = open;
                                    });
    for (const auto& row : analyticsShown)
      reports->addEntry(entry(QString::fromLatin1(row.route), QString::fromLatin1(row.icon), row.title));
    m_entries->addWidget(reports);
  }

  m_entries->addWidget(drawerDivider(m_list));
  m_entries->addWidget(drawerHeading(t.text(tx::coreNavWhatsNew), m_list));
  m_entries->addWidget(entry(QStringLiteral("/dashboard/whats-new"), QStringLiteral("book_outlined"), t.text(tx::coreNavWhatsNew)));
  // Takes the height left over when the list is shorter than the view, so the entries stay packed
  // at the top.
  m_entries->addStretch(1);

  // Top to bottom as read: the header, the entries, sign-out.
  QList<QWidget*> order = HalvixFocus::controlsIn(m_header);
  order += HalvixFocus::controlsIn(m_list);
  order.append(m_logout);
  // Done after the last entry is in place. The entries are new on each rebuild, so the order that
  // runs through them has to be laid again.
  HalvixFocus::chain(order);
  if (!focusedName.isEmpty()) refocusWhenShown(this, focusedName, 10);
}

// The scroll area's viewport and the list don't fill their backgrounds, so this surface is what
// shows behind the entries.
void DashboardDrawer::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.fillRect(rect(), c.surface);
  p.setPen(c.border);
  p.drawLine(rect().topRight(), rect().bottomRight());
}
