/*
 * Asks for a company's name, creates the company through an injected callable and reports the
 * outcome, and offers the same form from a prompt for users without a company. The form keeps its
 * state in a busy flag and two optional errors, and redraws them through one render step after a
 * change. Submitting checks the name locally first, then awaits the callable and either shows the
 * failure in place or closes with the outcome as a QVariant. The entry points turn that QVariant
 * back into an optional outcome, where nothing means the form was dismissed. The prompt shows or
 * hides its panel from shared identity state, and rechecks it on each change signal. Coroutines
 * hold a QPointer to their widget, because it can be destroyed while they wait.
 */
#include "features/company/presentation/widgets/create_company_form.h"

#include "core/design_system/widgets/halvix_text_label.h"
#include "core/shared/widgets/company_form_host.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/identity/context_switcher.h"
#include "core/identity/identity_context.h"
#include "core/runtime/async.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "l10n/keys/common.h"
#include "l10n/keys/orvane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The prompt's 40 × 40 tile on a soft tint of the accent.
class CreationTile : public QWidget {
public:
  // The fixed size also places the glyph: a 22 pixel glyph in 40 pixels starts at (40 - 22) / 2 =
  // 9 from the left and the top.
  CreationTile() { setFixedSize(40, 40); }

protected:
  void paintEvent(QPaintEvent*) override {
    // Colours are looked up on each paint rather than stored, so a repaint uses the ones in force
    // at that moment.
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = c.accent;
    tint.setAlphaF(0.14);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    // The device pixel ratio is passed along so that the glyph can be rendered for the screen it
    // is painted on.
    const QPixmap glyph = NavGlyphs::pixmap(QStringLiteral("business"), 22, c.primary, devicePixelRatioF());
    p.drawPixmap(QPointF((width() - 22) / 2.0, (height() - 22) / 2.0), glyph);
  }
};

}  // namespace

// ---- the form

