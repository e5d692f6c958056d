#include "core/widgets/dashboard/dashboard_scaffold.h"

#include "core/config/app_config.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_focus.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/page_assist/page_assist_actions.h"
#include "core/page_assist/page_body_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_layer.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/navigation/product_nav_layout.h"
#include "core/shared/services/user_service.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/dashboard/dashboard_chrome.h"
#include "core/widgets/dashboard/dashboard_shell.h"
#include "core/widgets/dashboard/keyboard_shortcuts_sheet.h"
#include "l10n/app_localizations.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/common.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {
QCoro::Task<> scaffoldPop(QPointer<Navigator> nav) {
  if (nav) co_await nav->maybePop();
}

// The dimmed page behind the open drawer; a click closes the drawer.
class DrawerScrim final : public QWidget {
public:
  DrawerScrim(QWidget* parent, std::function<void()> onClick) : QWidget(parent), m_onClick(std::move(onClick)) {
    setObjectName(QStringLiteral("dashboard-drawer-scrim"));
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), HalvixPaint::withAlpha(hv(this).scrim, 0.45));
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (m_onClick) m_onClick();
  }

private:
  std::function<void()> m_onClick;
};

QToolButton* scaffoldIconButton(const char* name, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoRaise(true);
  b->setIconSize(QSize(22, 22));
  b->setFixedSize(40, 40);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}
}  // namespace

DashboardScaffold::DashboardScaffold(DashboardScaffoldOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  if (m_options.titleText) m_options.title = m_options.titleText(AppLocalizations::of(this));
  setObjectName(QStringLiteral("dashboard-scaffold"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  m_appBar = new QWidget(this);
  m_appBar->setObjectName(QStringLiteral("dashboard-app-bar"));
  m_appBar->setFixedHeight(58);
  auto* row = new QHBoxLayout(m_appBar);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(4);
  if (!m_options.hideDrawer) {
    m_menu = scaffoldIconButton("app-bar-menu", m_appBar);
    connect(m_menu, &QToolButton::clicked, this, [this] { openDrawer(); });
    row->addWidget(m_menu);
  }
  m_back = scaffoldIconButton("app-bar-back", m_appBar);
  m_back->hide();
  connect(m_back, &QToolButton::clicked, this, [this] {
    if (m_options.onBack) {
      m_options.onBack();
      return;
    }
    fireAndForget(scaffoldPop(QPointer<Navigator>(Navigator::of(this))), QStringLiteral("scaffold.back"));
  });
  row->addWidget(m_back);
  if (QWidget* leading = m_options.leading) {
    leading->setParent(m_appBar);
    row->addWidget(leading);
    leading->installEventFilter(this);
  }
  if (m_options.titleWidget) {
    row->addWidget(m_options.titleWidget, 1);
  } else {
    m_title = new HalvixTextLabel(m_appBar);
    m_title->setObjectName(QStringLiteral("app-bar-title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);
  }
  // The page's help and its assistant come first among the actions.
  m_assist = new PageAssistActions(m_options.currentRoute, pageTitle(), m_appBar);
  row->addWidget(m_assist);
  // The title is read when a panel opens: a page may change it (a mode, a language).
  m_assist->setTitleSource([this] { return pageTitle(); });
  for (QWidget* action : m_options.actions) row->addWidget(action);
  for (QWidget* action : DashboardChrome::current().appBarActions(m_appBar, !m_options.hideAccountAvatar))
    row->addWidget(action);
  column->addWidget(m_appBar);

  QWidget* body = m_options.makeBody ? m_options.makeBody(this) : m_options.body;
  m_options.makeBody = nullptr;
  if (!body) body = new QWidget(this);
  m_options.body = body;
  if (body->parentWidget() != this) body->setParent(this);
  // The page AI reads what this body shows.
  new PageBodyScope(m_options.currentRoute, body);
  column->addWidget(body, 1);
  if (m_options.floatingActionButton) {
    m_fabBand = new QWidget(this);
    m_fabBand->setObjectName(QStringLiteral("dashboard-fab-band"));
    column->addWidget(m_fabBand);
  }

  if (!m_options.hideBottomNav) {
    m_bottomNav = DashboardChrome::current().bottomBar(m_options.currentRoute, this);
    if (m_bottomNav) column->addWidget(m_bottomNav);
  }
  if (QWidget* fab = m_options.floatingActionButton) {
    fab->setParent(this);
    fab->raise();
    // A page that hides its button gets the strip back.
    fab->installEventFilter(this);
    updateFabBand();
  }

  auto* refreshKey = new QShortcut(QKeySequence::Refresh, this);
  refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
  connect(refreshKey, &QShortcut::activated, this, [this] { fireAndForget(refresh(), QStringLiteral("scaffold.refresh")); });
  new WheelPull(m_options.body, [this] { fireAndForget(refresh(), QStringLiteral("scaffold.pull")); });
  // Ctrl+1, Ctrl+2 … go to the places of the bottom bar in the order it
  // shows them, from any page; Ctrl+K and Ctrl+F to the page's search, where
  // it has one (a field, or a list that finds what is typed on it: the keys
  // go to its first entry, or stay on the one they are on); Ctrl+/ lists
  // the keys. They work wherever the keys are in
  // the window (the page's frame itself after a panel closed, say), for the
  // page on top: a dialog or a sheet over it keeps them.
  const auto windowKey = [this](const QKeySequence& keys, std::function<void()> run) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, run = std::move(run)] {
      const Navigator* nav = Navigator::of(this);
      if (nav && nav->currentRoute() != Route::of(this)) return;
      run();
    });
  };
  for (int i = 0; i < 9; ++i) windowKey(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)), [this, i] { openPlace(i); });
  windowKey(QKeySequence(Qt::CTRL | Qt::Key_Slash),
            [this] { fireAndForget(KeyboardShortcutsSheet::open(this), QStringLiteral("scaffold.shortcuts")); });
  for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_K), QKeySequence(QKeySequence::Find)}) {
    windowKey(keys, [this] {
      for (QWidget* field : m_options.body->findChildren<QWidget*>()) {
        if (!field->property(HalvixSearchField::pageSearchProperty).toBool() || !field->isVisible()) continue;
        if (HalvixFocus::canTake(field)) {
          field->setFocus(Qt::ShortcutFocusReason);
          if (auto* line = qobject_cast<QLineEdit*>(field)) line->selectAll();
          return;
        }
        if (field->isAncestorOf(QApplication::focusWidget())) return;
        // A list that makes its entries as they scroll in brings one in itself.
        bool taken = false;
        if (field->metaObject()->indexOfMethod("takeKeys()") >= 0 &&
            QMetaObject::invokeMethod(field, "takeKeys", Q_RETURN_ARG(bool, taken)) && taken)
          return;
        if (QWidget* entry = HalvixFocus::first(field)) {
          entry->setFocus(Qt::ShortcutFocusReason);
          return;
        }
      }
    });
  }
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] {
    if (m_options.titleText) setTitle(m_options.titleText(AppLocalizations::of(this)));
    restyle();
  });
}

