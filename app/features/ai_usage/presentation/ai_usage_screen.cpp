/*
 * Shows the usage page from AiUsageController and redraws as little as it can when the controller
 * changes. The frame is built once the page has its place in a window; after that, changes pass
 * through scheduleRender() to render(). render() lists the wanted parts, each with a key and a
 * look string that sums up what it shows, and keeps the widgets whose look is the same. The list
 * of models or people works the same way row by row in fillList(), with LazyRows making rows as
 * they are scrolled to. m_parts, m_rowLooks and m_rowWidgets carry the last picture to the next
 * one, so they have to be changed together with the widgets they describe.
 */
#include "features/ai_usage/presentation/ai_usage_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_settings.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/design_system/widgets/halvix_pickers.h"
#include "core/design_system/widgets/halvix_pressable.h"
#include "core/i18n/app_localization_scope.h"
#include "core/i18n/message_format.h"
#include "core/runtime/async.h"
#include "core/services/ai_chat/ai_chat_token_format.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/utils/clock_text.h"
#include "core/shared/utils/usage_format.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/shared/widgets/lazy_rows.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/ai_usage/data/ai_usage_text.h"
#include "features/ai_usage/presentation/ai_share_controls_screen.h"
#include "features/ai_usage/presentation/limit_editor_sheet.h"
#include "features/ai_usage/presentation/widgets/current_session_card.h"
#include "features/ai_usage/presentation/widgets/usage_meter.h"
#include "features/ai_usage/presentation/widgets/usage_model_row.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/common.h"
#include "l10n/keys/settings.h"
#include "l10n/keys/wallet.h"

#include <QEvent>
#include <QFrame>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <utility>

namespace ai_usage {

namespace {

// Made without a parent; the layout it is added to gives it one.
HalvixTextLabel* usageLabel(const QString& text, int weight, int size, const QColor& color) {
  auto* l = new HalvixTextLabel(text);
  l->setWordWrap(true);
  HalvixPaint::styleLabel(l, HalvixPaint::font(QStringLiteral("Inter"), weight, size), color);
  return l;
}

// One line that never wraps: list rows are many, and a wrapping label is
// shaped again for every width the layout tries.
HalvixTextLabel* usageLine(const QString& text, int weight, int size, const QColor& color) {
  HalvixTextLabel* l = usageLabel(text, weight, size, color);
  l->setWordWrap(false);
  return l;
}

// The last argument lends its pixel ratio to the pixmap and does not become the parent.
QLabel* usageIcon(const QString& name, int size, const QColor& color, QWidget* near) {
  auto* l = new QLabel;
  l->setPixmap(NavGlyphs::pixmap(name, size, color, near->devicePixelRatioF()));
  return l;
}

// The name becomes the panel's object name. userCard() sets another one afterwards, because its
// cards need one name per person.
HvSurface* usagePanel(QWidget* content, const char* name) {
  auto* panel = new HvSurface(content);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setPadding(QMargins(14, 14, 14, 14));
  return panel;
}

QFrame* usageDivider(bool vertical, const QColor& color) {
  auto* line = new QFrame;
  line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
  line->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
  return line;
}

// Token figures on the cards and rows all pass through here, so the totals written by totalsCard()
// and rewritten by showTotals() have the same form. Credits use formatUsageCount() instead.
QString usageTok(qint64 n) { return AiChatRoomScreenState::fmtTokens(n); }

QString usageDay(const QDate& d) { return ClockText::day(d); }

// Rows made at once, and at each scroll near the end of those made: about a
// screenful, so the rest of a long list costs nothing until it is scrolled to.
constexpr qsizetype kRowsPerStep = 8;

// The look of a part that is made again whatever it shows (a new theme).
const QString kRemade = QStringLiteral("\u0001");

// The list's scroll bar keeps its place beside the content whether or not
// there is anything to scroll, and is drawn only when there is: the answers
// make the page taller than the window, and a bar that came then would
// narrow the content and lay out and paint every card again at the new width.
class UsageScrollBar final : public QScrollBar {
public:
  UsageScrollBar() : QScrollBar(Qt::Vertical) {}

protected:
  void paintEvent(QPaintEvent* event) override {
    // With nothing to scroll, maximum equals minimum and no painting is done, but the widget stays
    // in the layout and keeps its width.
    if (maximum() > minimum()) QScrollBar::paintEvent(event);
  }
};

}  // namespace

// The controller is a child of the page and goes with it. The constructor connects and starts
// loading but builds the widgets only if a parent was given; otherwise event() does it later.
AiUsageScreen::AiUsageScreen(QWidget* parent) : QWidget(parent), m_controller(new AiUsageController(this)) {
  setObjectName(QStringLiteral("ai-usage-screen"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  connect(m_controller, &AiUsageController::changed, this, [this] { scheduleRender(); });
  // Before the first build there is nothing to translate, since buildFrame() will read the texts
  // in the language then in force.
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] {
    if (m_built) buildFrame();
  });
  // A look string does not contain colours, so a theme change alone would leave the looks equal
  // and the old widgets in place. The mark matches no wanted look and also rules out an update in
  // place. The body is made again as well, which clears the row caches, so the list rows take the
  // new colours too.
  HalvixContext::onThemeChanged(this, [this] {
    // Every part is drawn in the new colours.
    for (Part& p : m_parts) p.look = kRemade;
    scheduleRender();
  });
  // The cached rows are read first, so the page is built once with them.
  fireAndForget(m_controller->init(), QStringLiteral("ai_usage.init"));
  if (parentWidget()) ensureBuilt();
}

// Catches the first moment at which the page has its surroundings: either it is polished, which Qt
// does before a widget is first shown, or it is put into a parent. ParentChange is also sent when
// a parent is taken away, hence the test for parentWidget().
bool AiUsageScreen::event(QEvent* event) {
  // Made once the page stands where it is shown: a page made on its own and
  // then put into the window is styled again, widget by widget, as it moves.
  if (!m_built && (event->type() == QEvent::Polish || (event->type() == QEvent::ParentChange && parentWidget())))
    ensureBuilt();
  return QWidget::event(event);
}

void AiUsageScreen::ensureBuilt() {
  if (m_built) return;
  // Set before buildFrame(), because render() at its end returns at once while the flag is false,
  // and because events sent during the build can come back here.
  m_built = true;
  buildFrame();
}

// Ends without doing anything when there is no Navigator around the given widget; the screen
// itself is made by the route's builder.
QCoro::Task<> AiUsageScreen::open(QWidget* from) {
  Navigator* navigator = Navigator::of(from);
  if (!navigator) co_return;
  auto route = std::make_unique<Route>(RouteSettings{QString::fromLatin1(routeName), {}},
                                       [](Route&) -> QWidget* { return new AiUsageScreen(); });
  (void)co_await navigator->pushRoute(std::move(route));
}

void AiUsageScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QString::fromLatin1(routeName),
                              [](const RouteTarget&, Route&) -> QWidget* { return new AiUsageScreen; });
}

