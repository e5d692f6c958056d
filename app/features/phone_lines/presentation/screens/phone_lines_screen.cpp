/*
 * Builds the page's frame once, then brings it in line with the controller at each change.
 * Controller and company changes lead to render(), which picks one page of the stack; theme and
 * language changes lead to restyle(), which drops the widgets holding translated text and renders
 * again. renderList() reconciles the column in place rather than refilling it. A tile's action
 * goes to the controller, and its effect comes back as a gateway event, a controller change and
 * another render. The stack and the column must exist before the signals are connected, since the
 * first load can already cause a render.
 */
#include "features/phone_lines/presentation/screens/phone_lines_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/company_access.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/phone_lines/presentation/widgets/phone_line_tile.h"
#include "l10n/keys/comm.h"

#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The banner's fixed detail: what the desktop driver can see today.
const QString kSimulatedDetail = QStringLiteral(
    "Native USB telephony detection arrives in Phase 2. No physical lines are visible from the desktop driver yet.");

QIcon phoneScreenSvgIcon(const QString& asset) { return QIcon(HalvixGlyphs::svg(asset, 48, Qt::black, 1.0)); }

// Out of the layout now, deleted once the event that led here is done.
void dropWidget(QWidget*& widget, QVBoxLayout* column) {
  // Null is accepted, so callers drop without asking first. The pointer is cleared through the
  // reference, which is what makes the next render build a new widget.
  if (!widget) return;
  column->removeWidget(widget);
  widget->hide();
  widget->deleteLater();
  widget = nullptr;
}

}  // namespace

void PhoneLinesScreen::registerRoute() {
  // The builder passes no controller, so a screen opened by its route makes its own and loads it.
  AppRoutes::setScreenBuilder(QStringLiteral("PhoneLinesScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new PhoneLinesScreen; });
}

PhoneLinesScreen::PhoneLinesScreen(PhoneLinesController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
  setObjectName(QStringLiteral("phone-lines-screen"));
  if (!m_controller) {
    m_controller = new PhoneLinesController(nullptr, nullptr, this);
    m_ownsController = true;
  }
  m_body = new QStackedWidget;
  m_spinner = new QWidget;
  m_spinner->setObjectName(QStringLiteral("phone-lines-loading"));
  auto* spinColumn = new QVBoxLayout(m_spinner);
  spinColumn->addStretch(1);
  spinColumn->addWidget(new HalvixSpinner(28, m_spinner), 0, Qt::AlignCenter);
  spinColumn->addStretch(1);
  m_body->addWidget(m_spinner);

  m_list = new QScrollArea;
  m_list->setObjectName(QStringLiteral("phone-lines-list"));
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setWidgetResizable(true);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_list->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  m_column = new QVBoxLayout(content);
  m_column->setContentsMargins(16, 16, 16, 24);
  m_column->setSpacing(12);
  // This stretch takes the spare height below the rows. renderList() inserts by index in front of
  // it, so it stays the last item.
  m_column->addStretch(1);
  m_list->setWidget(content);
  m_body->addWidget(m_list);

  DashboardScaffoldOptions options;
  options.titleText = tx::commPhoneLinesTitle;
  options.currentRoute = QString::fromLatin1(route);
  options.body = m_body;
  options.showBack = true;
  // The scaffold's callbacks hold a guarded pointer, which turns null if the screen is destroyed
  // before one of them runs.
  const QPointer<PhoneLinesScreen> self(this);
  // Opened with nothing beneath it (a link, a restored window), back leads home.
  options.onBack = [self] {
    if (!self) return;
    if (Navigator* nav = Navigator::of(self); nav && nav->canPop())
      nav->pop();
    else if (AppNavigator* key = AppNavigator::key())
      key->pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
  };
  options.onRefresh = [self] {
    if (self) self->startLoad();
  };
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);

  // Connected before startLoad(): load() announces its loading state before it first waits, and
  // that change should already find its listener.
  connect(m_controller, &ChangeNotifier::changed, this, [this] { render(); });
  connect(&CompanyAccess::hasCompany(), &ChangeNotifier::changed, this, [this] { render(); });
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { restyle(); });
  // A controller handed in is not loaded here; that is up to whoever passed it. Until then its
  // loading flag is still true and the page shows the spinner.
  if (m_ownsController) startLoad();
  fireAndForget(CompanyAccess::ensureLoaded(), QStringLiteral("phone_lines.company"));
  // A controller that was loaded before it was handed in may send no further change, so the first
  // picture is drawn here.
  render();
}