DashboardScaffold::~DashboardScaffold() = default;

void DashboardScaffold::openPlace(int index) {
  DashboardChrome& chrome = DashboardChrome::current();
  const QStringList places = chrome.places();
  if (places.isEmpty()) {
    if (index < DashboardShell::tabCount) openPlace(DashboardShell::tabRoutes().at(index));
    return;
  }
  if (index < places.size()) chrome.openPlace(this, m_options.currentRoute, places.at(index));
}

// As the bottom bar goes there: the tab in place when this page is one, back
// to the tabs under a pushed page, or the tabs made anew.
void DashboardScaffold::openPlace(const QString& route) {
  if (DashboardShell* shell = DashboardShell::of(this)) {
    shell->selectRoute(route);
    return;
  }
  Navigator* nav = Navigator::of(this);
  if (!nav) return;
  for (const Route* r : nav->routes()) {
    auto* shell = r->page() ? qobject_cast<DashboardShell*>(r->page()) : nullptr;
    if (!shell) continue;
    nav->popUntil([shell](const Route& under) { return under.page() == shell; });
    shell->selectRoute(route);
    return;
  }
  nav->pushNamedAndRemoveAll(route);
}

QString DashboardScaffold::pageTitle() const {
  if (!m_options.title.isEmpty()) return m_options.title;
  // A page that draws its own title shows it in a label: the conversation header's, or the widget itself.
  if (QWidget* own = m_options.titleWidget) {
    auto* label = qobject_cast<QLabel*>(own);
    if (!label) label = own->findChild<QLabel*>(QStringLiteral("conversation-title"));
    if (label && !label->text().trimmed().isEmpty()) return label->text().trimmed();
  }
  if (auto t = ProductNavLayout::localisedTitleForRoute(AppLocalizations::of(this), m_options.currentRoute)) return *t;
  const QString name = AppConfig::current().displayName;
  return name.isEmpty() ? QStringLiteral("Halvix") : name;
}