// Makes the scaffold, the scroll area and three fixed places in it: a box for the top parts, the
// search field and a box for the bottom parts. It runs on the first build and after each language
// change once built. Deleting the old scaffold takes the old page with it, so the member pointers
// are set again before the closing render().
void AiUsageScreen::buildFrame() {
  const AppLocalizations& t = AppLocalizations::of(this);
  delete m_scaffold;
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 16, 16, 24);
  column->setSpacing(12);
  QPointer<AiUsageController> controller(m_controller);

  DashboardScaffoldOptions options;
  options.titleText = tx::aiUsageTitle;
  options.currentRoute = QStringLiteral("/dashboard/settings");
  m_scroll = clearScrollArea(page);
  m_scroll->setVerticalScrollBar(new UsageScrollBar);
  // The bar always takes up its width, and UsageScrollBar decides whether to paint itself. Either
  // one alone would not do: another policy would let the width change, and a plain bar would be
  // drawn with nothing to scroll.
  m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_scroll->setObjectName(QStringLiteral("ai-usage-list"));
  options.body = m_scroll;
  options.showBack = true;
  // Serves both the scaffold's refresh and the button. It does nothing during a load, so repeated
  // presses do not start a second one.
  const auto reload = [controller] {
    if (controller && !controller->isLoading()) fireAndForget(controller->init(), QStringLiteral("ai_usage.refresh"));
  };
  options.onRefresh = reload;
  HalvixIconButtonOptions refresh;
  refresh.icon = NavGlyphs::icon(QStringLiteral("refresh"), 20, hv(this).text);
  refresh.tooltip = t.text(tx::settingsTokenUsageRefresh);
  refresh.onPressed = reload;
  auto* refreshButton = new HalvixIconButton(refresh);
  refreshButton->setObjectName(QStringLiteral("ai-usage-refresh"));
  options.actions = {refreshButton};
  m_scaffold = new DashboardScaffold(options, this);
  layout()->addWidget(m_scaffold);
  // The column's parts are made once the scaffold holds the list: made
  // before, they would be styled again as the scaffold takes it in.
  m_top = new QWidget(page);
  m_topLayout = new QVBoxLayout(m_top);
  m_topLayout->setContentsMargins(0, 0, 0, 0);
  m_topLayout->setSpacing(12);
  column->addWidget(m_top);
  // The search field is not one of the parts that render() swaps, so it keeps its focus and cursor
  // while the results below it change with the typing.
  m_search = new HalvixSearchField(t.text(tx::aiUsageSearchHint), page);
  m_search->setObjectName(QStringLiteral("ai-usage-search"));
  // Puts the search text back after a language change has rebuilt the frame. This comes before
  // setOnChanged(), so restoring the text is not reported to the controller as a new search.
  m_search->editor()->setText(m_controller->searchText());
  m_search->setOnChanged([controller](const QString& text) {
    if (controller) controller->setSearchText(text);
  });
  column->addWidget(m_search);
  m_bottom = new QWidget(page);
  m_bottomLayout = new QVBoxLayout(m_bottom);
  m_bottomLayout->setContentsMargins(0, 0, 0, 0);
  m_bottomLayout->setSpacing(12);
  column->addWidget(m_bottom);
  column->addStretch(1);
  render();
}

// Several changes in one turn of the event loop end in one redraw. The queued call also lets a
// control finish its own handler before render() may delete it, as happens with the section and
// window switches.
void AiUsageScreen::scheduleRender() {
  if (m_renderPending) return;
  m_renderPending = true;
  QMetaObject::invokeMethod(this, [this] {
    // A render since the change was asked for has shown it already.
    if (m_renderPending) render();
  }, Qt::QueuedConnection);
}