CreateCompanyForm::CreateCompanyForm(Create create, std::function<void(const QVariant&)> close, QWidget* parent)
    : QWidget(parent), m_create(std::move(create)), m_close(std::move(close)) {
  setObjectName(QStringLiteral("create-company-form"));
  const AppLocalizations& t = AppLocalizations::of(parent ? parent : this);
  const HalvixColors c = hv(this);

  auto* explainer = hvTextLabel(t.text(tx::orvaneCreateCompanyExplainer), c.textMuted, 13);
  explainer->setObjectName(QStringLiteral("create-company-explainer"));

  HalvixTextFieldOptions options;
  options.label = t.text(tx::orvaneCreateCompanyNameLabel);
  options.hint = t.text(tx::orvaneCreateCompanyNameHint);
  options.prefixIcon = NavGlyphs::icon(QStringLiteral("business"), 18, c.textMuted);
  // The limits shown here are the same constants that fill the too short and too long sentences,
  // so the hint and the errors cannot disagree.
  options.caption = t.text(tx::orvaneCreateCompanyNameHelper, CompanyCreationRules::minLength, CompanyCreationRules::maxLength);
  m_name = new HalvixTextField(options);
  m_name->setObjectName(QStringLiteral("create-company-name"));
  QPointer<CreateCompanyForm> self(this);
  // Typing clears a field error, since it was about the earlier text. Without an error there is
  // nothing to redraw, so ordinary keystrokes return early. The banner stays until the next
  // submit.
  m_name->setOnChanged([self](const QString&) {
    if (!self || !self->m_fieldError) return;
    self->m_fieldError.reset();
    self->render();
  });

  // An empty holder keeps the banner's place in the form, so render() can add and remove banners
  // without touching the rest of the layout.
  m_bannerSlot = new QWidget;
  m_bannerSlot->setObjectName(QStringLiteral("create-company-banner-slot"));
  auto* bannerColumn = new QVBoxLayout(m_bannerSlot);
  bannerColumn->setContentsMargins(0, 0, 0, 0);

  auto* actions = new QWidget;
  auto* row = new QHBoxLayout(actions);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addStretch(1);
  // Both buttons start without an action; render() gives them one, because what they do depends on
  // the busy flag.
  m_cancel = new HalvixButton(t.text(tx::commonCancel), {}, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  m_cancel->setObjectName(QStringLiteral("create-company-cancel"));
  m_submit = new HalvixButton(t.text(tx::orvaneCreateCompanyAction), {}, HalvixButtonVariant::primary, HalvixButtonSize::sm);
  m_submit->setObjectName(QStringLiteral("create-company-submit"));
  m_submit->setIcon(NavGlyphs::icon(QStringLiteral("add"), 16, c.onPrimary));
  row->addWidget(m_cancel);
  row->addWidget(m_submit);

  auto* body = new CompanyFormBody({explainer, m_name, m_bannerSlot}, actions);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(body);
  // Has to come last: render() uses the name field, the banner slot and both buttons without null
  // checks.
  render();
}

// Too long leaves the switch and shares the final return, so the function returns a sentence on
// every path.
QString CreateCompanyForm::sentenceFor(CompanyNameProblem problem, const AppLocalizations& t) {
  switch (problem) {
    case CompanyNameProblem::empty: return t.text(tx::orvaneCreateCompanyNeedsName);
    case CompanyNameProblem::tooShort: return t.text(tx::orvaneCreateCompanyNameTooShort, CompanyCreationRules::minLength);
    case CompanyNameProblem::tooLong: break;
  }
  return t.text(tx::orvaneCreateCompanyNameTooLong, CompanyCreationRules::maxLength);
}

// Known codes are matched before the status, so a taken name gets its own sentence whatever status
// came with it. Otherwise a non-zero status means the server answered and its message is shown,
// while a missing status or 0 gives the offline sentence.
QString CreateCompanyForm::serverSentence(const SpacesFailure& failure, const AppLocalizations& t) {
  if (failure.code == QStringLiteral("company_name_taken")) return t.text(tx::orvaneCreateCompanyNameTaken);
  if (failure.code == QStringLiteral("company_limit_reached"))
    return t.text(tx::orvaneCreateCompanyLimitReached, CompanyCreationRules::maxCompanies);
  if (failure.status && *failure.status != 0) return failure.message;
  return t.text(tx::orvaneCreateCompanyOffline);
}

// Decides where a failure appears: these two codes concern the typed name and go under the field,
// while others, such as company_limit_reached, go to the banner.
bool CreateCompanyForm::isFieldFailure(const SpacesFailure& failure) {
  return failure.code == QStringLiteral("company_name_invalid") || failure.code == QStringLiteral("company_name_taken");
}

// Brings the widgets in line with m_busy, m_fieldError and m_bannerError. Code that changes one of
// these must call it afterwards, or the screen keeps the old state.
void CreateCompanyForm::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_name->setErrorText(m_fieldError);
  if (m_banner) {
    // Deletion waits for the event loop, so the pointer is cleared at once to keep a later render
    // from touching the old banner.
    m_banner->deleteLater();
    m_banner = nullptr;
  }
  if (m_bannerError) {
    m_banner = new HalvixBanner(*m_bannerError, HalvixTone::alert, t.text(tx::orvaneCreateCompanyFailedTitle));
    m_banner->setObjectName(QStringLiteral("create-company-banner"));
    m_banner->setIcon(HalvixGlyphs::icon(HalvixGlyph::error));
    m_bannerSlot->layout()->addWidget(m_banner);
  }
  m_bannerSlot->setVisible(m_bannerError.has_value());
  QPointer<CreateCompanyForm> self(this);
  // While busy both buttons get an empty action, so the form can't be cancelled or sent again
  // during a request. An empty QVariant is the cancel result.
  m_cancel->setOnPressed(m_busy ? std::function<void()>() : [self] {
    if (self && self->m_close) self->m_close(QVariant());
  });
  m_submit->setLoading(m_busy);
  m_submit->setOnPressed(m_busy ? std::function<void()>() : [self] {
    if (self) fireAndForget(self->submit(), QStringLiteral("company.create"));
  });
}

