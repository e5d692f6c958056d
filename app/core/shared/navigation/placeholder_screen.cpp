/*
 * Shows a "coming soon" page for a route, with optional rows that lead to pages which can be
 * opened. Rows, screen titles and the surrounding frame are registered in NavigationProcessState
 * and read when a page is made or rebuilt. page() either hands the new screen to the frame or
 * gives it its own app bar, and a non-null m_bar then marks the standalone form, on which focus
 * and Escape depend. A rebuild replaces the whole body, and the bar if there is one.
 */
#include "core/shared/navigation/placeholder_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_settings.h"
#include "core/design_system/halvix_texts.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/navigation_process_state.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route_titles.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "l10n/keys/common.h"
#include "l10n/keys/core.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QShowEvent>
#include <QStringList>
#include <QVBoxLayout>

namespace {
// The rows registered by the window that is up, by the route of their page.
QHash<QString, QList<ComingSoonEntry>>& comingSoonEntries() {
  return NavigationProcessState::instance().comingSoonEntries.get();
}

// The titles of screens pushed by name, by screen.
QHash<QString, PlaceholderScreen::Title>& comingSoonScreenTitles() {
  return NavigationProcessState::instance().comingSoonTitles.get();
}

// The frame installed by the window that is up.
PlaceholderScreen::Frame& comingSoonFrame() {
  return NavigationProcessState::instance().comingSoonFrame.get();
}

// Prefers the navigator around the widget, which takes arguments of any type. The fallback takes a
// map only, so there an argument such as the number 7 arrives as an empty map.
void comingSoonPush(QWidget* from, const QString& route, const QVariant& arguments) {
  if (Navigator* nav = from ? Navigator::of(from) : nullptr) {
    // The lambda captures nothing and gets its values as parameters: those are kept in the
    // coroutine's frame, while captures would go with the temporary lambda at the end of this
    // statement. The result of the pushed route is dropped.
    fireAndForget([](QPointer<Navigator> n, QString name, QVariant args) -> QCoro::Task<> {
      if (n) (void)co_await n->push(name, args);
    }(QPointer<Navigator>(nav), route, arguments), QStringLiteral("comingSoon.open"));
  } else if (AppNavigator* key = AppNavigator::key()) {
    key->pushNamed(route, arguments.toMap());
  }
}
}  // namespace

ComingSoonEntry ComingSoonEntry::route(QString key, QString icon, std::function<QString(const AppLocalizations&)> title,
                                       QString route, QVariant arguments) {
  ComingSoonEntry e;
  e.key = std::move(key);
  e.icon = std::move(icon);
  e.title = std::move(title);
  // The callback owns its route and arguments, so the entry can be copied and opened any number of
  // times.
  e.open = [route = std::move(route), arguments = std::move(arguments)](QWidget* from) {
    comingSoonPush(from, route, arguments);
  };
  return e;
}

// The key is unique within one holder route. Registering it again replaces the row in place: with
// a, b, c, a new b stays second. A page already open shows the change at its next rebuild.
void PlaceholderScreen::addEntry(const QString& holderRoute, ComingSoonEntry entry) {
  QList<ComingSoonEntry>& rows = comingSoonEntries()[holderRoute];
  for (ComingSoonEntry& row : rows) {
    if (row.key == entry.key) {
      row = std::move(entry);
      return;
    }
  }
  rows.append(std::move(entry));
}

// value() returns a copy and adds no empty list for an unknown route, as operator[] would.
QList<ComingSoonEntry> PlaceholderScreen::entriesFor(const QString& holderRoute) {
  return comingSoonEntries().value(holderRoute);
}

// An empty function removes the entry, after which the title falls back to the one of the route.
void PlaceholderScreen::setScreenTitle(const QString& screen, std::function<QString(const AppLocalizations&)> title) {
  if (title)
    comingSoonScreenTitles().insert(screen, std::move(title));
  else
    comingSoonScreenTitles().remove(screen);
}