// Brings the page in line with the controller in four steps: list the wanted parts, keep or make a
// widget for each, delete the leftovers, then fill the list. A visible page is also laid out at
// once and put back to its scroll position. The flag is cleared before the early return, so that a
// page not yet built does not block later requests.
void AiUsageScreen::render() {
  m_renderPending = false;
  if (!m_built) return;
  // Remembers how far the list had been made, so that fillList() can bring back at least as many
  // rows. If scrolling had brought the list to 24 rows, the new one starts with up to 24 and not
  // with a first step of 8.
  if (m_rows) m_shownRows = std::max(m_shownRows, m_rows->made());
  // The row maker goes before the layouts are touched, since its callback inserts rows into the
  // list and would otherwise work on a half-changed page.
  delete m_rows;
  // Visibility and scroll position are read before any widget is removed, because a page that
  // shrinks meanwhile can pull the scroll bar to another value.
  const bool shown = isVisible();
  const int place = m_scroll->verticalScrollBar()->value();
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const AiUsageController& s = *m_controller;
  // The button was handed to the scaffold and is not kept as a member, so it is looked up by its
  // object name.
  if (auto* refresh = findChild<QWidget*>(QStringLiteral("ai-usage-refresh"))) refresh->setEnabled(!s.isLoading());

  // What each part of the page shows, in its order. A part that would show
  // what it shows already is kept: an answer that changes one figure
  // remakes and repaints that card alone.
  struct Wanted {
    QVBoxLayout* layout;
    // Identifies the part from one redraw to the next and must be unique in the list, because the
    // old parts are looked up by it.
    QString key;
    // Has to cover whatever make() takes from the controller: a figure left out here would stay
    // stale in a kept widget. Colours and the language are not part of it, since a theme change
    // marks the parts and a language change rebuilds the frame.
    QString look;
    // Called within this same render() or not at all, so it may capture locals by reference. The
    // handlers that it installs live longer and capture a QPointer by value.
    std::function<QWidget*()> make;
    Qt::Alignment align;
    // Shows the new look in the kept part, when it can be shown in place.
    std::function<void(QWidget*)> update = {};
  };
  QList<Wanted> wanted;
  QPointer<AiUsageController> controller(m_controller);
  const bool served = s.filter().section == UsageJson::served;
  wanted.append({m_topLayout, QStringLiteral("session"), sessionLook(s.session()),
                 [&s] { return new CurrentSessionCard(s.session()); }, {}});
  // The look is the chosen key itself, so a new choice makes the control again with that key
  // selected.
  wanted.append({m_topLayout, QStringLiteral("sections"), s.filter().section, [&] {
    auto* sections = new HalvixSegmented(s.filter().section,
                                         {{QStringLiteral("consumed"), t.text(tx::aiUsageIConsumed)},
                                          {QStringLiteral("served"), t.text(tx::aiUsageIServed)}},
                                         [controller](const QString& key) {
                                           if (controller) controller->setSection(key);
                                         });
    sections->setObjectName(QStringLiteral("ai-usage-section"));
    return sections;
  }, Qt::AlignLeading});
  wanted.append({m_topLayout, QStringLiteral("explainer"), s.filter().section, [&] {
    auto* explainer =
        usageLabel(served ? t.text(tx::aiUsageServedExplainer) : t.text(tx::aiUsageConsumedExplainer), 400, 12, c.textMuted);
    explainer->setObjectName(QStringLiteral("ai-usage-explainer"));
    return explainer;
  }, {}});
  // These strings serve as the look, as the keys of the segments and, read backwards in the
  // handler, as the way to the window. A key the handler does not know counts as month.
  const auto windowKey = [](UsageWindow w) {
    return w == UsageWindow::month ? QStringLiteral("month") : w == UsageWindow::week ? QStringLiteral("week")
                                                                                        : QStringLiteral("hour5");
  };
  wanted.append({m_topLayout, QStringLiteral("windows"), windowKey(s.filter().window), [&] {
    auto* windows = new HalvixSegmented(windowKey(s.filter().window),
                                        {{QStringLiteral("month"), t.text(tx::aiUsageWindowMonthly)},
                                         {QStringLiteral("week"), t.text(tx::aiUsageWindowWeekly)},
                                         {QStringLiteral("hour5"), t.text(tx::aiUsageWindowFiveHour)}},
                                        [controller](const QString& key) {
                                          if (!controller) return;
                                          controller->setWindow(key == u"week"    ? UsageWindow::week
                                                                : key == u"hour5" ? UsageWindow::fiveHour
                                                                                  : UsageWindow::month);
                                        });
    windows->setObjectName(QStringLiteral("ai-usage-window"));
    return windows;
  }, Qt::AlignLeading});

  // A day is written in ISO form and a missing one as a dash, so setting or clearing either end
  // changes the look and makes the row again.
  const auto dayLook = [](const std::optional<QDate>& d) { return d ? d->toString(Qt::ISODate) : QStringLiteral("-"); };
  wanted.append({m_bottomLayout, QStringLiteral("dates"), dayLook(s.fromDay()) + u'|' + dayLook(s.toDay()),
                 [this] { return dateRow(); }, {}});
  // Notes like this one have a fixed text, so their look is empty and the key alone decides. When
  // the condition ends, the part is no longer wanted and is deleted with the leftovers.
  if (s.rangeRefused()) {
    wanted.append({m_bottomLayout, QStringLiteral("dates-refused"), QString(), [&] {
      auto* refused = usageLabel(t.text(tx::commonDateRangeReversed), 500, 12, c.alert);
      refused->setObjectName(QStringLiteral("ai-usage-dates-refused"));
      refused->setWordWrap(true);
      return refused;
    }, {}});
  }
  // Being offline takes precedence, so the two notes about old figures do not appear together.
  if (s.isOffline()) {
    wanted.append({m_bottomLayout, QStringLiteral("offline"), QString(), [&] {
      auto* offline = usageLabel(t.text(tx::aiUsageOffline), 500, 12, c.warning);
      offline->setObjectName(QStringLiteral("ai-usage-offline"));
      return offline;
    }, {}});
  } else if (s.isLastKnown()) {
    wanted.append({m_bottomLayout, QStringLiteral("last-known"), QString(), [&] {
      auto* stale = usageLabel(t.text(tx::aiUsageLastKnown), 500, 12, c.warning);
      stale->setObjectName(QStringLiteral("ai-usage-last-known"));
      return stale;
    }, {}});
  }
  // New sums are new figures in the same card: its size stays, and nothing
  // below it moves.
  wanted.append({m_bottomLayout, QStringLiteral("totals"),
                 QString::number(s.shown().sent) + u'|' + QString::number(s.shown().received), [this] { return totalsCard(); },
                 {}, [this](QWidget* card) { showTotals(card); }});
  // The credit balance and the user's own limit belong to what the user consumed, so they are left
  // out in the served section. The balance also waits until the credits are known.
  if (!served) {
    if (const std::optional<AiCredits>& k = s.credits())
      wanted.append({m_bottomLayout, QStringLiteral("balance"),
                     QStringLiteral("%1|%2|%3|%4|%5")
                         .arg(k->monthlyTotal)
                         .arg(k->monthlyUsed)
                         .arg(k->purchased)
                         .arg(k->totalRemaining)
                         .arg(allowanceLook(UsageAllowance::creditsAllowance(k->monthlyTotal, k->monthlyUsed))),
                     [this] { return balanceCard(); }, {}});
    // The look comes from limitLook() because the card shows both the caps and the meters, and
    // either can change without the other.
    wanted.append({m_bottomLayout, QStringLiteral("self"), limitLook(QStringLiteral("self")), [this] { return selfLimitCard(); },
                   {}});
  }
  // While loading, the groups are left empty and the body shows a skeleton, so old rows are not
  // drawn as if they were new.
  const QList<UsageGroup> groups = s.isLoading() ? QList<UsageGroup>() : s.groups();
  // The look names the state and the section but not the rows. New figures therefore keep the
  // list's box, and fillList() compares the rows one by one; moving from consumed to served makes
  // a new box.
  const QString bodyLook = s.isLoading() ? QStringLiteral("loading")
                           : groups.isEmpty() ? QStringLiteral("empty|") + s.filter().section
                                              : QStringLiteral("list|") + s.filter().section;
  wanted.append({m_bottomLayout, QStringLiteral("body"), bodyLook, [&]() -> QWidget* {
    // The rows in these caches sit in the old box, which is deleted further down. They are dropped
    // here so that fillList() neither reuses nor deletes them. m_list stays null unless listBox()
    // sets it, and that tells the code below whether there is a list to fill.
    m_list = nullptr;
    m_rowLooks.clear();
    m_rowWidgets.clear();
    if (s.isLoading()) return loadingSkeleton();
    return groups.isEmpty() ? emptyState(served ? t.text(tx::aiUsageNobodyUsed) : t.text(tx::aiUsageNoUsagePeriod))
                            : listBox(served);
  }, {}});
  // Who may use this computer's AI, until the sharing pages have their own place.
  wanted.append({m_bottomLayout, QStringLiteral("share"), QString(), [&] {
    auto* share = new HalvixSettingsRow(t.text(tx::aiShareTitle), NavGlyphs::icon(QStringLiteral("share"), 20, c.primary));
    share->setObjectName(QStringLiteral("ai-usage-share-controls"));
    share->setShowChevron(true);
    QPointer<AiUsageScreen> self(this);
    share->setOnTap([self] {
      if (self) fireAndForget(AiShareControlsScreen::open(self), QStringLiteral("ai_usage.share_controls"));
    });
    return share;
  }, {}});

  QHash<QString, Part> old;
  for (const Part& p : std::as_const(m_parts))
    if (p.widget) old.insert(p.key, p);
  m_parts.clear();
  for (QVBoxLayout* l : {m_topLayout, m_bottomLayout})
    while (QLayoutItem* item = l->takeAt(0)) delete item;
  for (const Wanted& w : wanted) {
    Part part{w.key, w.look, nullptr};
    const auto found = old.find(w.key);
    // A part is kept when its look is unchanged, or when it can take the new look in place. If the
    // totals go from 120|80 to 150|80, the card stays and showTotals() rewrites it; the balance
    // has no update and is made again. A part marked by a theme change fails both tests.
    if (found != old.end() && (found->look == w.look || (w.update && found->look != kRemade))) {
      // Copied before the erase, which makes the iterator invalid.
      const QString was = found->look;
      part.widget = found->widget;
      // Taken out of the old parts so that the clean-up after the loop does not delete a widget
      // that is in use again.
      old.erase(found);
      if (was != w.look) w.update(part.widget);
    } else {
      part.widget = w.make();
    }
    w.layout->addWidget(part.widget, 0, w.align);
    m_parts.append(part);
  }
  // What is left are the parts no longer wanted and those that have just been replaced.
  for (const Part& p : std::as_const(old)) delete p.widget;
  // Comes after the clean-up, so the list is filled when its box already stands in the page.
  if (m_list) fillList(groups, served);

  // A hidden page needs no fitting now; Qt lays it out when it is shown.
  if (!shown) return;
  // A shown page shows and fits its new content now, and stays where it was
  // scrolled to. Left to the next turns (Qt shows a shown page's new
  // children later), the next paint would squeeze the new cards and rows
  // into the old height for a frame, and the place would be lost.
  // Fitting it can bring the list's end near the view, and the list then
  // makes more rows: those are shown and fitted in the same picture.
  for (int round = 0; round < 4; ++round) {
    bool more = false;
    // m_list is null when the body is the skeleton or the empty note, which the loop condition
    // allows for. A widget that was shown or hidden on purpose carries the tested attribute and is
    // left as it is.
    for (QVBoxLayout* l : {m_topLayout, m_bottomLayout, m_list.data()})
      for (int i = 0; l && i < l->count(); ++i)
        if (QWidget* w = l->itemAt(i)->widget();
            w && !w->isVisible() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
          w->show();
          more = true;
        }
    // The first round goes on to the fitting even if nothing had to be shown, since kept parts may
    // have changed. A later round without new widgets ends the loop, and four rounds are the
    // limit.
    if (!more && round > 0) break;
    // The value does not change; setting it again makes QScrollArea fit the page to its content at
    // once instead of in a later turn.
    m_scroll->setWidgetResizable(true);
  }
  // Done after the fitting, when the scroll range is right again. If the page has become shorter,
  // the bar limits the value to its new end.
  m_scroll->verticalScrollBar()->setValue(place);
}

