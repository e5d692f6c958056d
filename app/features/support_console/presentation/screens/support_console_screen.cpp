/*
 * Shows one of four faces in a page state inside the dashboard scaffold: loading, not staff,
 * identity failed, or the signed-in page with its tabs. The constructor draws the current state,
 * then starts the session's load without waiting. Session and language changes each lead through
 * scheduleRebuild() to rebuild(), which picks the face from the session alone. The signed-in page
 * is built once, when an identity is first there, and afterwards only its signed-in line is
 * written again. Tab bar and page stack are tied by index, so labels and pages must keep the same
 * order.
 */
#include "features/support_console/presentation/screens/support_console_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_page_state.h"
#include "core/i18n/locale_controller.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/support_console/presentation/controller/support_console_session.h"
#include "features/support_console/presentation/screens/support_customer_tabs.h"
#include "features/support_console/presentation/screens/support_companies_screen.h"
#include "features/support_console/presentation/screens/support_staff_screen.h"
#include "l10n/keys/core.h"
#include "l10n/keys/dashboard.h"
#include "features/support_console/presentation/controller/support_staff_controller.h"
#include "l10n/keys/support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <functional>

namespace {

// An empty state with an optional small retry.
QWidget* consoleMessageView(const QString& name, const QString& glyph, const QString& title, const QString& message) {
  auto* view = new HalvixEmptyState(title, message, NavGlyphs::icon(glyph, 32, hv().textMuted));
  view->setObjectName(name);
  return view;
}

// One line, cut with an ellipsis when it does not fit.
class ConsoleElidedLabel final : public QLabel {
public:
  // Plain text keeps a name that contains markup from being rendered as such. The Ignored width
  // policy takes the text's length out of the layout, so a long name cannot widen the window, and
  // cutting the text does not change the width it was cut for.
  explicit ConsoleElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setMinimumWidth(0);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  // QLabel's own text holds only the cut version, so the whole text is kept here and offered as
  // tooltip and property.
  void setFullText(const QString& text) {
    m_full = text;
    setProperty("fullText", text);
    setToolTip(text);
    elide();
  }

protected:
  // Cuts again from the full text, not from the shown one, so widening the window brings the lost
  // letters back.
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    elide();
  }

private:
  void elide() { setText(fontMetrics().elidedText(m_full, Qt::ElideRight, qMax(0, width()))); }
  QString m_full;
};

// Who is signed in: the name, else the e-mail, else the role.
QString consoleWho(const SupportMe& me) {
  // Trimming makes a name of spaces count as missing: with name "  " and no e-mail the role is
  // returned.
  const QString name = me.name.value_or(QString()).trimmed();
  if (!name.isEmpty()) return name;
  const QString email = me.email.value_or(QString()).trimmed();
  if (!email.isEmpty()) return email;
  return me.role;
}

}  // namespace

// The builder ignores the route's target and hands back a widget without a parent, so whoever
// calls it has to take ownership.
void SupportConsoleScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("SupportConsoleScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new SupportConsoleScreen(); });
}

SupportConsoleScreen::SupportConsoleScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("support-console-screen"));
  m_session = new SupportConsoleSession(HttpSupportConsoleGateway::shared(), this);
  const AppLocalizations& t = AppLocalizations::of(this);

  m_body = new HalvixPageState(QStringLiteral("support-console"));
  m_body->setLoadingCaption(t.text(tx::supportConsoleLoading));

  DashboardScaffoldOptions options;
  options.titleText = tx::supportConsoleTitle;
  options.currentRoute = QString::fromLatin1(route);
  options.body = m_body;
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);

  // Connected before load() is started below, so that no change the load reports can be missed.
  connect(m_session, &ChangeNotifier::changed, this, [this] { scheduleRebuild(); });
  // The tabs and the signed-in line follow a change of language; the tabs'
  // pages follow it themselves.
  connect(&LocaleController::instance(), &LocaleController::localeChanged, this, [this] {
    // There is no tab bar until someone is signed in; buildSignedIn() then uses the current
    // language anyway. The labels must stand in the same order as there.
    if (m_tabBar) {
      const AppLocalizations& t = AppLocalizations::of(this);
      const QStringList labels{t.text(tx::supportConsoleTabCompanies), t.text(tx::supportConsoleTabStaff),
                               t.text(tx::supportConsoleTabLines), t.text(tx::supportConsoleTabAi)};
      for (int i = 0; i < labels.size() && i < m_tabBar->count(); ++i) m_tabBar->setTabText(i, labels.at(i));
    }
    scheduleRebuild();
  });
  // Drawn before the load starts, so the page has a face from the outset; the outcome of the load
  // arrives later as a change of the session.
  rebuild();
  fireAndForget(m_session->load(), QStringLiteral("support_console.load"));
}