QCoro::Task<> CreateCompanyForm::submit() {
  // Stops a second run from creating the company twice, even when the call doesn't come through
  // the button.
  if (m_busy) co_return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString typed = m_name->text();
  // A name problem ends here, before the busy flag is set and before the callable runs, so the
  // user can correct it and submit again.
  if (const auto problem = CompanyCreationRules::validateName(typed)) {
    m_fieldError = sentenceFor(*problem, t);
    render();
    co_return;
  }
  m_busy = true;
  m_bannerError.reset();
  render();
  QPointer<CreateCompanyForm> self(this);
  // The copy lives in the coroutine frame, so the callable and the controller it captures survive
  // the wait even if the form, and m_create with it, is destroyed.
  const Create create = m_create;
  auto running = create(typed);
  const CreateCompanyOutcome outcome = co_await std::move(running);
  // Must precede any use of a member after the wait.
  if (!self) co_return;
  if (!outcome.created()) {
    m_busy = false;
    const SpacesFailure failure = outcome.failure.value_or(SpacesFailure{});
    // The localizations are looked up again instead of reusing the reference taken before the
    // wait.
    const QString sentence = serverSentence(failure, AppLocalizations::of(this));
    if (isFieldFailure(failure))
      m_fieldError = sentence;
    else
      m_bannerError = sentence;
    render();
    co_return;
  }
  // Busy until the form is gone.
  if (m_close) m_close(QVariant::fromValue(outcome));
}

// ---- entry points

QCoro::Task<std::optional<CreateCompanyOutcome>> showCreateCompanyForm(
    QWidget* context, std::shared_ptr<CreateCompanyController> controller) {
  const QString title = AppLocalizations::of(context).text(tx::orvaneCreateCompanyFormTitle);
  // The builder and the callable inside it each capture the shared pointer by value, so the
  // controller lives as long as either needs it.
  CompanyFormBuilder build = [controller](const CompanyFormClose& close) -> QWidget* {
    return new CreateCompanyForm([controller](QString name) { return controller->create(std::move(name)); }, close);
  };
  const QVariant result = co_await showCompanyForm(context, std::move(build), title);
  // Cancelling closes with an empty QVariant, which can't convert, so the caller gets nullopt; a
  // created company arrives as its outcome.
  if (!result.canConvert<CreateCompanyOutcome>()) co_return std::nullopt;
  co_return result.value<CreateCompanyOutcome>();
}

QCoro::Task<std::optional<CreateCompanyOutcome>> showCreateCompanyForm(QWidget* context) {
  const std::shared_ptr<CreateCompanyController> controller = CreateCompanyController::standard();
  const std::optional<CreateCompanyOutcome> outcome = co_await showCreateCompanyForm(context, controller);
  co_return outcome;
}

// Without a scope the text says that the company was created but not switched to. A missing space
// leaves the name empty instead of being dereferenced.
QString companyCreatedText(const CreateCompanyOutcome& outcome, const AppLocalizations& t) {
  const QString name = outcome.space ? outcome.space->name : QString();
  return outcome.scope ? t.text(tx::orvaneCreateCompanyCreatedToast, name) : t.text(tx::orvaneCreateCompanyCreatedNotSwitched, name);
}

void showCompanyCreatedToast(QWidget* context, const CreateCompanyOutcome& outcome) {
  HalvixSnackbar::show(context, companyCreatedText(outcome, AppLocalizations::of(context)), HalvixTone::success,
                       HalvixGlyphs::icon(HalvixGlyph::checkCircle));
}

// ---- the prompt