// Writes the fields of an allowance that a meter depends on into one string for comparison. A
// missing limit is a dash and not 0, so no limit and a limit of zero differ: used 300 of 1000 in
// the week begins "week:300:1000:".
QString AiUsageScreen::allowanceLook(const UsageAllowance& a) {
  return QStringLiteral("%1:%2:%3:%4:%5")
      .arg(a.key)
      .arg(a.used)
      .arg(a.limit ? QString::number(*a.limit) : QStringLiteral("-"))
      .arg(a.unlimited)
      .arg(a.resetsAt ? QString::number(a.resetsAt->toMSecsSinceEpoch()) : QStringLiteral("-"));
}

// The same idea for the session card: its flags, its reset time and the allowance inside it.
QString AiUsageScreen::sessionLook(const CurrentSession& session) {
  return QStringLiteral("%1|%2|%3|%4")
      .arg(session.known)
      .arg(session.active)
      .arg(session.resetsAt ? QString::number(session.resetsAt->toMSecsSinceEpoch()) : QStringLiteral("-"))
      .arg(allowanceLook(session.allowance));
}

// Sums up what selfLimitCard() and userCard() show of a limit. It has to follow capsLabel() and
// metersFor(), or a card would be kept although its caps or meters had changed. The target is
// "self" or the key of a person's group.
QString AiUsageScreen::limitLook(const QString& target) const {
  const std::optional<AiTokenLimit> limit = m_controller->limitFor(target);
  if (!limit) return QStringLiteral("none");
  const auto cap = [](const std::optional<qint64>& v) { return v ? QString::number(*v) : QStringLiteral("-"); };
  // The five values go into one arg() call, which fills the markers in a single pass, so a percent
  // sign in a person's name is not taken for a marker. A missing name gets a control character and
  // so differs from an empty one.
  QString look = QStringLiteral("%1|%2|%3|%4|%5")
                     .arg(limit->targetUserId, limit->targetName.value_or(QStringLiteral("\u0001")),
                          cap(limit->fiveHourTokenLimit), cap(limit->weeklyTokenLimit), cap(limit->monthlyTokenLimit));
  // The same conditions as in metersFor(): a limit with a window and known usage. When the usage
  // arrives later, the look grows and the card is made again with its meters.
  if (limit->hasAnyWindow())
    if (const std::optional<WindowTotals> used = m_controller->meterUsage(target))
      for (const UsageAllowance& a : UsageAllowance::forTokenLimit(*limit, used->fiveHour, used->week, used->month))
        look += u'|' + allowanceLook(a);
  return look;
}

