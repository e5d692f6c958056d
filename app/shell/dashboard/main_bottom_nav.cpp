/*
 * Shows a row of destinations, lights the one for the page's section, and turns a press into
 * either a navigation or a spoken request. The bar owns the state and replaces its destinations as
 * a whole whenever the pins, the company, the session, the language or the section changes. A
 * destination tells a tap from a hold with a timer and reports back to the bar, which navigates or
 * drives the voice controller. While a hold lasts, rebuilding is put off, because the pressed
 * widget has to be there to receive the release.
 */
#include "shell/dashboard/main_bottom_nav.h"

#include "core/app_root/account_session.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_focus.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/design_system/widgets/halvix_pressable.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/services/realtime/unread_service.h"
#include "core/shared/navigation/nav_prefs.h"
#include "core/shared/navigation/product_nav_layout.h"
#include "core/shared/navigation/route_titles.h"
#include "core/shared/services/company_access.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/voice_assist/hold_to_talk_controller.h"
#include "shell/dashboard/count_badge.h"
#include "shell/dashboard/dashboard_navigation.h"
#include "l10n/app_localizations.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <utility>

namespace {

// One destination: its icon (the selected form when selected), a badge for
// messages, the listening dot for the AI destinations.
class BottomDestination final : public HalvixPressable {
public:
  BottomDestination(MainBottomNav* bar, NavItem item, bool selected)
      : HalvixPressable(QAccessible::PageTab), m_bar(bar), m_item(std::move(item)), m_selected(selected) {
    // The object name carries the route. The bar uses it to find a destination, to give the focus
    // back after a rebuild and to tell which ones show the listening dot.
    setObjectName(QStringLiteral("bottom-nav:") + m_item.route);
    const QString title = RouteTitles::ofDestination(AppLocalizations::of(bar), m_item);
    setToolTip(title);
    setName(title);
    setSelected(selected);
    setArrowKeys(Qt::Horizontal);
    setOnActivate([this] { m_bar->tap(m_item.route); });
    setProperty(HalvixFocusRing::radiusProperty, 18);
    setMinimumWidth(56);
    m_icon = new BadgedIcon(QPixmap(), 25, this);
    if (m_item.route == QLatin1String("/dashboard/messages")) m_icon->badge()->follow([]() -> ValueNotifier<int>& { return UnreadService::instance().dmCount(); });
    HalvixContext::onThemeChanged(this, [this] { restyle(); });
  }
  bool isSelected() const { return m_selected; }
  void setListening(bool listening) {
    m_listening = listening;
    update();
  }
  bool showsListeningDot() const { return m_listening; }

protected:
  void resizeEvent(QResizeEvent*) override {
    m_icon->move((width() - m_icon->width()) / 2, (height() - m_icon->height()) / 2);
  }
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_selected) {
      p.setPen(Qt::NoPen);
      p.setBrush(HalvixPaint::withAlpha(c.primary, 0.14));
      // Centred on the destination: at 100 by 50 the pill covers x 20 to 80 and y 7 to 43.
      const QRectF pill(width() / 2.0 - 30, height() / 2.0 - 18, 60, 36);
      p.drawRoundedRect(pill, 18, 18);
    }
    if (m_listening) {
      p.setPen(Qt::NoPen);
      p.setBrush(c.alert);
      // The dot is placed from the icon's geometry, so it follows the icon when resizeEvent
      // centres it again.
      const QRect icon = m_icon->geometry();
      p.drawEllipse(QPointF(icon.right() - 6, icon.top() + 8), 4.5, 4.5);
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    m_held = false;
    if (!MainBottomNav::isHoldToTalk(m_item.route)) return;
    // The bar may replace this destination before the delay is over, so the callback checks that
    // it still exists.
    QPointer<BottomDestination> self(this);
    m_holdTimer = Clock::instance().startTimer(MainBottomNav::holdDelay, false, this, [self] {
      if (!self) return;
      self->m_held = true;
      self->m_bar->startHold(self->m_item.route);
    });
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Cancelled before anything else, so that a short press cannot turn into a hold after the
    // release. On an AI destination a release after 300 ms is a tap; after 700 ms the timer has
    // fired, and the release ends the hold without navigating.
    m_holdTimer.cancel();
    if (m_held) {
      // Reset before endHold, which may rebuild the bar and discard this destination. The
      // discarding uses deleteLater, so the object outlives this handler.
      m_held = false;
      m_bar->endHold();
      return;
    }
    if (rect().contains(event->position().toPoint())) m_bar->tap(m_item.route);
  }

private:
  // The colour is part of the pixmap, so a new theme needs a new glyph. The pill and the dot read
  // their colours when they are painted.
  void restyle() {
    const HalvixColors c = hv(this);
    const QColor color = m_selected ? c.primary : c.textMuted;
    m_icon->setIcon(NavGlyphs::pixmap(m_selected ? m_item.selectedIcon : m_item.icon, 25, color, devicePixelRatioF()));
  }
  MainBottomNav* m_bar;
  NavItem m_item;
  bool m_selected;
  bool m_listening = false;
  bool m_held = false;
  BadgedIcon* m_icon = nullptr;
  ClockTimer m_holdTimer;
};
}  // namespace