SupportConsoleScreen::~SupportConsoleScreen() = default;

// Reads the state back from the page body, so it tells what is shown now, which can lag behind the
// session while a rebuild is queued.
QString SupportConsoleScreen::shownState() const {
  switch (m_body->state()) {
  case HalvixPageState::State::empty: return QStringLiteral("notStaff");
  case HalvixPageState::State::error: return QStringLiteral("identityFailed");
  case HalvixPageState::State::content: return QStringLiteral("signedIn");
  case HalvixPageState::State::loading: break;
  }
  return QStringLiteral("loading");
}

// Does nothing before the signed-in page exists. The page stack follows through the tab bar's
// currentChanged signal.
void SupportConsoleScreen::selectTab(int index) {
  if (m_tabBar) m_tabBar->setCurrentIndex(index);
}

// Several changes in one turn of the event loop end in one rebuild: the first sets the flag and
// queues the call, the others return. Queuing also keeps a retry button from being replaced while
// its own click is still being handled.
void SupportConsoleScreen::scheduleRebuild() {
  if (m_rebuildPending) return;
  m_rebuildPending = true;
  QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void SupportConsoleScreen::rebuild() {
  // Cleared first, so a change that comes in during the rebuild queues another one instead of
  // being lost.
  m_rebuildPending = false;
  if (!m_session->ready()) {
    m_body->showLoading();
    return;
  }
  const AppLocalizations& t = AppLocalizations::of(this);
  const std::optional<SupportMe>& me = m_session->me();
  // Not being staff is a settled answer and gets no retry. A missing identity for another reason
  // falls through to the error below, which offers one.
  if (!me && m_session->isNotStaff()) {
    m_body->showEmpty(consoleMessageView(QStringLiteral("support-console-not-staff"), QStringLiteral("support"),
                                         t.text(tx::supportConsoleNotStaffTitle), t.text(tx::supportConsoleNotStaffBody)));
    return;
  }
  if (!me) {
    // The retry is kept by the page body and may be pressed later, so it holds a guarded pointer
    // and does nothing once the session is gone.
    QPointer<SupportConsoleSession> session(m_session);
    HalvixPageState::Failure failure;
    failure.title = t.text(tx::supportConsoleIdentityFailedTitle);
    failure.message = t.text(tx::supportConsoleIdentityFailedBody);
    failure.icon = NavGlyphs::icon(QStringLiteral("cloud_off"), 32, hv(this).textMuted);
    failure.retryLabel = t.text(tx::dashboardTryAgain);
    failure.retry = [session] {
      if (session) fireAndForget(session->refreshIdentity(), QStringLiteral("support_console.identity_retry"));
    };
    failure.name = QStringLiteral("support-console-identity-failed");
    m_body->showError(failure);
    return;
  }
  // Building only once keeps the chosen tab and whatever the tabs hold across later session
  // changes.
  if (!m_signedIn) {
    m_signedIn = buildSignedIn();
    m_body->setContent(m_signedIn);
  }
  // The cast holds because m_signedInAs is set only in buildSignedIn(), to a ConsoleElidedLabel.
  // The text is written on each rebuild, so it follows both the identity and the language.
  static_cast<ConsoleElidedLabel*>(m_signedInAs)
      ->setFullText(AppLocalizations::of(this).text(tx::supportConsoleSignedInAs, consoleWho(*me), SupportStaffController::roleName(me->role, AppLocalizations::of(this))));
  m_body->showContent();
}

QWidget* SupportConsoleScreen::buildSignedIn() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* line = new QWidget(page);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(16, 10, 16, 6);
  row->setSpacing(8);
  auto* icon = new QLabel(line);
  icon->setFixedSize(18, 18);
  auto* who = new ConsoleElidedLabel(line);
  who->setObjectName(QStringLiteral("support-console-signed-in-as"));
  m_signedInAs = who;
  row->addWidget(icon);
  row->addWidget(who, 1);
  // The icon's picture and the label's style are set only here, since both depend on the theme's
  // colours.
  HalvixContext::onThemeChanged(who, [icon, who] {
    icon->setPixmap(NavGlyphs::pixmap(QStringLiteral("support"), 18, hv(icon).textMuted, icon->devicePixelRatioF()));
    HalvixPaint::styleLabel(who, HalvixContext::textTheme().bodyMedium.font(), hv(who).textMuted);
  });
  column->addWidget(line);

  m_tabBar = new QTabBar(page);
  m_tabBar->setObjectName(QStringLiteral("support-console-tabs"));
  m_tabBar->setExpanding(false);
  m_tabBar->setUsesScrollButtons(true);
  m_tabBar->setDrawBase(false);
  const QStringList labels{t.text(tx::supportConsoleTabCompanies), t.text(tx::supportConsoleTabStaff), t.text(tx::supportConsoleTabLines),
                           t.text(tx::supportConsoleTabAi)};
  for (const QString& label : labels) m_tabBar->addTab(label);
  column->addWidget(m_tabBar, 0, Qt::AlignLeading);

  m_tabs = new QStackedWidget(page);
  m_tabs->setObjectName(QStringLiteral("support-console-tab-views"));
  // The companies and staff tabs come with their own reads.
  for (int i = 0; i < 2; ++i) {
    // Placeholders hold indexes 0 and 1, so that the lines and AI pages added next land on 2 and
    // 3, matching their tabs.
    auto* later = new HalvixEmptyState(t.text(tx::coreComingSoonTitle), t.text(tx::coreComingSoonBodyFor, labels.at(i)),
                                       NavGlyphs::icon(QStringLiteral("history"), 32, hv().textMuted));
    later->setObjectName(i == 0 ? QStringLiteral("support-console-companies-later")
                                : QStringLiteral("support-console-staff-later"));
    m_tabs->addWidget(later);
  }
  m_tabs->addWidget(new SupportLinesScreen(m_session, m_tabs));
  m_tabs->addWidget(new SupportAiScreen(m_session, m_tabs));
  column->addWidget(m_tabs, 1);
  connect(m_tabBar, &QTabBar::currentChanged, m_tabs, &QStackedWidget::setCurrentIndex);

  // ---- The companies and staff tabs take the places held for them ----
  for (int i = 0; i < 2; ++i) {
    QWidget* held = m_tabs->widget(i);
    QWidget* tab = i == 0 ? static_cast<QWidget*>(new SupportCompaniesScreen(m_session, m_tabs))
                          : static_cast<QWidget*>(new SupportStaffScreen(m_tabs));
    // Inserting at i pushes the placeholder to i + 1, and removing it closes the gap, so the later
    // pages keep their indexes. For i = 0: companies, held 0, held 1, lines, AI becomes companies,
    // held 1, lines, AI.
    m_tabs->insertWidget(i, tab);
    m_tabs->removeWidget(held);
    // removeWidget() takes the page out of the stack but does not delete it.
    held->deleteLater();
  }
  // The swaps above move the stack's own current index without the tab bar knowing, so the two are
  // brought together again here.
  m_tabs->setCurrentIndex(m_tabBar->currentIndex());
  return page;
}