QWidget* AiUsageScreen::dateRow() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("ai-usage-dates"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  QPointer<AiUsageScreen> self(this);
  // Builds one of the two day buttons and adds it to the row. The captures by reference hold
  // because it is called right below; the press handler, which outlives it, takes copies.
  const auto chip = [&](bool from) {
    const std::optional<QDate> day = from ? m_controller->fromDay() : m_controller->toDay();
    auto* press = new HalvixPressable(QAccessible::Button);
    press->setObjectName(from ? QStringLiteral("ai-usage-from") : QStringLiteral("ai-usage-to"));
    const QString value =
        day ? MessageFormat::leftToRight(usageDay(*day)) : t.text(tx::aiShareAny);
    const QString label = from ? t.text(tx::aiShareFrom) : t.text(tx::aiShareTo);
    // The label and the value are separate texts on the button, so they are joined here into one
    // accessible name.
    press->setName(label + QStringLiteral(": ") + value);
    press->setOnActivate([self, from] {
      if (self) fireAndForget(self->pickDate(from), QStringLiteral("ai_usage.pick_date"));
    });
    auto* inner = new QHBoxLayout(press);
    inner->setContentsMargins(10, 8, 10, 8);
    inner->setSpacing(8);
    inner->addWidget(usageIcon(QStringLiteral("history"), 16, c.textMuted, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(usageLabel(label, 400, 11, c.textMuted));
    auto* v = usageLabel(value, 600, 13, c.text);
    v->setObjectName(press->objectName() + QStringLiteral("-value"));
    texts->addWidget(v);
    inner->addLayout(texts, 1);
    auto* panel = new HvSurface(press);
    panel->setPadding(QMargins(0, 0, 0, 0));
    line->addWidget(panel, 1);
  };
  chip(true);
  chip(false);
  // The clear button appears when the filter has at least one end set.
  if (m_controller->filter().from || m_controller->filter().to) {
    HalvixIconButtonOptions o;
    o.icon = NavGlyphs::icon(QStringLiteral("close"), 18, c.textMuted);
    o.size = 32;
    o.tooltip = t.text(tx::aiUsageClearDates);
    QPointer<AiUsageController> controller(m_controller);
    o.onPressed = [controller] {
      if (controller) controller->clearDates();
    };
    auto* clear = new HalvixIconButton(o);
    clear->setObjectName(QStringLiteral("ai-usage-clear-dates"));
    line->addWidget(clear);
  }
  return row;
}

// Lets the user choose one end of the range; the argument says which. Closing the picker without a
// choice leaves the day as it was, and a page closed meanwhile is noticed through self.
QCoro::Task<> AiUsageScreen::pickDate(bool from) {
  QPointer<AiUsageScreen> self(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  // The range is in the user's days, so the UTC clock is turned into local time before the date is
  // taken.
  const QDate today = Clock::instance().nowUtc().toLocalTime().date();
  HalvixPickers::DayPick pick;
  pick.title = from ? t.text(tx::aiShareFrom) : t.text(tx::aiShareTo);
  pick.confirm = t.text(tx::commonSave);
  // The picker runs from the first day of the year three years back to the first day of next year.
  // With today in 2030, that is 1 January 2027 to 1 January 2031.
  pick.first = QDate(today.year() - 3, 1, 1);
  pick.last = QDate(today.year() + 1, 1, 1);
  const std::optional<QDate> shown = from ? m_controller->fromDay() : m_controller->toDay();
  pick.initial = shown.value_or(today);
  pick.objectName = QStringLiteral("ai-usage-date-picker");
  const std::optional<QDate> chosen = co_await HalvixPickers::pickDay(this, pick);
  if (!self || !chosen) co_return;
  if (from)
    m_controller->setFromDay(*chosen);
  else
    m_controller->setToDay(*chosen);
}

// Builds the three figures: sent, received and their sum. The object names given to the numbers
// are what showTotals() searches for, so the two methods have to use the same ones.
QWidget* AiUsageScreen::totalsCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const UsageRows& rows = m_controller->shown();
  auto* box = new QWidget;
  auto* line = new QHBoxLayout(box);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  const auto cell = [&](const char* name, const QString& icon, const QString& label, qint64 n, const QColor& tone) {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(usageIcon(icon, 18, tone, this), 0, Qt::AlignHCenter);
    auto* number = usageLabel(usageTok(n), 800, 18, tone);
    number->setAlignment(Qt::AlignHCenter);
    number->setObjectName(QString::fromLatin1(name));
    col->addWidget(number);
    auto* caption = usageLabel(t.text(tx::aiUsageLabelTokens, label), 400, 11, c.textMuted);
    caption->setAlignment(Qt::AlignHCenter);
    col->addWidget(caption);
    line->addWidget(w, 1);
  };
  cell("ai-usage-total-sent", QStringLiteral("send"), t.text(tx::walletTxnSent), rows.sent, c.text);
  line->addWidget(usageDivider(true, c.border));
  cell("ai-usage-total-received", QStringLiteral("add"), t.text(tx::walletTxnReceived), rows.received, c.text);
  line->addWidget(usageDivider(true, c.border));
  cell("ai-usage-total-sum", QStringLiteral("chart"), t.text(tx::aiUsageTotalLabel),
       UsageMath::saturatingAdd(rows.sent, rows.received), c.primary);
  return usagePanel(box, "ai-usage-totals");
}

// The update step of the totals part: it writes new figures into the labels that totalsCard() made
// and leaves the layout alone. A label that is not found is skipped.
void AiUsageScreen::showTotals(QWidget* card) {
  const UsageRows& rows = m_controller->shown();
  const auto show = [card](const char* name, qint64 n) {
    if (auto* number = card->findChild<HalvixTextLabel*>(QString::fromLatin1(name))) number->setText(usageTok(n));
  };
  show("ai-usage-total-sent", rows.sent);
  show("ai-usage-total-received", rows.received);
  show("ai-usage-total-sum", UsageMath::saturatingAdd(rows.sent, rows.received));
}

// The credits must be present, since the optional is read without a test; render() asks for this
// card when they are.
QWidget* AiUsageScreen::balanceCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const AiCredits& credits = *m_controller->credits();
  auto* box = new QWidget;
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  head->addWidget(usageIcon(QStringLiteral("wallet"), 22, c.primary, this), 0, Qt::AlignTop);
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  words->addWidget(usageLabel(t.text(tx::aiUsageBalanceTitle), 700, 15, c.text));
  words->addWidget(usageLabel(t.text(tx::aiUsageBalanceSubtitle), 400, 12, c.textMuted));
  head->addLayout(words, 1);
  col->addLayout(head);
  auto* figure = new QHBoxLayout;
  figure->setSpacing(6);
  // A negative monthly total stands for an unlimited plan. The large figure is then a word instead
  // of the remaining credits.
  const bool unlimited = credits.monthlyTotal < 0;
  auto* big = usageLabel(unlimited ? t.text(tx::aiUsageUnlimited) : formatUsageCount(t, credits.totalRemaining), 800, 26,
                         c.primary);
  big->setWordWrap(false);
  big->setObjectName(QStringLiteral("ai-usage-balance-figure"));
  figure->addWidget(big);
  figure->addWidget(usageLabel(t.text(tx::aiUsageUnitCredits) + QStringLiteral(" · ") + t.text(tx::aiUsageAvailableLabel), 400, 12,
                               c.textMuted),
                    1, Qt::AlignBottom);
  col->addLayout(figure);
  UsageMeterOptions o;
  o.title = t.text(tx::aiUsagePlanAllowance);
  // The same call supplies this part's look in render(), so a change in the allowance makes the
  // card again.
  o.allowance = UsageAllowance::creditsAllowance(credits.monthlyTotal, credits.monthlyUsed);
  o.unit = t.text(tx::aiUsageUnitCredits);
  o.icon = NavGlyphs::icon(QStringLiteral("sparkle"), 16, c.textMuted);
  o.showReset = true;
  auto* meter = new UsageMeter(o);
  meter->setObjectName(QStringLiteral("ai-usage-balance-meter"));
  col->addWidget(meter);
  // Purchased credits get their own line when there are some; at zero the line is left out.
  if (credits.purchased > 0) {
    auto* bought = usageLabel(t.text(tx::aiUsagePurchasedLabel) + QStringLiteral(": ") + formatUsageCount(t, credits.purchased) +
                                  u' ' + t.text(tx::aiUsageUnitCredits),
                              400, 12, c.textMuted);
    bought->setObjectName(QStringLiteral("ai-usage-balance-purchased"));
    col->addWidget(bought);
  }
  return usagePanel(box, "ai-usage-balance");
}

// Lists the caps that are set, from the shortest window to the longest. A cap that is missing or
// zero is skipped: 1000 per five hours, 0 per week and 5000 per month give two entries. With no
// entry left, or no limit at all, the text says that there is no limit.
QString AiUsageScreen::capsLabel(const std::optional<AiTokenLimit>& limit) const {
  QStringList parts;
  const AppLocalizations& t = AppLocalizations::of(this);
  if (limit) {
    const auto add = [&](const std::optional<qint64>& cap, const QString& suffix) {
      if (cap && *cap > 0) parts << usageTok(*cap) + suffix;
    };
    add(limit->fiveHourTokenLimit, t.text(tx::aiUsageCapPerFiveHours));
    add(limit->weeklyTokenLimit, t.text(tx::aiUsageCapPerWeek));
    add(limit->monthlyTokenLimit, t.text(tx::aiUsageCapPerMonth));
  }
  if (parts.isEmpty()) return t.text(tx::aiUsageNoLimit);
  return parts.join(QStringLiteral(" · "));
}

// Up to ten characters stay whole. A longer id keeps its first eight and an ellipsis, so twelve
// characters become nine.
QString AiUsageScreen::shortId(const QString& key) {
  if (key.size() <= 10) return key;
  return key.left(8) + QChar(0x2026);
}

// Tries the labels in a fixed order: the user's own id, the name, the "unknown" key and at last
// the shortened id. The user's own id wins over a name, so usage from another device is shown as
// such.
QString AiUsageScreen::personLabel(const UsageGroup& group) const {
  const AppLocalizations& t = AppLocalizations::of(this);
  // The test for an empty id keeps a group with an empty key from being taken for the user while
  // the user's id is not known.
  if (!m_controller->selfUserId().isEmpty() && group.key == m_controller->selfUserId()) return t.text(tx::aiUsageYouAnotherDevice);
  if (!group.name.isEmpty()) return group.name;
  if (group.key == u"unknown") return t.text(tx::aiUsageUnknownUser);
  return shortId(group.key);
}

// Returns meters without a parent, so the caller has to put them into a layout, as both callers
// do. The list is empty when no window is limited or the usage is not known yet, and the callers
// then leave out the divider and the heading as well.
QList<QWidget*> AiUsageScreen::metersFor(const std::optional<AiTokenLimit>& limit, const QString& target) {
  QList<QWidget*> out;
  if (!limit || !limit->hasAnyWindow()) return out;
  const std::optional<WindowTotals> used = m_controller->meterUsage(target);
  if (!used) return out;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  for (const UsageAllowance& a : UsageAllowance::forTokenLimit(*limit, used->fiveHour, used->week, used->month)) {
    UsageMeterOptions o;
    // The keys are those of usageWindowKind(): "hour5" and "week" are tested, and anything else is
    // titled as the month. The five-hour meter alone gets the footnote.
    const bool fiveHour = a.key == u"hour5";
    o.title = fiveHour ? t.text(tx::aiUsageWindowFiveHour) : a.key == u"week" ? t.text(tx::aiUsageWindowWeekly) : t.text(tx::aiUsageWindowMonthly);
    o.allowance = a;
    o.unit = t.text(tx::aiUsageUnitTokens);
    o.icon = NavGlyphs::icon(fiveHour ? QStringLiteral("history") : QStringLiteral("check"), 16, c.textMuted);
    if (fiveHour) o.footnote = t.text(tx::aiUsageRollingWindowNote);
    o.showReset = true;
    auto* meter = new UsageMeter(o);
    meter->setObjectName(QStringLiteral("ai-usage-meter-") + target + u'-' + a.key);
    out.append(meter);
  }
  return out;
}

// The upper part is one large button that opens the limit editor; the meters below it are not part
// of the button.
QWidget* AiUsageScreen::selfLimitCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const std::optional<AiTokenLimit> limit = m_controller->limitFor(QStringLiteral("self"));
  auto* box = new QWidget;
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  auto* press = new HalvixPressable(QAccessible::Button);
  press->setObjectName(QStringLiteral("ai-usage-self-limit"));
  press->setName(t.text(tx::aiUsageYourTokenLimit));
  QPointer<AiUsageScreen> self(this);
  // The limit is captured as it was drawn. That stays current because its values are in
  // limitLook(), so a changed limit makes a new card with a new handler.
  press->setOnActivate([self, limit] {
    if (self)
      fireAndForget(self->editLimit(limit, AppLocalizations::of(self).text(tx::aiUsageYou), QStringLiteral("self")),
                    QStringLiteral("ai_usage.edit_self"));
  });
  auto* head = new QHBoxLayout(press);
  head->setContentsMargins(0, 0, 0, 0);
  head->setSpacing(10);
  head->addWidget(usageIcon(QStringLiteral("shield"), 22, c.primary, this), 0, Qt::AlignTop);
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  words->addWidget(usageLabel(t.text(tx::aiUsageYourTokenLimit), 700, 15, c.text));
  // Decides text, weight and colour together: caps in the primary colour, or a muted hint to tap
  // and set a limit.
  const bool set = LimitEditorSheet::hasCap(limit);
  auto* caps = usageLabel(set ? capsLabel(limit) : t.text(tx::aiUsageNoLimitTapSet), set ? 600 : 400, 12,
                          set ? c.primary : c.textMuted);
  caps->setObjectName(QStringLiteral("ai-usage-self-caps"));
  words->addWidget(caps);
  head->addLayout(words, 1);
  head->addWidget(usageIcon(QStringLiteral("tune"), 18, c.textMuted, this));
  col->addWidget(press);
  const QList<QWidget*> meters = metersFor(limit, QStringLiteral("self"));
  if (!meters.isEmpty()) {
    col->addWidget(usageDivider(false, c.border));
    col->addWidget(usageLabel(t.text(tx::aiUsageYourLimitsHeader), 700, 11, c.textMuted));
    for (QWidget* m : meters) col->addWidget(m);
    col->addWidget(usageLabel(t.text(tx::aiUsageLimitsExplainer), 400, 11, c.textMuted));
  }
  return usagePanel(box, "ai-usage-self-card");
}

