/*
 * Lets the user switch destinations of the bottom bar on or off and drag the pinned ones into
 * order. The constructor builds the frame once, while rebuild() replaces the whole scrolling
 * content from the stored pins and the company state. Switches and drag handles only ask NavPrefs
 * for a change, through toggle() and reorder(); the screen then follows the notifiers, whose
 * signals schedule a rebuild. m_entries links the two sides: rebuild() fills it in pinned order,
 * and a drop is measured against the positions of those rows.
 */
#include "features/settings/presentation/screens/nav_customize_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_settings.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/message_format.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/nav_prefs.h"
#include "core/shared/navigation/nav_registry.h"
#include "core/shared/navigation/product_nav_layout.h"
#include "core/shared/navigation/route_titles.h"
#include "core/shared/services/company_access.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace {

// The route whose entry can stand for the company instead. resolveItem() and the switch list both
// test against it, so the two lists swap the same entry.
constexpr const char* kConfiguration = "/dashboard/configuration";

// The grip of an order entry: pressing it and letting go elsewhere moves the entry.
class DragHandle final : public QLabel {
public:
  DragHandle(std::function<void(QPoint global)> onDrop, QWidget* parent) : QLabel(parent), m_onDrop(std::move(onDrop)) {
    setCursor(Qt::OpenHandCursor);
  }

protected:
  // Other buttons leave the flag false, so their release is ignored below.
  void mousePressEvent(QMouseEvent* event) override {
    m_dragging = event->button() == Qt::LeftButton;
    if (m_dragging) setCursor(Qt::ClosedHandCursor);
  }
  // Qt sends the release to the widget that got the press, even with the pointer far outside it.
  // The position is therefore passed on in global coordinates, which the receiver can compare with
  // any row. A plain click also ends up here and is sorted out by dropIndex().
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!m_dragging) return;
    m_dragging = false;
    setCursor(Qt::OpenHandCursor);
    if (m_onDrop) m_onDrop(event->globalPosition().toPoint());
  }

private:
  std::function<void(QPoint)> m_onDrop;
  bool m_dragging = false;
};

// The entry's place, in a small accent circle.
class PositionBadge final : public QWidget {
public:
  PositionBadge(int position, QWidget* parent) : QWidget(parent), m_position(position) { setFixedSize(28, 28); }

protected:
  void paintEvent(QPaintEvent*) override {
    // Colours are looked up at paint time, so a repaint picks up the theme then in force.
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = c.primary;
    fill.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(rect());
    p.setPen(c.primary);
    p.setFont(HalvixPaint::font(QStringLiteral("Inter"), 700, 12));
    p.drawText(rect(), Qt::AlignCenter, MessageFormat::formatInteger(QLocale().name(), m_position));
  }

private:
  int m_position;
};

QString itemTitle(const AppLocalizations& t, const NavItem& item) { return RouteTitles::ofDestination(t, item); }

}  // namespace

// The builder returns the screen without a parent, so whoever calls it has to take ownership.
void NavCustomizeScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("NavCustomizeScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new NavCustomizeScreen; });
}

// Turns a stored route into the entry to show. The company check comes first because the
// configuration route would otherwise match its own pinnable item. A route that matches nothing
// yields the home item, so the caller gets a usable entry in any case.
NavItem NavCustomizeScreen::resolveItem(const QString& route, bool hasCompany) {
  if (route == QLatin1String(kConfiguration) && substitutesCompany(hasCompany)) return NavRegistry::company();
  for (const NavItem& item : ProductNavLayout::pinnableFor())
    if (item.route == route) return item;
  return NavRegistry::home();
}

// A slot is a gap counted while the dragged entry is still in the list; the result is its index
// after removal. Moving down therefore subtracts one: from 1 to slot 3 gives 2, while from 2 to
// slot 0 stays 0. The gaps on both sides of the entry, slots 1 and 2 for entry 1, mean no move and
// give nullopt.
std::optional<int> NavCustomizeScreen::dropIndex(int from, int slot) {
  const int to = slot > from ? slot - 1 : slot;
  if (to == from) return std::nullopt;
  return to;
}

