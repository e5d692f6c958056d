#include "features/company/presentation/screens/company_screen.h"

#include "core/i18n/item_separator.h"
#include "features/company/presentation/controller/company_controller.h"
#include "features/company/presentation/widgets/company_data_source_banner.h"
#include "features/company/presentation/widgets/company_overview_tab.h"
#include "features/company/presentation/widgets/company_servers_tab.h"
#include "features/company/presentation/widgets/company_team_tab.h"
#include "features/company/presentation/widgets/company_text.h"
#include "features/company/presentation/widgets/company_voip_tab.h"
#include "features/company/presentation/widgets/create_company_form.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/identity/context_switcher.h"
#include "core/identity/identity_context.h"
#include "core/runtime/async.h"
#include "core/services/ai_platform/plan_names.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "l10n/keys/core.h"
#include "l10n/keys/ext.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QHash<int, CompanyTabs::Builder>& companyTabBuilders() {
  static QHash<int, CompanyTabs::Builder> builders;
  return builders;
}

// The header's 48 × 48 tile with the building.
class CompanyHeaderTile : public QWidget {
public:
  explicit CompanyHeaderTile(QWidget* parent) : QWidget(parent) { setFixedSize(48, 48); }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QColor tint = c.primary;
    tint.setAlphaF(0.14);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    p.drawPixmap(QPointF(12, 12), NavGlyphs::pixmap(QStringLiteral("business"), 24, c.primary, devicePixelRatioF()));
  }
};

}  // namespace

void CompanyTabs::setBuilder(CompanyTab tab, Builder builder) { companyTabBuilders().insert(int(tab), std::move(builder)); }

CompanyTabs::Builder CompanyTabs::builder(CompanyTab tab) { return companyTabBuilders().value(int(tab)); }

void CompanyScreen::registerRoute() {
  CompanyVoipTab::install();
  CompanyTeamTab::registerTab();
  CompanyServersTab::registerTab();
  AppRoutes::setScreenBuilder(QStringLiteral("CompanyScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new CompanyScreen(); });
}

CompanyScreen::CompanyScreen(CompanyController* controller, QWidget* parent, bool startLoad) : QWidget(parent) {
  setObjectName(QStringLiteral("company-screen"));
  m_controller = controller ? controller : new CompanyController();
  m_controller->setParent(this);

  if (parentWidget()) ensureBuilt();
  if (startLoad) fireAndForget(m_controller->load(), QStringLiteral("company.load"));
}

CompanyScreen::~CompanyScreen() = default;

bool CompanyScreen::event(QEvent* event) {
  // Made once the page stands where it is shown: a page made on its own and
  // then put into the window is styled again, widget by widget, as it moves.
  if (!m_built && (event->type() == QEvent::Polish || (event->type() == QEvent::ParentChange && parentWidget())))
    ensureBuilt();
  return QWidget::event(event);
}

void CompanyScreen::ensureBuilt() {
  if (m_built) return;
  m_built = true;
  m_body = new QStackedWidget;
  m_body->setObjectName(QStringLiteral("company-body"));
  auto* spinnerPage = new QWidget;
  auto* spinnerColumn = new QVBoxLayout(spinnerPage);
  auto* spinner = new HalvixSpinner(28);
  spinner->setObjectName(QStringLiteral("company-loading"));
  spinnerColumn->addWidget(spinner, 0, Qt::AlignCenter);
  m_spinner = spinnerPage;
  m_body->addWidget(m_spinner);

  m_page = new QWidget;
  m_page->setObjectName(QStringLiteral("company-page"));
  auto* column = new QVBoxLayout(m_page);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(0);
  QPointer<CompanyScreen> self(this);
  auto* prompt = new CreateCompanyPrompt(
      [self](const CreateCompanyOutcome&) {
        if (self) fireAndForget(self->m_controller->load(), QStringLiteral("company.reload"));
      },
      m_page);
  column->addWidget(prompt);
  m_prompt = prompt;
  auto* chrome = new QWidget;
  m_chrome = new QVBoxLayout(chrome);
  m_chrome->setContentsMargins(0, 0, 0, 0);
  m_chrome->setSpacing(0);
  column->addWidget(chrome);
  m_tabHolder = new QWidget;
  m_tabHolder->setObjectName(QStringLiteral("company-tab-view"));
  auto* holderColumn = new QVBoxLayout(m_tabHolder);
  holderColumn->setContentsMargins(0, 16, 0, 0);
  column->addWidget(m_tabHolder, 1);
  m_body->addWidget(m_page);

  DashboardScaffoldOptions options;
  options.titleText = tx::extCompanyTitle;
  options.currentRoute = QStringLiteral("/dashboard/company");
  options.body = m_body;
  options.onRefresh = [self] {
    if (self) fireAndForget(self->m_controller->load(), QStringLiteral("company.refresh"));
  };
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(m_scaffold);

  connect(m_controller, &ChangeNotifier::changed, this, [this] { rebuild(); });
  // The user's spaces may answer after the company's reads: a user found to
  // have no company gets the notice above the sample company, as the offer
  // to create one shows.
  connect(&IdentityContext::instance(), &ChangeNotifier::changed, this, [this] {
    if (!m_controller->loading() && bannerFirst() != m_bannerFirst) rebuild();
  });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] {
    m_scaffold->setTitle(AppLocalizations::of(this).text(tx::extCompanyTitle));
    m_shownTab = -1;
    rebuild();
  });
  // Builds the page at once too: the first build is this call's.
  HalvixContext::onThemeChanged(this, [this] {
    m_shownTab = -1;
    rebuild();
  });
}