QWidget* AiUsageScreen::emptyState(const QString& text) {
  const HalvixColors c = hv(this);
  auto* box = new QWidget;
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 16, 0, 16);
  col->setSpacing(8);
  col->addWidget(usageIcon(QStringLiteral("chart"), 32, c.textMuted, this), 0, Qt::AlignHCenter);
  auto* l = usageLabel(text, 400, 13, c.textMuted);
  l->setAlignment(Qt::AlignHCenter);
  l->setObjectName(QStringLiteral("ai-usage-empty"));
  col->addWidget(l);
  return box;
}

// Fills the body while loading with two panels of placeholder meters, two in the first and one in
// the second.
QWidget* AiUsageScreen::loadingSkeleton() {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("ai-usage-skeleton"));
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  auto* two = new QWidget;
  auto* twoCol = new QVBoxLayout(two);
  twoCol->setContentsMargins(0, 0, 0, 0);
  twoCol->setSpacing(14);
  twoCol->addWidget(new UsageMeterSkeleton);
  twoCol->addWidget(new UsageMeterSkeleton);
  col->addWidget(usagePanel(two, "ai-usage-skeleton-a"));
  col->addWidget(usagePanel(new UsageMeterSkeleton, "ai-usage-skeleton-b"));
  return box;
}

// Makes the heading alone and publishes the column through m_list. render() then calls fillList(),
// which adds the rows below the heading.
QWidget* AiUsageScreen::listBox(bool served) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* box = new QWidget;
  box->setObjectName(served ? QStringLiteral("ai-usage-by-person") : QStringLiteral("ai-usage-by-model"));
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  col->addWidget(usageLabel(served ? t.text(tx::aiUsageByPerson) : t.text(tx::aiUsageByModel), 700, 11, c.textMuted));
  m_list = col;
  return box;
}