void PlaceholderScreen::setFrame(Frame frame) { comingSoonFrame() = std::move(frame); }

// The result has no parent from here, so the caller takes it over. "/dashboard/" is matched as a
// prefix, but the listed routes must be equal: "/dashboard/x" is framed, "/dashboard" and
// "/settings/x" are not.
QWidget* PlaceholderScreen::page(const QString& screen, const QString& route, const QVariant& input) {
  auto* soon = new PlaceholderScreen(screen, route, input);
  // Signed-in pages stand in the dashboard's frame; the pages around signing in do not.
  static const QStringList signedIn = {QStringLiteral("/notification"), QStringLiteral("/settings"),
                                       QStringLiteral("/wallet"),       QStringLiteral("/billing"),
                                       QStringLiteral("/contacts"),     QStringLiteral("/cameras"),
                                       QStringLiteral("/camera"),       QStringLiteral("/products"),
                                       QStringLiteral("/my-product"),   QStringLiteral("/ai/calls"),
                                       QStringLiteral("/ai/calls/settings")};
  const Frame& frame = comingSoonFrame();
  if (frame && (route.startsWith(QLatin1String("/dashboard/")) || signedIn.contains(route))) {
    // A frame may decline by returning null; the page then gets its own bar like an unframed one.
    if (QWidget* framed = frame(soon)) return framed;
  }
  soon->addAppBar();
  return soon;
}

PlaceholderScreen::PlaceholderScreen(const QString& screen, const QString& route, const QVariant& input,
                                     QWidget* parent)
    : QWidget(parent), m_screen(screen), m_route(route), m_input(input) {
  setObjectName(QStringLiteral("placeholder-screen"));
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(0);
  // Needs m_column, which receives the body. The bar comes later, from page(), once it is known
  // that no frame is used.
  rebuild();
  // The texts follow the language, the colours the theme.
  new QueuedRebuild(this, [this] { rebuild(); });
}

// Looks by screen first, then by route. An empty string means no title, and both callers then use
// the general text.
QString PlaceholderScreen::sectionTitle() const {
  const AppLocalizations& t = AppLocalizations::of(this);
  if (const auto title = comingSoonScreenTitles().value(m_screen)) return title(t);
  return RouteTitles::of(t, m_route).value_or(QString());
}

void PlaceholderScreen::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  if (m_body) {
    // Deletion waits for the event loop, as the rebuild may come from an event inside the old
    // body. Hiding it at once takes it out of the layout, so the two bodies never share the space.
    m_body->hide();
    m_body->deleteLater();
  }
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("coming-soon"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(20, 24, 20, 24);
  column->setSpacing(16);
  // One part of the spare height goes above and two below: of 300 pixels, 100 and 200, which puts
  // the content above the middle.
  column->addStretch(1);
  const QString section = sectionTitle();
  auto* empty = new HalvixEmptyState(t.text(tx::coreComingSoonTitle), section.isEmpty() ? t.text(tx::coreComingSoonBody)
                                                                                 : t.text(tx::coreComingSoonBodyFor, section),
                                     NavGlyphs::icon(QStringLiteral("history"), 36, c.textMuted));
  empty->setObjectName(QStringLiteral("coming-soon-state"));
  column->addWidget(empty, 0, Qt::AlignHCenter);
  // Rows are found by route, whereas a screen title is found by screen name.
  const QList<ComingSoonEntry> entries = entriesFor(m_route);
  if (!entries.isEmpty()) {
    auto* rows = new HalvixSettingsSection(t.text(tx::coreComingSoonAvailable));
    rows->setObjectName(QStringLiteral("coming-soon-entries"));
    rows->setMaximumWidth(560);
    QPointer<PlaceholderScreen> self(this);
    for (const ComingSoonEntry& entry : entries) {
      // An entry must have a title function, as it is called untested; the subtitle is optional.
      // The icon is a base name, so "people" is drawn as "people_outlined".
      auto* row = new HalvixSettingsRow(entry.title(t), NavGlyphs::icon(entry.icon + QStringLiteral("_outlined"), 20, c.primary));
      row->setObjectName(QStringLiteral("coming-soon-entry:") + entry.key);
      if (entry.subtitle) row->setSubtitle(entry.subtitle(t));
      row->setShowChevron(true);
      // Copies the callback, because the list of entries ends with this method while the row lives
      // on.
      row->setOnTap([self, open = entry.open] {
        if (self && open) open(self);
      });
      rows->addRow(row);
    }
    auto* line = new QHBoxLayout;
    line->addStretch(1);
    // Takes six eighths of the width up to the maximum: at 800 pixels that would be 600, so 560
    // applies and the sides share the rest.
    line->addWidget(rows, 6);
    line->addStretch(1);
    column->addLayout(line);
  }
  column->addStretch(2);
  scroll->setWidget(content);
  m_body = scroll;
  m_column->addWidget(scroll, 1);
  if (m_bar) {
    // The bar's title is made with it: a new language makes a new bar.
    const bool hadFocus = hasFocus();
    // The pointer has to be null before addAppBar(), which returns at once while a bar is set.
    delete m_bar;
    m_bar = nullptr;
    m_back = nullptr;
    addAppBar();
    if (hadFocus) setFocus(Qt::OtherFocusReason);
  }
  // The background is painted by the page itself, so a new theme needs a repaint as well as new
  // widgets.
  update();
}