QString CompanyScreen::titleCase(const QString& text) {
  if (text.isEmpty()) return text;
  return text.left(1).toUpper() + text.mid(1);
}

bool CompanyScreen::showVoip() const { return !m_controller->me() || m_controller->me()->isCompany(); }

void CompanyScreen::selectTab(int tab) {
  m_selected = tab;
  if (!m_built) return;
  rebuild();
}

QWidget* CompanyScreen::buildHeader() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const auto& me = m_controller->me();
  // Made in the page, so that it is styled once.
  auto* surface = new HvSurface(nullptr, m_chrome->parentWidget());
  surface->setObjectName(QStringLiteral("company-header"));
  auto* content = new QWidget(surface);
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(new CompanyHeaderTile(content), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = companyText(me ? me->displayName : t.text(tx::extCompanyTitle), c.text, 16, true, content);
  title->setObjectName(QStringLiteral("company-header-title"));
  texts->addWidget(title);
  QStringList parts;
  if (me) {
    const QString type = me->type.trimmed();
    // The kind and the plan in the reader's words; a kind we have no word for as sent.
    if (!type.isEmpty()) parts.append(me->isCompany() ? t.text(tx::extCompanyTitle) : titleCase(type));
    const QString tier = me->tier.trimmed();
    if (!tier.isEmpty()) parts.append(t.text(tx::extCompanyPlanSuffix, PlanNames::name(t, tier)));
  }
  if (!parts.isEmpty()) {
    auto* subtitle = companyText(parts.join(MessageFormat::itemSeparator(t.localeName())), c.textMuted, 12, false, content);
    subtitle->setObjectName(QStringLiteral("company-header-subtitle"));
    texts->addWidget(subtitle);
  }
  row->addLayout(texts, 1);
  surface->setChild(content);
  return surface;
}