// Fills the list and reuses rows from the last picture. The looks are worked out for all groups at
// once, but widgets are made on demand, so m_rowWidgets may be shorter than m_rowLooks. Rows are
// matched by position and not by key: a group that moves to another place is made again there.
void AiUsageScreen::fillList(const QList<UsageGroup>& groups, bool served) {
  QVBoxLayout* list = m_list;
  QList<QString> looks;
  looks.reserve(groups.size());
  for (const UsageGroup& g : groups)
    looks.append(served ? personLabel(g) + u'|' + QString::number(g.sent) + u'|' + QString::number(g.received) + u'|' +
                              limitLook(g.key)
                        : g.key + u'|' + QString::number(g.sent) + u'|' + QString::number(g.received));
  // The rows of the last picture, each kept where the row in its place
  // shows the same; the others are made anew as the list reaches them.
  const QList<QString> oldLooks = std::exchange(m_rowLooks, looks);
  QList<QPointer<QWidget>> oldRows = std::exchange(m_rowWidgets, {});
  // Rows past the new end have no group any more. With 20 rows made and 12 groups now, rows 12 to
  // 19 are deleted and the first 12 may be reused.
  for (qsizetype i = groups.size(); i < oldRows.size(); ++i) delete oldRows[i];
  oldRows.resize(std::min(oldRows.size(), groups.size()));
  // Fonts, colours and the icon are made once and shared by all model rows instead of being built
  // for each. Person cards do not use it, so it stays null in the served section.
  std::shared_ptr<UsageModelRowLook> look;
  if (!served) {
    const HalvixColors c = hv(this);
    look = std::make_shared<UsageModelRowLook>();
    look->nameFont = HalvixPaint::font(QStringLiteral("Inter"), 600, 14);
    look->lineFont = HalvixPaint::font(QStringLiteral("Inter"), 400, 12);
    look->sumFont = HalvixPaint::font(QStringLiteral("Inter"), 700, 14);
    look->nameColor = c.text;
    look->lineColor = c.textMuted;
    look->sumColor = c.primary;
    look->mark = NavGlyphs::pixmap(QStringLiteral("sparkle"), 18, c.primary, devicePixelRatioF());
  }
  // LazyRows can call this long after fillList() has returned, so the groups and the old rows are
  // captured by value. Appending to m_rowWidgets relies on rows being asked for in order from 0:
  // entry i is then row i.
  m_rows = new LazyRows(m_scroll, groups.size(), [this, list, groups, served, oldLooks, oldRows, look](qsizetype i) -> QWidget* {
    // An old row is kept when there was one at this place and its look equals the new one. A row
    // widget that has been destroyed meanwhile reads as null here and is made anew.
    QWidget* row = i < oldRows.size() && i < oldLooks.size() && oldLooks.at(i) == m_rowLooks.at(i) ? oldRows.at(i).data() : nullptr;
    if (!row) {
      // The outdated row goes first and takes its layout entry with it, so the new row at i + 1
      // falls exactly between its neighbours.
      if (i < oldRows.size()) delete oldRows.at(i);
      row = served ? userCard(groups.at(i)) : modelRow(groups.at(i), look);
      // After the heading and the rows before it.
      list->insertWidget(int(i) + 1, row);
    }
    m_rowWidgets.append(row);
    return row;
  }, kRowsPerStep);
  // Makes at once the rows the user had already reached, so the restored scroll position still has
  // content under it.
  m_rows->makeUpTo(m_shownRows);
  // Rows of the last picture past those made now go: the list makes them
  // again when it is scrolled to them.
  for (qsizetype i = m_rowWidgets.size(); i < oldRows.size(); ++i) delete oldRows[i];
}