CreateCompanyPrompt::CreateCompanyPrompt(OnCreated onCreated, QWidget* parent)
    : QWidget(parent), m_onCreated(std::move(onCreated)) {
  setObjectName(QStringLiteral("create-company-prompt"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // The card keeps its own height; a taller place leaves room below it.
  column->addStretch(1);
  connect(&IdentityContext::instance(), &ChangeNotifier::changed, this, [this] { follow(); });
  // Its words are made with the panel: a language chosen while it shows makes it again.
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] {
    if (!m_panel) return;
    // Hidden first because deleteLater() leaves the old panel in place until the event loop runs,
    // and follow() builds the new one right away. Clearing the pointer is what makes follow()
    // build it.
    m_panel->hide();
    m_panel->deleteLater();
    m_panel = nullptr;
    follow();
  });
  follow();
  // Nothing has asked for the user's spaces yet in this session: ask, so the
  // prompt can tell whether the user has a company.
  if (!ContextSwitcher::lastResult()) fireAndForget(fetchSpaces(), QStringLiteral("company.prompt_spaces"));
}

// The refresh result is dropped on purpose: follow() reads what it needs from ContextSwitcher.
QCoro::Task<> CreateCompanyPrompt::fetchSpaces() {
  QPointer<CreateCompanyPrompt> self(this);
  (void)co_await ContextSwitcher::refresh();
  if (self) follow();
}

void CreateCompanyPrompt::setCompanyKnown(bool known) {
  if (known == m_companyKnown) return;
  m_companyKnown = known;
  follow();
}

// Safe to call repeatedly: it builds the panel only when it is wanted and absent, and removes it
// when it is not wanted. A non-null m_panel means that the panel is built.
void CreateCompanyPrompt::follow() {
  // Both conditions are needed: a company the owner has reported through setCompanyKnown() hides
  // the prompt even while ContextSwitcher still says there is none.
  const bool shown = !m_companyKnown && ContextSwitcher::knownToHaveNoCompany();
  if (!shown) {
    if (m_panel) {
      m_panel->deleteLater();
      m_panel = nullptr;
    }
    setVisible(false);
    return;
  }
  // A prompt without a parent yet is shown by whoever places it.
  if (parentWidget()) setVisible(true);
  if (m_panel) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  row->addWidget(new CreationTile, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = hvTextLabel(t.text(tx::orvaneNoCompanyYetTitle), c.text, 15, true);
  title->setObjectName(QStringLiteral("create-company-prompt-title"));
  texts->addWidget(title);
  texts->addWidget(hvTextLabel(t.text(tx::orvaneNoCompanyYetBody), c.textMuted, 13));
  texts->addStretch(1);
  row->addLayout(texts, 1);
  column->addLayout(row);
  QPointer<CreateCompanyPrompt> self(this);
  auto* start = new HalvixButton(t.text(tx::orvaneCreateCompanyAction), [self] {
    if (self) fireAndForget(self->create(), QStringLiteral("company.prompt"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
  start->setObjectName(QStringLiteral("create-company-start"));
  start->setIcon(NavGlyphs::icon(QStringLiteral("add"), 16, c.onPrimary));
  column->addWidget(start, 0, Qt::AlignTrailing);
  auto* panel = new HvSurface(content);
  panel->setObjectName(QStringLiteral("create-company-prompt-panel"));
  auto* holder = new QWidget;
  auto* holderColumn = new QVBoxLayout(holder);
  holderColumn->setContentsMargins(0, 0, 0, 12);
  holderColumn->addWidget(panel);
  m_panel = holder;
  // The cast relies on the constructor having installed a QVBoxLayout. Index 0 puts the panel
  // above the stretch added there, so spare height falls below it.
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, holder);
}

// Uses the prompt's own controller when one is set and the standard one otherwise. Dismissing the
// form ends quietly, with no toast and no callback.
QCoro::Task<> CreateCompanyPrompt::create() {
  QPointer<CreateCompanyPrompt> self(this);
  const std::shared_ptr<CreateCompanyController> controller =
      m_controller ? m_controller : CreateCompanyController::standard();
  QWidget* context = this;
  const std::optional<CreateCompanyOutcome> outcome = co_await showCreateCompanyForm(context, controller);
  if (!self || !outcome || !outcome->created()) co_return;
  showCompanyCreatedToast(this, *outcome);
  if (m_onCreated) m_onCreated(*outcome);
}