// The owned controller is a child and goes with the screen, disposing its gateways.
PhoneLinesScreen::~PhoneLinesScreen() = default;

QString PhoneLinesScreen::shownState() const {
  // While the company state has not been built its pointer is null, and the stack, which holds the
  // spinner from the start, has a non-null current widget; the test is then false.
  if (m_body->currentWidget() == m_companyOnly) return QStringLiteral("company-only");
  return m_body->currentWidget() == m_spinner ? QStringLiteral("loading") : QStringLiteral("lines");
}

void PhoneLinesScreen::startLoad() {
  if (m_controller) fireAndForget(m_controller->load(), QStringLiteral("phone_lines.load"));
}

void PhoneLinesScreen::restyle() {
  m_scaffold->setTitle(AppLocalizations::of(this).text(tx::commPhoneLinesTitle));
  // Texts of the banners and empty states are made again; the tiles keep what was typed.
  if (m_companyOnly) m_body->removeWidget(m_companyOnly);
  // This widget is a page of the stack, not a row of the column, so it was taken out of the stack
  // just before. The column removal inside dropWidget() finds nothing to do for it.
  dropWidget(m_companyOnly, m_column);
  dropWidget(m_simulatedBanner, m_column);
  dropWidget(m_errorBanner, m_column);
  dropWidget(m_noLines, m_column);
  for (PhoneLineTile* tile : std::as_const(m_tiles)) tile->restyle();
  // Makes the dropped widgets again where the present state needs them. During a load that is put
  // off, because renderList() does not run until loading ends.
  render();
}

void PhoneLinesScreen::render() {
  if (!m_controller) return;
  // Tested before the loading flag, so without a company neither spinner nor lines appear, even
  // though a load may be running underneath. When a company arrives, its change signal renders
  // again and the page moves on.
  if (!CompanyAccess::hasCompany().value()) {
    if (!m_companyOnly) {
      const AppLocalizations& t = AppLocalizations::of(this);
      m_companyOnly = new HalvixEmptyState(t.text(tx::commPhoneCompanyOnlyTitle), t.text(tx::commPhoneCompanyOnlyBody),
                                           NavGlyphs::icon(QStringLiteral("business"), 48, hv(this).textMuted));
      m_companyOnly->setObjectName(QStringLiteral("phone-lines-company-only"));
      m_body->addWidget(m_companyOnly);
    }
    m_body->setCurrentWidget(m_companyOnly);
    return;
  }
  // Each reload passes through here too. The list is only covered by the spinner; its tiles stay
  // alive with what was typed in them.
  if (m_controller->loading()) {
    m_body->setCurrentWidget(m_spinner);
    return;
  }
  // The list is brought up to date before it becomes the current page, so old rows do not show
  // first.
  renderList();
  m_body->setCurrentWidget(m_list);
}