// A group with an empty key is shown as an unknown model, while the object name keeps the key as
// it is.
QWidget* AiUsageScreen::modelRow(const UsageGroup& g, const std::shared_ptr<const UsageModelRowLook>& look) {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* row = new UsageModelRow(look, g.key.isEmpty() ? t.text(tx::aiUsageUnknownModel) : g.key,
                                QStringLiteral("↑ ") + usageTok(g.sent) + QStringLiteral("   ↓ ") + usageTok(g.received),
                                usageTok(g.total()));
  row->setObjectName(QStringLiteral("ai-usage-model:") + g.key);
  return usagePanel(row, "ai-usage-model-row");
}

// Builds the card for one person who used this computer's AI: name and figures on top, then the
// limit with its edit button, then the meters if there are any.
QWidget* AiUsageScreen::userCard(const UsageGroup& group) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QString label = personLabel(group);
  auto* box = new QWidget;
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  head->addWidget(usageIcon(QStringLiteral("person"), 22, c.primary, this), 0, Qt::AlignTop);
  auto* words = new QVBoxLayout;
  words->setSpacing(1);
  auto* name = usageLine(label, 600, 14, c.text);
  name->setObjectName(QStringLiteral("ai-usage-person-name-") + group.key);
  words->addWidget(name);
  words->addWidget(usageLine(QStringLiteral("↑ ") + usageTok(group.sent) + QStringLiteral("   ↓ ") + usageTok(group.received),
                             400, 12, c.textMuted));
  head->addLayout(words, 1);
  auto* sum = usageLine(usageTok(group.total()), 700, 14, c.primary);
  sum->setObjectName(QStringLiteral("ai-usage-person-sum-") + group.key);
  head->addWidget(sum);
  col->addLayout(head);

  const std::optional<AiTokenLimit> limit = m_controller->limitFor(group.key);
  // Chooses the caption, its style and the button's wording, so a person without a cap is offered
  // to set one and not to edit it.
  const bool set = LimitEditorSheet::hasCap(limit);
  auto* limitRow = new QHBoxLayout;
  auto* caps = usageLabel(set ? t.text(tx::aiUsageLimitWithCaps, capsLabel(limit)) : t.text(tx::aiUsageNoLimit), set ? 600 : 400, 12,
                          set ? c.text : c.textMuted);
  caps->setObjectName(QStringLiteral("ai-usage-person-caps-") + group.key);
  limitRow->addWidget(caps, 1);
  QPointer<AiUsageScreen> self(this);
  const QString key = group.key;
  // Holds copies of the limit, label and key, since the group is a reference that need not outlive
  // this call. The row's look contains the name and the limit, so a change to either brings a new
  // card and new copies.
  auto* edit = new HalvixButton(set ? t.text(tx::aiUsageEditLimit) : t.text(tx::aiUsageSetLimit), [self, limit, label, key] {
    if (self) fireAndForget(self->editLimit(limit, label, key), QStringLiteral("ai_usage.edit_person"));
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  edit->setIcon(NavGlyphs::icon(QStringLiteral("tune"), 16, c.primary));
  edit->setObjectName(QStringLiteral("ai-usage-person-edit-") + group.key);
  limitRow->addWidget(edit);
  col->addLayout(limitRow);
  const QList<QWidget*> meters = metersFor(limit, group.key);
  if (!meters.isEmpty()) {
    col->addWidget(usageDivider(false, c.border));
    col->addWidget(usageLabel(t.text(tx::aiUsageTheirLimitsHeader), 700, 11, c.textMuted));
    for (QWidget* m : meters) col->addWidget(m);
  }
  auto* panel = usagePanel(box, "ai-usage-person-card");
  // Replaces the general name from usagePanel() with one that carries the person's key.
  panel->setObjectName(QStringLiteral("ai-usage-person-") + group.key);
  return panel;
}

// Opens the limit editor for the user or for a person and tells the controller when something was
// saved. The arguments are taken by value, because the coroutine is suspended while the sheet is
// open.
QCoro::Task<> AiUsageScreen::editLimit(std::optional<AiTokenLimit> limit, QString label, QString target) {
  QPointer<AiUsageScreen> self(this);
  const QString title = AppLocalizations::of(this).text(tx::aiUsageTokenLimitFor, label);
  HalvixBottomSheet::ContentBuilder build = [target, limit](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    return new LimitEditorSheet(target, limit, [close] { close(QVariant(true)); });
  };
  const std::optional<bool> changed = co_await HalvixBottomSheet::show<bool>(this, build, title, true);
  // The sheet answers true through its callback. If it is closed in another way the result is
  // empty, and the controller is not bothered. The check of self comes first, as the page may be
  // gone by then.
  if (!self || !changed || !*changed) co_return;
  co_await m_controller->limitsEdited();
}

}  // namespace ai_usage