MainBottomNav::MainBottomNav(const QString& currentRoute, QWidget* parent)
    : QWidget(parent), m_currentRoute(currentRoute), m_section(currentRoute) {
  setObjectName(QStringLiteral("main-bottom-nav"));
  setFixedHeight(barHeight);
  HalvixFocus::markArrowScope(this);
  // Snack bars float above the bar: one that waits for its action stays until
  // used, and must not hide the places meanwhile.
  HalvixSnackbar::keepClearOf(this);
  m_row = new QHBoxLayout(this);
  m_row->setContentsMargins(12, 8, 12, 8);
  m_row->setSpacing(4);
  connect(&NavPrefs::pinned(), &ChangeNotifier::changed, this, [this] { rebuild(); });
  AccountSession::forEachSession(this, [this](AccountSession&) {
    connect(&CompanyAccess::hasCompany(), &ChangeNotifier::changed, this, [this] { rebuild(); });
  });
  connect(&AccountSession::events(), &AccountSessionEvents::began, this, [this] { rebuild(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { rebuild(); });
  // Neither load is waited for. The rebuild below works with the values at hand, and later changes
  // come in through the connections made above.
  fireAndForget(NavPrefs::load(), QStringLiteral("bottom_nav.pins"));
  fireAndForget(CompanyAccess::ensureLoaded(), QStringLiteral("bottom_nav.company"));
  HalvixContext::onThemeChanged(this, [this] { update(); });
  rebuild();
}

// Defined here, where HoldToTalkController is a complete type, as the unique_ptr member needs. The
// controller exists only if something was held, hence the check.
MainBottomNav::~MainBottomNav() {
  if (m_hold) m_hold->dispose();
}

bool MainBottomNav::isHoldToTalk(const QString& route) {
  return route == QLatin1String("/dashboard/ai") || route == QLatin1String("/dashboard/ai-room") ||
         route == QLatin1String("/dashboard/qov-agent");
}

// Home is the fallback and is not compared, so the loop starts at 1. If "/dashboard/ai" (13
// characters) and "/dashboard/ai/history" (21) were both pinned, "/dashboard/ai/history/3" would
// match both and the longer would win. With equal lengths the first one stays.
int MainBottomNav::selectedIndexFor(const QList<NavItem>& items, const QString& currentRoute) {
  int best = 0;
  qsizetype bestLength = -1;
  for (int i = 1; i < items.size(); ++i) {
    const QString& route = items[i].route;
    const bool matches = currentRoute == route || currentRoute.startsWith(route + QLatin1Char('/'));
    if (matches && route.size() > bestLength) {
      best = i;
      bestLength = route.size();
    }
  }
  return best;
}

int MainBottomNav::selectedIndex() const {
  const int index = selectedIndexFor(m_items, m_section);
  // Home is lit on Home and what was opened from it; a section of its own
  // that is not on the bar (Settings, Wallet …) lights nothing.
  if (index == 0 && !m_items.isEmpty() && m_section != m_items.first().route) return -1;
  return index;
}

QWidget* MainBottomNav::destinationWidget(const QString& route) const {
  return findChild<QWidget*>(QStringLiteral("bottom-nav:") + route);
}

void MainBottomNav::rebuild() {
  if (m_holding) {
    m_rebuildAfterHold = true;
    return;
  }
  // The keyboard stays on the destination it was on. A destination leaves
  // the row without a parent of its own for a moment: a widget without a
  // parent is a window, and one that had the keyboard would take the
  // window's activation with it.
  QWidget* focused = QApplication::focusWidget();
  // Kept by name, since the widget itself is about to be replaced. Focus outside the bar leaves
  // the name empty, and nothing is restored later.
  const QString focusedName = focused && m_buttons.contains(focused) ? focused->objectName() : QString();
  for (QWidget* b : m_buttons) {
    m_row->removeWidget(b);
    b->hide();
    b->deleteLater();
  }
  m_buttons.clear();
  m_items = ProductNavLayout::bottomBar(NavPrefs::pinned().value(), CompanyAccess::hasCompany().value());
  const int selected = selectedIndex();
  for (int i = 0; i < m_items.size(); ++i) {
    auto* destination = new BottomDestination(this, m_items[i], i == selected);
    // A new destination starts without the dot, so it takes over the controller's present state
    // instead of waiting for the next change.
    if (isHoldToTalk(m_items[i].route)) destination->setListening(isListening());
    m_row->addWidget(destination, 1);
    m_buttons.append(destination);
  }
  if (!focusedName.isEmpty())
    QMetaObject::invokeMethod(this, [this, focusedName] {
      if (QWidget* again = findChild<QWidget*>(focusedName); again && HalvixFocus::canTake(again))
        again->setFocus(Qt::OtherFocusReason);
    }, Qt::QueuedConnection);
}

void MainBottomNav::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The page is on its navigator by now, so the page it was opened from is known.
  const QString section = DashboardNavigation::sectionOf(this, m_currentRoute);
  // The constructor has already built the row for the page's own route, so another rebuild is
  // needed only if the page turns out to belong elsewhere.
  if (section == m_section) return;
  m_section = section;
  rebuild();
}

// Passes the page's own route and not m_section, so on a page opened from a lit destination,
// tapping that destination still leads back to it.
void MainBottomNav::tap(const QString& route) { DashboardNavigation::fromBottomBar(this, m_currentRoute, route); }

// Made on the first hold and kept for later ones, so the listener is connected once. All
// hold-to-talk destinations share it and show the dot together.
HoldToTalkController& MainBottomNav::holdController() {
  if (!m_hold) {
    m_hold = HoldToTalkController::create();
    connect(&m_hold->listening(), &ChangeNotifier::changed, this, [this] {
      for (QWidget* b : m_buttons) {
        // The cast holds because rebuild puts nothing but BottomDestination into m_buttons.
        auto* d = static_cast<BottomDestination*>(b);
        if (isHoldToTalk(d->objectName().mid(QStringLiteral("bottom-nav:").size()))) d->setListening(isListening());
      }
    });
  }
  return *m_hold;
}

bool MainBottomNav::isListening() const { return m_hold && m_hold->listening().value(); }

void MainBottomNav::startHold(const QString&) {
  // Set before listening starts, so that a rebuild asked for from here on is put off.
  m_holding = true;
  fireAndForget(holdController().startListening(), QStringLiteral("bottom_nav.hold"));
}

void MainBottomNav::endHold() {
  // Has to be cleared before the rebuild below, which would otherwise put itself off again.
  // Several requests made during the hold end in a single rebuild.
  m_holding = false;
  if (m_hold) fireAndForget(m_hold->stopListening(), QStringLiteral("bottom_nav.hold"));
  if (std::exchange(m_rebuildAfterHold, false)) rebuild();
}

void MainBottomNav::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  // The key names both colours used in the picture, so a theme with other colours gets a picture
  // of its own; size and pixel ratio are passed separately.
  const QString key = QStringLiteral("bottom-nav:%1:%2").arg(c.scrim.rgba()).arg(c.surface.rgba());
  p.drawPixmap(QPointF(0, 0), HalvixPaint::cachedPicture(key, size(), devicePixelRatioF(), [&](QPainter& q) {
    // A soft shadow above, then the bar with rounded top corners.
    for (int i = 0; i < 6; ++i) {
      q.setPen(HalvixPaint::withAlpha(c.scrim, 0.05 * (6 - i) / 6.0));
      q.drawLine(QPointF(18, i), QPointF(width() - 18, i));
    }
    q.setPen(Qt::NoPen);
    q.setBrush(c.surface);
    q.drawPath(HalvixPaint::roundedRect(QRectF(0, 2, width(), height() - 2), 18, 18, 0, 0));
  }));
}