QWidget* CompanyScreen::buildTabView(int tab) {
  QPointer<CompanyScreen> self(this);
  auto openTab = [self](int n) {
    return [self, n] {
      if (self) self->selectTab(n);
    };
  };
  const bool voip = showVoip();
  const int shown = (tab == 3 && !voip) ? 0 : tab;
  if (shown >= 1 && shown <= 3) {
    if (const CompanyTabs::Builder build = CompanyTabs::builder(CompanyTab(shown))) return build(m_controller);
    const AppLocalizations& t = AppLocalizations::of(this);
    auto* later = new HalvixEmptyState(t.text(tx::coreComingSoonTitle), std::nullopt,
                                       NavGlyphs::icon(QStringLiteral("business"), 40, hv(this).textMuted));
    later->setObjectName(QStringLiteral("company-tab-later"));
    return later;
  }
  return new CompanyOverviewTab(m_controller, openTab(1), openTab(2), m_tabHolder);
}

bool CompanyScreen::bannerFirst() const {
  return m_controller->source() == CompanyDataSource::preview && ContextSwitcher::knownToHaveNoCompany();
}

void CompanyScreen::rebuild() {
  if (!m_built) return;
  if (m_controller->loading()) {
    m_body->setCurrentWidget(m_spinner);
    return;
  }
  const AppLocalizations& t = AppLocalizations::of(this);
  // Before the screen shows, the page comes to the front before it is
  // filled: brought there full, it would be laid out at once at the size of
  // a widget never shown, and again at its own when the screen shows.
  if (!isVisible()) m_body->setCurrentWidget(m_page);
  // The header, the notice and the tab row are made again; the tab view stays.
  while (m_chrome->count() > 0) {
    QLayoutItem* item = m_chrome->takeAt(0);
    if (QWidget* old = item->widget()) {
      old->hide();
      old->deleteLater();
    }
    delete item;
  }
  m_banner = nullptr;
  // A company the page read is no company to create.
  if (m_prompt)
    m_prompt->setCompanyKnown(m_controller->me() && m_controller->sourceOf(CompanyPart::me) == CompanyDataSource::live);
  // A user known to have no company gets the offer to create one, and no
  // sample company beneath it that would read as theirs. Otherwise a sample
  // (the company service did not answer) carries its notice under the name.
  const bool wholeSample = bannerFirst();
  m_bannerFirst = wholeSample;
  m_tabHolder->setVisible(!wholeSample);
  if (wholeSample) {
    m_header = nullptr;
    m_tabs = nullptr;
    m_body->setCurrentWidget(m_page);
    return;
  }
  const auto addBanner = [this] {
    m_banner = new CompanyDataSourceBanner;
    m_chrome->addWidget(m_banner);
    m_chrome->addSpacing(12);
  };
  m_header = buildHeader();
  m_chrome->addWidget(m_header);
  m_chrome->addSpacing(12);
  if (m_controller->showsSampleData()) addBanner();
  HalvixSegmented::Options options{{QStringLiteral("0"), t.text(tx::extCompanyTabOverview)},
                                   {QStringLiteral("1"), t.text(tx::extCompanyTabTeam)},
                                   {QStringLiteral("2"), t.text(tx::extCompanyTabServers)}};
  if (showVoip()) options.append({QStringLiteral("3"), t.text(tx::extCompanyTabVoip)});
  QPointer<CompanyScreen> self(this);
  m_tabs = new HalvixSegmented(QString::number(m_selected), options, [self](const QString& key) {
    if (self) self->selectTab(key.toInt());
  });
  m_tabs->setObjectName(QStringLiteral("company-tabs"));
  m_chrome->addWidget(m_tabs, 0, Qt::AlignHCenter);
  showTab();
  m_body->setCurrentWidget(m_page);
}

void CompanyScreen::showTab() {
  const int shown = (m_selected == 3 && !showVoip()) ? 0 : m_selected;
  if (m_tabView && shown == m_shownTab) return;
  if (m_tabView) m_tabView->deleteLater();
  m_tabView = buildTabView(m_selected);
  m_tabView->setProperty("companyTab", shown);
  m_tabView->setObjectName(QStringLiteral("company-tab-%1").arg(shown));
  m_tabHolder->layout()->addWidget(m_tabView);
  m_shownTab = shown;
}