void PlaceholderScreen::addAppBar() {
  if (m_bar) return;
  // Its own back arrow: a page opened from the bottom bar is the only one on
  // the stack, and there back leads home instead of doing nothing.
  HalvixIconButtonOptions back;
  back.icon = HalvixGlyphs::icon(HalvixGlyph::arrowBack);
  back.followsReading = true;
  back.size = 40;
  back.tooltip = HalvixTexts::current().text(tx::commonBack);
  back.onPressed = [this] { goBack(); };
  m_back = new HalvixIconButton(back);
  m_back->setObjectName(QStringLiteral("halvix-app-bar-back"));
  const QString section = sectionTitle();
  m_bar = new HalvixAppBar(section.isEmpty() ? AppLocalizations::of(this).text(tx::coreComingSoonTitle) : section, m_back, {},
                           this);
  m_bar->setObjectName(QStringLiteral("coming-soon-app-bar"));
  // The body is already in the column, so the bar is inserted at the top instead of appended.
  m_column->insertWidget(0, m_bar);
  // The keyboard goes to its bar's controls; the page itself is no stop.
  setFocusPolicy(Qt::NoFocus);
}

// With a route below, this pops and the page may refuse; as the only route it replaces the stack
// with the dashboard. Without any navigator nothing happens.
void PlaceholderScreen::goBack() {
  const QPointer<Navigator> nav = Navigator::of(this);
  if (nav && nav->canPop()) {
    // The coroutine holds only the navigator, since the pop can destroy this page before it
    // finishes.
    fireAndForget([](QPointer<Navigator> n) -> QCoro::Task<> {
      if (n) co_await n->maybePop();
    }(nav), QStringLiteral("PlaceholderScreen.back"));
    return;
  }
  AppNavigator* target = nav ? static_cast<AppNavigator*>(nav.data()) : AppNavigator::key();
  if (target) target->pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
}

// Focus already on a control inside the page stays there, and a framed page does not take it at
// all.
void PlaceholderScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Keys reach the page once it is shown, so Escape works without a click.
  if (m_bar && !isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
}

// Without a bar, Escape goes on to the base class and from there to the parent, so a surrounding
// frame can handle it.
void PlaceholderScreen::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && m_bar) {
    event->accept();
    goBack();
    return;
  }
  QWidget::keyPressEvent(event);
}

void PlaceholderScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), hv(this).bg);
}