NavCustomizeScreen::NavCustomizeScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("nav-customize-screen"));
  m_body = new QWidget;
  m_bodyLayout = new QVBoxLayout(m_body);
  m_bodyLayout->setContentsMargins(0, 0, 0, 0);
  DashboardScaffoldOptions options;
  options.titleText = tx::settingsNavCustomizeTitle;
  options.currentRoute = QStringLiteral("/dashboard/settings");
  options.body = m_body;
  m_scaffold = new DashboardScaffold(std::move(options));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);
  m_rebuild = new QueuedRebuild(this, [this] {
    // The title belongs to the scaffold, outside the content that rebuild() replaces, so it is
    // refreshed separately.
    m_scaffold->setTitle(AppLocalizations::of(this).text(tx::settingsNavCustomizeTitle));
    rebuild();
  });
  connect(&NavPrefs::pinned(), &ChangeNotifier::changed, this, [this] { m_rebuild->schedule(); });
  connect(&CompanyAccess::hasCompany(), &ChangeNotifier::changed, this, [this] { m_rebuild->schedule(); });
  // Drawn directly with the values known so far, so the page is not blank while the loads run.
  // These start after the connections are made, so that no change they signal is missed.
  rebuild();
  fireAndForget(NavPrefs::load(), QStringLiteral("nav_customize.load"));
  fireAndForget(CompanyAccess::ensureLoaded(), QStringLiteral("nav_customize.companies"));
}

NavCustomizeScreen::~NavCustomizeScreen() = default;

// Positions in this list serve as slots, so it has to keep the pinned order. Rows already
// destroyed are skipped.
QList<QWidget*> NavCustomizeScreen::orderEntries() const {
  QList<QWidget*> out;
  for (const QPointer<QWidget>& e : m_entries)
    if (e) out.append(e);
  return out;
}

// The route is taken by value because the coroutine can outlive the caller's string.
QCoro::Task<> NavCustomizeScreen::toggle(QString route, bool pin) {
  QPointer<NavCustomizeScreen> self(this);
  // An empty result means the change was accepted, and the pinned notifier takes care of
  // redrawing; otherwise it holds the message to show. The screen may be destroyed during the
  // wait, so no member is touched before the check that follows.
  const std::optional<QString> refusal = co_await NavPrefs::setPinned(route, pin);
  if (!self) co_return;
  if (refusal) {
    HalvixSnackbar::show(this, *refusal);
    // The switch goes back to what is stored.
    m_rebuild->schedule();
  }
}

// Expects the final index from dropIndex(), not a slot. It uses no member after the wait and so
// needs no guard.
QCoro::Task<> NavCustomizeScreen::reorder(int from, int to) { co_await NavPrefs::reorder(from, to); }

void NavCustomizeScreen::dropEntry(int from, int slot) {
  if (const std::optional<int> to = dropIndex(from, slot))
    fireAndForget(reorder(from, *to), QStringLiteral("nav_customize.reorder"));
}