bool DashboardScaffold::showsBack() const {
  if (m_options.hideBack) return false;
  if (m_options.leading && m_options.leading->isVisibleTo(m_appBar)) return false;
  const Navigator* nav = Navigator::of(this);
  const bool canPop = nav && nav->canPop();
  return canPop || (m_options.showBack && m_options.onBack);
}

void DashboardScaffold::updateBack() { m_back->setVisible(showsBack()); }

bool DashboardScaffold::eventFilter(QObject* watched, QEvent* event) {
  const bool shownOrHidden = event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent;
  if (watched == m_options.leading && shownOrHidden) updateBack();
  if (watched == m_options.floatingActionButton && (shownOrHidden || event->type() == QEvent::LayoutRequest)) {
    updateFabBand();
    layoutOverlays();
  }
  return QWidget::eventFilter(watched, event);
}

void DashboardScaffold::restyle() {
  const HalvixColors c = hv(this);
  setAttribute(Qt::WA_OpaquePaintEvent, c.bg.alpha() == 255);
  const AppLocalizations& t = AppLocalizations::of(this);
  if (m_menu) {
    m_menu->setIcon(NavGlyphs::icon(QStringLiteral("menu"), 22, c.text));
    m_menu->setToolTip(t.text(tx::a11yOpenMenu));
  }
  m_back->setIcon(NavGlyphs::icon(QStringLiteral("back"), 22, c.text, layoutDirection()));
  m_back->setToolTip(t.text(tx::commonBack));
  if (m_title) {
    HalvixPaint::styleLabel(m_title, HalvixPaint::font(QStringLiteral("Inter"), 700, 18), c.text);
    // One line, shortened to fit.
    m_title->setText(QFontMetrics(m_title->font()).elidedText(m_options.title, Qt::ElideRight, std::max(40, m_title->width())));
    m_title->setToolTip(m_options.title);
  }
  update();
}

void DashboardScaffold::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.fillRect(rect(), c.bg);
  // An opaque page covers all it stands on: what lies under it is not
  // painted first on every change inside it (a message on the inbox).
  setAttribute(Qt::WA_OpaquePaintEvent, c.bg.alpha() == 255);
  p.fillRect(m_appBar->geometry(), c.surface);
  p.setPen(c.border);
  p.drawLine(m_appBar->geometry().bottomLeft(), m_appBar->geometry().bottomRight());
}

void DashboardScaffold::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The back arrow points the way the language reads; the floating button sits at the line's end.
  if (event->type() == QEvent::LayoutDirectionChange) {
    restyle();
    layoutOverlays();
  }
}

void DashboardScaffold::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The pages below may go after this one shows (a fresh stack): the back
  // button follows the stack.
  if (Navigator* nav = Navigator::of(this); nav && nav != m_watchedNavigator) {
    m_watchedNavigator = nav;
    connect(nav, &Navigator::stackChanged, this, [this] { updateBack(); });
  }
  updateBack();
  restyle();
}

void DashboardScaffold::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutOverlays();
  if (m_title) restyle();
}

// The strip is as tall as the button with its gaps (the page above ends with
// a margin of its own), and only there while the button is.
void DashboardScaffold::updateFabBand() {
  QWidget* fab = m_options.floatingActionButton;
  if (!m_fabBand || !fab) return;
  // The height the button takes when it is laid out (adjustSize).
  const int height = std::clamp(fab->sizeHint().height(), fab->minimumHeight(), fab->maximumHeight());
  m_fabBand->setFixedHeight(height + fabGap + fabGap / 2);
  m_fabBand->setVisible(!fab->isHidden());
}