void PhoneLinesScreen::renderList() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const PhoneLinesController& c = *m_controller;
  // The next free index in the column. Widgets placed so far fill 0 to at - 1, so one that sits
  // elsewhere lies further down, and taking it out does not shift `at`.
  int at = 0;
  // Puts `w` at the next place of the column, moving it only when it is elsewhere.
  const auto place = [this, &at](QWidget* w) {
    // indexOf() gives -1 for a widget not yet in the column, so new ones are inserted here as
    // well. With tiles A and B at 0 and 1, a new banner goes in at 0 and pushes them to 1 and 2,
    // where they are then found in place and not moved.
    if (m_column->indexOf(w) != at) {
      m_column->removeWidget(w);
      m_column->insertWidget(at, w);
    }
    // Comes after the insertion, which gives a new widget its parent; shown without one, it would
    // open as a window of its own.
    w->show();
    ++at;
  };
  // Banners first, then the tiles, then the no-lines state; the stretch stays last.
  if (c.usingSimulated()) {
    if (!m_simulatedBanner) {
      auto* banner = new HalvixBanner(t.text(tx::commPhoneSimulatedBody, kSimulatedDetail), HalvixTone::warning,
                                      t.text(tx::commPhoneSimulatedTitle));
      banner->setIcon(phoneScreenSvgIcon(QStringLiteral("assets/icons/flask.svg")));
      banner->setObjectName(QStringLiteral("phone-lines-simulated"));
      m_simulatedBanner = banner;
    }
    place(m_simulatedBanner);
  } else {
    dropWidget(m_simulatedBanner, m_column);
  }

  // A banner stays only while its text still matches. If two loads in a row fail with the same
  // text it is kept; another text or a success removes it. After restyle() the pointer is null, so
  // the next block builds it again even for an unchanged text.
  if (!c.error() || *c.error() != m_errorText) dropWidget(m_errorBanner, m_column);
  if (c.error() && !m_errorBanner) {
    m_errorText = *c.error();
    auto* banner = new HalvixBanner(*c.error(), HalvixTone::alert, t.text(tx::commPhoneLoadErrorTitle));
    banner->setIcon(HalvixGlyphs::icon(HalvixGlyph::error));
    banner->setObjectName(QStringLiteral("phone-lines-error"));
    const QPointer<PhoneLinesScreen> self(this);
    auto* retry = new HalvixButton(t.text(tx::commPhoneRetry), [self] {
      if (self) self->startLoad();
    }, HalvixButtonVariant::ghost, HalvixButtonSize::md);
    retry->setObjectName(QStringLiteral("phone-lines-retry"));
    banner->setAction(retry);
    m_errorBanner = banner;
  }
  if (m_errorBanner) place(m_errorBanner);

  // Tiles are kept by line id, so a line's typed number survives its changes.
  QHash<QString, PhoneLineTile*> kept;
  for (const PhoneLine& line : c.lines()) {
    // take() moves the tile out of the old map, so what remains after the loop are the tiles whose
    // lines are gone. With tiles A and B and lines B and C, B is reused, C is made and A is left
    // over.
    PhoneLineTile* tile = m_tiles.take(line.id);
    if (tile)
      tile->setLine(line);
    else
      tile = makeTile(line);
    kept.insert(line.id, tile);
    place(tile);
  }
  for (PhoneLineTile* gone : std::as_const(m_tiles)) {
    // Deleted later, not here, because a render can be reached from a handler of the very tile
    // that goes.
    m_column->removeWidget(gone);
    gone->hide();
    gone->deleteLater();
  }
  m_tiles = kept;

  if (c.hasLines()) {
    dropWidget(m_noLines, m_column);
  } else {
    if (!m_noLines) {
      const QPointer<PhoneLinesScreen> self(this);
      auto* scan = new HalvixButton(t.text(tx::commPhoneScanAgain), [self] {
        if (self) self->startLoad();
      }, HalvixButtonVariant::primary, HalvixButtonSize::md);
      scan->setObjectName(QStringLiteral("phone-lines-scan-again"));
      m_noLines = new HalvixEmptyState(t.text(tx::commPhoneNoLinesTitle), t.text(tx::commPhoneNoLinesBody),
                                       phoneScreenSvgIcon(QStringLiteral("assets/icons/phone-off.svg")), scan);
      m_noLines->setObjectName(QStringLiteral("phone-lines-none"));
    }
    // Placed after any banners, so a failed load with no lines shows the error above this state.
    place(m_noLines);
  }
}

PhoneLineTile* PhoneLinesScreen::makeTile(const PhoneLine& line) {
  // The callbacks hold the id and a guarded controller, not the line. They therefore stay right
  // when setLine() replaces the tile's line, which has the same id.
  const QPointer<PhoneLinesController> controller = m_controller;
  const QString id = line.id;
  PhoneLineTile::Callbacks callbacks;
  callbacks.dial = [controller, id](const QString& number) {
    // Started and not awaited: the controller catches a failed gateway call itself, and the tile
    // changes only when an event brings a new line.
    if (controller) fireAndForget(controller->dial(id, number), QStringLiteral("phone_lines.dial"));
  };
  callbacks.answer = [controller, id] {
    if (controller) fireAndForget(controller->answer(id), QStringLiteral("phone_lines.answer"));
  };
  callbacks.hangup = [controller, id] {
    if (controller) fireAndForget(controller->hangup(id), QStringLiteral("phone_lines.hangup"));
  };
  // Made without a parent; place() puts it in the column, whose widget then owns it.
  return new PhoneLineTile(line, std::move(callbacks));
}