void NavCustomizeScreen::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const bool hasCompany = CompanyAccess::hasCompany().value();
  const QStringList pinned = NavPrefs::pinned().value();
  // Hidden at once because the old content stays in the layout until it is really deleted. The
  // deletion is deferred as one of its own handlers may still be running.
  if (m_content) {
    m_content->hide();
    m_content->deleteLater();
  }
  // The old rows are still alive at this point, so their guarded pointers would not be null yet.
  // Left in the list, they would come before the new rows and shift the slots.
  m_entries.clear();
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("nav-customize-list"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 24);
  column->setSpacing(20);

  auto* infoBox = new QWidget;
  auto* infoRow = new QHBoxLayout(infoBox);
  infoRow->setContentsMargins(0, 0, 0, 0);
  infoRow->setSpacing(12);
  auto* infoIcon = new QLabel(infoBox);
  infoIcon->setPixmap(NavGlyphs::pixmap(QStringLiteral("tune"), 20, c.primary, devicePixelRatioF()));
  infoRow->addWidget(infoIcon, 0, Qt::AlignTop);
  auto* infoText = new QLabel(t.text(tx::settingsNavCustomizeInfo, NavPrefs::maxPinned), infoBox);
  infoText->setObjectName(QStringLiteral("nav-customize-info"));
  infoText->setTextFormat(Qt::PlainText);
  infoText->setWordWrap(true);
  infoText->setStyleSheet(QStringLiteral("color:%1;").arg(c.text.name()));
  infoRow->addWidget(infoText, 1);
  auto* info = new HvSurface(infoBox);
  column->addWidget(info);

  QPointer<NavCustomizeScreen> self(this);
  // With fewer than two pins there is nothing to reorder, so the section is left out.
  if (pinned.size() >= 2) {
    auto* order = new HalvixSettingsSection(t.text(tx::settingsNavOrderTitle), content);
    order->setObjectName(QStringLiteral("nav-customize-order"));
    for (int i = 0; i < pinned.size(); ++i) {
      const NavItem item = resolveItem(pinned.at(i), hasCompany);
      auto* entry = new QWidget;
      entry->setObjectName(QStringLiteral("navorder_") + pinned.at(i));
      entry->setProperty("title", itemTitle(t, item));
      auto* row = new QHBoxLayout(entry);
      row->setContentsMargins(14, 10, 14, 10);
      row->setSpacing(12);
      row->addWidget(new PositionBadge(i + 1, entry));
      auto* name = new QLabel(itemTitle(t, item), entry);
      name->setObjectName(QStringLiteral("navorder-title"));
      name->setTextFormat(Qt::PlainText);
      name->setStyleSheet(QStringLiteral("color:%1;").arg(c.text.name()));
      row->addWidget(name, 1);
      auto* handle = new DragHandle(
          [self, i](QPoint global) {
            if (!self) return;
            // The slot is the first entry whose middle lies below the drop.
            const QList<QWidget*> entries = self->orderEntries();
            // Starts as the gap after the last entry, which is kept if the drop lies below all the
            // middles. With middles at 20, 60 and 100, a drop at 70 gives slot 2, and entry 0 then
            // moves to index 1.
            int slot = int(entries.size());
            for (int k = 0; k < entries.size(); ++k) {
              // Measured at the time of the drop, so scrolling since the build is accounted for.
              const QRect r(entries.at(k)->mapToGlobal(QPoint(0, 0)), entries.at(k)->size());
              if (global.y() < r.center().y()) {
                slot = k;
                break;
              }
            }
            self->dropEntry(i, slot);
          },
          entry);
      handle->setObjectName(QStringLiteral("navorder-handle"));
      handle->setPixmap(NavGlyphs::pixmap(QStringLiteral("menu"), 20, c.textMuted, devicePixelRatioF()));
      row->addWidget(handle);
      order->addRow(entry);
      m_entries.append(entry);
    }
    column->addWidget(order);
  }

  auto* bar = new HalvixSettingsSection(t.text(tx::settingsNavBottomBarCount, int(pinned.size()), NavPrefs::maxPinned), content);
  bar->setObjectName(QStringLiteral("nav-customize-bar"));
  const NavItem& home = NavRegistry::home();
  auto* homeRow = new HalvixSettingsRow(itemTitle(t, home), NavGlyphs::icon(QStringLiteral("home_outlined"), 20, c.primary));
  homeRow->setObjectName(QStringLiteral("nav-item-home"));
  homeRow->setSubtitle(t.text(tx::settingsNavHomeAlwaysFirst));
  // Home always stands first: its switch is on and cannot be changed.
  auto* homeSwitch = new HalvixSwitch(true);
  homeSwitch->setAccessibleName(itemTitle(t, home));
  homeSwitch->setObjectName(QStringLiteral("nav-switch-home"));
  homeRow->setTrailing(homeSwitch);
  bar->addRow(homeRow);
  for (const NavItem& item : ProductNavLayout::pinnableFor()) {
    // The same condition as in resolveItem(). Only title, icon and subtitle change; the switch
    // below still pins the configuration route itself.
    const bool substitutes = item.route == QLatin1String(kConfiguration) && substitutesCompany(hasCompany);
    const QString title = substitutes ? t.text(tx::settingsNavItemCompanyLabel, itemTitle(t, item)) : itemTitle(t, item);
    const QString glyph = substitutes ? QStringLiteral("business") : item.icon;
    // The outlined drawing is preferred, and the plain glyph is the fallback where no outlined one
    // is known.
    const QIcon icon = NavGlyphs::knows(glyph + QStringLiteral("_outlined"))
                           ? NavGlyphs::icon(glyph + QStringLiteral("_outlined"), 20, c.primary)
                           : NavGlyphs::icon(glyph, 20, c.primary);
    auto* row = new HalvixSettingsRow(title, icon);
    // The last path segment, so "/dashboard/configuration" gives the object name
    // "nav-item-configuration".
    const QString key = item.route.section(QLatin1Char('/'), -1);
    row->setObjectName(QStringLiteral("nav-item-") + key);
    if (substitutes) row->setSubtitle(t.text(tx::settingsNavConfigCompanySubtitle));
    // Copied for the handler, which runs long after the list behind `item` is gone.
    const QString route = item.route;
    auto* sw = new HalvixSwitch(NavPrefs::isPinned(route), [self, route](bool v) {
      if (self) fireAndForget(self->toggle(route, v), QStringLiteral("nav_customize.toggle"));
    });
    sw->setAccessibleName(title);
    sw->setObjectName(QStringLiteral("nav-switch-") + key);
    row->setTrailing(sw);
    bar->addRow(row);
  }
  column->addWidget(bar);
  column->addStretch(1);
  scroll->setWidget(content);
  // The scroll area owns the content and its rows, so the next rebuild removes everything through
  // this one pointer.
  m_content = scroll;
  m_bodyLayout->addWidget(scroll);
}