void DashboardScaffold::layoutOverlays() {
  if (QWidget* fab = m_options.floatingActionButton) {
    fab->adjustSize();
    // At the end of the line: the left in right-to-left layouts.
    const int x = layoutDirection() == Qt::RightToLeft ? 16 : width() - fab->width() - 16;
    // In the strip above the bottom bar, which the layout keeps free for it.
    const int bottom = m_bottomNav ? m_bottomNav->height() : 0;
    fab->move(x, height() - bottom - fab->height() - fabGap);
  }
  if (m_scrim) m_scrim->setGeometry(rect());
  if (m_drawer) {
    // The drawer opens from the leading edge: the right one in right-to-left layouts.
    const int w = std::min(DashboardChrome::current().drawerWidth(), width());
    m_drawer->setGeometry(layoutDirection() == Qt::RightToLeft ? width() - w : 0, 0, w, height());
  }
}

void DashboardScaffold::openDrawer() {
  if (m_options.hideDrawer || m_drawer) return;
  QPointer<DashboardScaffold> self(this);
  m_scrim = new DrawerScrim(this, [self] {
    if (self) self->closeDrawer();
  });
  m_drawer = DashboardChrome::current().drawer(m_options.currentRoute, this);
  if (!m_drawer) {
    delete m_scrim.data();
    return;
  }
  // A message shows beside the drawer, not over its entries.
  HalvixSnackbar::keepClearOf(m_drawer);
  layoutOverlays();
  m_scrim->show();
  m_scrim->raise();
  m_drawer->show();
  m_drawer->raise();
  // The keyboard goes into the drawer, so Tab walks its entries and Escape closes it.
  QWidget* focused = QApplication::focusWidget();
  m_focusBeforeDrawer = focused && isAncestorOf(focused) ? focused : nullptr;
  HalvixFocus::enter(m_drawer);
  // Wherever a click inside the drawer left the keyboard (a scroll area
  // takes it), Escape closes the drawer.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_drawer);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, [self] {
    if (self) self->closeDrawer();
  });
}

void DashboardScaffold::keyPressEvent(QKeyEvent* event) {
  // Keys the drawer's entries and the page leave unhandled come up to here:
  // Escape (and the platform's Back, Alt+Left) closes the drawer, else
  // leaves the page as its back button does.
  const bool back = event->key() == Qt::Key_Escape || event->matches(QKeySequence::Back);
  if (back && m_drawer) {
    event->accept();
    closeDrawer();
    return;
  }
  if (back && m_back->isVisible() && m_back->isEnabled()) {
    event->accept();
    m_back->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

QList<QWidget*> DashboardScaffold::focusOrder() const {
  QList<QWidget*> order = HalvixFocus::controlsIn(m_appBar);
  order += HalvixFocus::controlsIn(m_options.body);
  if (QWidget* fab = m_options.floatingActionButton) order += fab->focusPolicy() & Qt::TabFocus ? QList<QWidget*>{fab} : HalvixFocus::controlsIn(fab);
  if (m_bottomNav) order += HalvixFocus::controlsIn(m_bottomNav);
  return order;
}

bool DashboardScaffold::focusNextPrevChild(bool next) {
  QList<QWidget*> order = focusOrder();
  // Then what the app-wide layers show over every page (a screened call's card).
  order += AppLayer::tabStops();
  return HalvixFocus::cycleAmong(order, next) || QWidget::focusNextPrevChild(next);
}

void DashboardScaffold::closeDrawer() {
  // The drawer starts over each time it opens.
  if (m_drawer) {
    if (m_focusBeforeDrawer && (m_drawer->hasFocus() || m_drawer->isAncestorOf(QApplication::focusWidget())))
      m_focusBeforeDrawer->setFocus(Qt::OtherFocusReason);
    m_drawer->hide();
    m_drawer->deleteLater();
    m_drawer = nullptr;
  }
  if (m_scrim) {
    m_scrim->hide();
    m_scrim->deleteLater();
    m_scrim = nullptr;
  }
}

void DashboardScaffold::setTitle(const QString& title) {
  m_options.title = title;
  if (m_assist) m_assist->setTitle(pageTitle());
  if (m_title) restyle();
}

QCoro::Task<> DashboardScaffold::refresh() {
  if (m_refreshing) co_return;
  QPointer<DashboardScaffold> self(this);
  m_refreshing = true;
  if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
  UserService::forgetCachedProfile();
  // A copy: the page's reload may take this frame down with it.
  if (const auto reload = m_options.onRefresh) reload();
  co_await delay(refreshPause);
  if (self) m_refreshing = false;
}
