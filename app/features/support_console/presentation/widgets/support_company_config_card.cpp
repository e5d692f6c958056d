/*
 * Builds a form over the figures it was given, keeps the edited values in members beside the
 * originals, and works out the differences on demand. Edits pass through the setters, which store
 * the value and end in refresh(), where the save button and the single message banner are brought
 * in line with the state. A save runs from save() through canSave() to the coroutine runSave(),
 * which gathers the differences, awaits the action and then sets either a notice or an error. The
 * originals are not updated afterwards, so the differences stay relative to the figures passed to
 * the constructor.
 */
#include "features/support_console/presentation/widgets/support_company_config_card.h"

#include "core/design_system/halvix_card.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/runtime/async.h"
#include "core/shared/utils/number_text.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "features/support_console/data/support_console_models.h"
#include "l10n/app_localizations.h"
#include "l10n/keys/support.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Makes one labelled text field that reports its edits to the callback. Edits are reported only
// when the field's editor is a QLineEdit. The field is the context object of the connection, so
// the connection ends with it.
HalvixTextField* configField(QWidget* parent, const QString& name, const QString& label, const QString& text,
                             std::function<void(const QString&)> changed, Qt::InputMethodHints keyboard = Qt::ImhNone) {
  HalvixTextFieldOptions options;
  options.label = label;
  options.keyboardType = keyboard;
  auto* field = new HalvixTextField(options, parent);
  field->setObjectName(name);
  // The starting text goes in before the signal is connected. The other way round, the callback
  // would run during construction, while the field pointer and the save button that the setters
  // use are still null.
  field->setText(text);
  if (auto* edit = qobject_cast<QLineEdit*>(field->editor()))
    QObject::connect(edit, &QLineEdit::textChanged, field, [changed](const QString& t) { changed(t); });
  return field;
}

HalvixBanner* configBanner(QWidget* parent, const QString& name, HalvixTone tone, const std::optional<QString>& title,
                           const QString& text) {
  auto* banner = new HalvixBanner(text, tone, title, parent);
  banner->setObjectName(name);
  return banner;
}

}  // namespace

// The edited members start from the stored originals because the parameters have been moved from
// by then, which relies on the originals being declared first. An absent seat count is shown as
// "0", and seatsChange() treats absent as 0 too, so an untouched field is no change.
SupportCompanyConfigCard::SupportCompanyConfigCard(QString name, bool isActive, SupportTenantCommercials commercials,
                                                   SupportCompanyPlans plans, SaveAction save, QWidget* parent)
    : QWidget(parent),
      m_givenName(std::move(name)),
      m_givenActive(isActive),
      m_commercials(std::move(commercials)),
      m_plans(std::move(plans)),
      m_save(std::move(save)),
      m_name(m_givenName),
      m_seats(m_commercials.seats ? QString::number(*m_commercials.seats) : QStringLiteral("0")),
      m_plan(m_commercials.planKey.value_or(QString())),
      m_planKey(m_commercials.planKey),
      m_isActive(isActive) {
  setObjectName(QStringLiteral("support-company-config"));
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  if (!m_commercials.governsEnforcement)
    column->addWidget(configBanner(body, QStringLiteral("support-company-config-not-governing"), HalvixTone::warning,
                                   t.text(tx::supportConsoleCompanyConfigNotGoverningTitle),
                                   t.text(tx::supportConsoleCompanyConfigNotGoverning)));
  // Independent of the banner above, so both can show at once. A missing legacy plan is written as
  // "-" and missing legacy seats as 0.
  if (m_commercials.hasCommercialDrift)
    column->addWidget(configBanner(
        body, QStringLiteral("support-company-config-drift"), HalvixTone::alert, t.text(tx::supportConsoleCompanyConfigDriftTitle),
        t.text(tx::supportConsoleCompanyConfigDrift, m_commercials.legacyPlanKey.value_or(QStringLiteral("-")),
                                           int(m_commercials.legacySeats.value_or(0)))));
  m_nameField = configField(body, QStringLiteral("support-company-config-name"), t.text(tx::supportConsoleCompanyConfigNameLabel),
                            m_name, [this](const QString& v) { setNameText(v); });
  column->addWidget(m_nameField);
  const QStringList all = m_plans.all();
  if (!all.isEmpty()) {
    // A current plan that is not in the list leaves the dropdown without a selection. m_planKey
    // still holds it, so planChange() reports nothing until another plan is picked.
    const qsizetype at = m_planKey ? all.indexOf(*m_planKey) : -1;
    auto* dropdown = new HalvixDropdown(
        all, at >= 0 ? std::optional<int>(int(at)) : std::nullopt,
        [this, all](int index) {
          if (index >= 0 && index < all.size()) choosePlan(all.at(index));
        },
        t.text(tx::supportConsoleCompanyConfigPlanLabel), body);
    dropdown->setObjectName(QStringLiteral("support-company-config-plan"));
    column->addWidget(dropdown);
  } else {
    // With no plans to list, the key is typed by hand. m_planField is set only on this path and
    // stays null beside a dropdown, which is why setPlanText() tests it.
    m_planField = configField(body, QStringLiteral("support-company-config-plan"), t.text(tx::supportConsoleCompanyConfigPlanLabel),
                              m_plan, [this](const QString& v) { setPlanText(v); });
    column->addWidget(m_planField);
  }
  // The digits hint only suggests a keyboard and does not restrict what can be entered, so
  // seatsInvalid() still has to check the text.
  m_seatsField = configField(body, QStringLiteral("support-company-config-seats"), t.text(tx::supportConsoleCompanyConfigSeatsLabel),
                             m_seats, [this](const QString& v) { setSeatsText(v); }, Qt::ImhDigitsOnly);
  m_seatsField->setCaption(t.text(tx::supportConsoleCompanyConfigSeatsHint, int(m_commercials.seatsUsed.value_or(0))));
  column->addWidget(m_seatsField);
  m_activeSwitch = new HalvixSwitch(m_isActive, [this](bool on) { setActive(on); },
                                    t.text(tx::supportConsoleCompanyConfigActiveLabel), body);
  m_activeSwitch->setObjectName(QStringLiteral("support-company-config-active"));
  column->addWidget(m_activeSwitch);
  m_reasonField = configField(body, QStringLiteral("support-company-config-reason"),
                              t.text(tx::supportConsoleCompanyConfigReasonLabel), QString(),
                              [this](const QString& v) { setReasonText(v); });
  m_reasonField->setCaption(t.text(tx::supportConsoleCompanyConfigVisibleToCustomer));
  column->addWidget(m_reasonField);
  // Stays empty until refresh() puts a banner in it, which keeps messages between the reason and
  // the button.
  m_messages = new QVBoxLayout;
  m_messages->setContentsMargins(0, 0, 0, 0);
  column->addLayout(m_messages);
  // The explicit this-> is needed: a plain save would name the constructor's parameter, the
  // action, and not the method.
  m_saveButton = new HalvixButton(t.text(tx::supportConsoleCompanyConfigSave), [this] { this->save(); },
                                  HalvixButtonVariant::primary, HalvixButtonSize::sm, body);
  m_saveButton->setObjectName(QStringLiteral("support-company-config-save"));
  m_saveButton->setIcon(NavGlyphs::icon(QStringLiteral("check"), 16, hv(this).onPrimary));
  column->addWidget(m_saveButton, 0, Qt::AlignLeading);

  auto* card = new HalvixCard(body, this);
  card->setTitle(t.text(tx::supportConsoleCompanyConfigTitle));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(card);
  // Has to come last, since it uses the save button and the message layout. The button starts
  // disabled because there is no change and no reason yet.
  refresh();
}

// Tenant "t1", source "s", no plan, 5 seats and active give "t1/s/null/5/true". An absent seat
// count gives "null" and a count of zero gives "0", so the two make different keys although the
// card shows both as 0.
QString SupportCompanyConfigCard::identityKey(const SupportTenantSummary& tenant,
                                              const SupportTenantCommercials& commercials) {
  const QString null = QStringLiteral("null");
  return QStringList{tenant.tenantRootId, commercials.source, commercials.planKey.value_or(null),
                     commercials.seats ? QString::number(*commercials.seats) : null,
                     tenant.isActive ? QStringLiteral("true") : QStringLiteral("false")}
      .join(u'/');
}

// An emptied name counts as no change, so a save cannot clear it. Outer spaces are ignored: with
// "Acme" given, " Acme " is no change and "Acme Ltd" is.
std::optional<QString> SupportCompanyConfigCard::nameChange() const {
  const QString trimmed = m_name.trimmed();
  if (trimmed.isEmpty() || trimmed == m_givenName) return std::nullopt;
  return trimmed;
}

namespace {

// A count of seats as the user writes numbers ("1.500" in German).
std::optional<qint64> typedSeats(const QWidget* card, const QString& text) {
  return NumberText::read(AppLocalizations::of(card).localeName(), text).wholeValue();
}

}  // namespace

// Unusable text and an unchanged count both come back absent; seatsInvalid() tells them apart.
// With 10 seats now, "12" gives 12, while "10" and "abc" give nothing. Text starting with "0x" is
// turned away before the number reader sees it.
std::optional<qint64> SupportCompanyConfigCard::seatsChange() const {
  const QString trimmed = m_seats.trimmed();
  if (trimmed.startsWith(QLatin1String("0x"))) return std::nullopt;
  const auto seats = typedSeats(this, trimmed);
  if (!seats || *seats < 0 || *seats == m_commercials.seats.value_or(0)) return std::nullopt;
  return seats;
}

// Reads m_planKey, which both the dropdown and the text field write, so it works for either form.
// An empty key is no change, so a plan can be replaced but not removed.
std::optional<QString> SupportCompanyConfigCard::planChange() const {
  const QString trimmed = m_planKey.value_or(QString()).trimmed();
  if (trimmed.isEmpty() || trimmed == m_commercials.planKey.value_or(QString())) return std::nullopt;
  return trimmed;
}

std::optional<bool> SupportCompanyConfigCard::activeChange() const {
  if (m_isActive == m_givenActive) return std::nullopt;
  return m_isActive;
}

// Tests whether a change is present, not its value: switching the company off yields an optional
// holding false, which still counts as a change.
bool SupportCompanyConfigCard::dirty() const {
  return nameChange() || seatsChange() || planChange() || activeChange();
}

// An empty field is invalid here, although seatsChange() reports no change for it. This blocks the
// save even if only the name was edited.
bool SupportCompanyConfigCard::seatsInvalid() const {
  const QString trimmed = m_seats.trimmed();
  if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("0x"))) return true;
  const auto seats = typedSeats(this, trimmed);
  return !seats || *seats < 0;
}

// The reason is required but is not a change itself, so typing only a reason leaves the button
// disabled. m_saving keeps a second save from starting while one runs.
bool SupportCompanyConfigCard::canSave() const {
  return !m_saving && dirty() && !seatsInvalid() && !m_reason.trimmed().isEmpty();
}

// Serves both typing and callers. Typed text is already in the field, so the comparison skips
// writing it back; text from a caller is written, and the signal this raises re-enters here with
// equal text and stops. The other text setters work the same way.
void SupportCompanyConfigCard::setNameText(const QString& text) {
  m_name = text;
  if (m_nameField->text() != text) m_nameField->setText(text);
  refresh();
}

void SupportCompanyConfigCard::setSeatsText(const QString& text) {
  m_seats = text;
  if (m_seatsField->text() != text) m_seatsField->setText(text);
  refresh();
}

void SupportCompanyConfigCard::setPlanText(const QString& text) {
  m_plan = text;
  // The key is trimmed while m_plan keeps the text as typed, so spaces at the ends do not count as
  // a different plan.
  m_planKey = text.trimmed();
  if (m_planField && m_planField->text() != text) m_planField->setText(text);
  refresh();
}

void SupportCompanyConfigCard::choosePlan(const QString& planKey) {
  m_planKey = planKey;
  refresh();
}

void SupportCompanyConfigCard::setActive(bool active) {
  m_isActive = active;
  refresh();
}

void SupportCompanyConfigCard::setReasonText(const QString& text) {
  m_reason = text;
  if (m_reasonField->text() != text) m_reasonField->setText(text);
  refresh();
}

// Safe to repeat: it rebuilds the message from m_error and m_notice, so a message stays through
// further edits until the next save clears it.
void SupportCompanyConfigCard::refresh() {
  m_saveButton->setEnabled(canSave());
  m_saveButton->setLoading(m_saving);
  if (m_message) {
    // deleteLater() waits for the event loop, so the old banner is hidden first and does not
    // appear beside its successor.
    m_message->hide();
    m_message->deleteLater();
    m_message = nullptr;
  }
  if (m_error) {
    m_message = configBanner(this, QStringLiteral("support-company-config-error"), HalvixTone::alert, std::nullopt, *m_error);
  } else if (m_notice) {
    m_message = configBanner(this, QStringLiteral("support-company-config-notice"), HalvixTone::success, std::nullopt,
                             *m_notice);
  }
  if (m_message) m_messages->addWidget(m_message);
}

void SupportCompanyConfigCard::save() {
  // Checked again here because save() is public and can be called without the button.
  if (!canSave()) return;
  fireAndForget(runSave(), QStringLiteral("support_company_config.save"));
}

// The differences are gathered before the first suspension, so edits made while the save runs do
// not alter what was handed over.
QCoro::Task<> SupportCompanyConfigCard::runSave() {
  QPointer<SupportCompanyConfigCard> self(this);
  SupportCompanyConfigChange change;
  change.reason = m_reason.trimmed();
  change.name = nameChange();
  change.isActive = activeChange();
  change.seats = seatsChange();
  change.planKey = planChange();
  m_saving = true;
  m_error.reset();
  m_notice.reset();
  refresh();
  // The copy lives in the coroutine frame, so the action outlives the card if the card is
  // destroyed during the wait. The outcome is held in locals for the same reason, and members are
  // touched again only after the self check.
  const SaveAction save = m_save;
  std::optional<SupportCompanyConfigResult> result;
  std::optional<QString> failure;
  try {
    result = co_await save(change);
  } catch (const SupportConsoleFailure& e) {
    failure = e.toString();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // The save may have replaced this card with one for the new figures.
  if (!self) co_return;
  const AppLocalizations& t = AppLocalizations::of(this);
  if (result) {
    m_notice = result->governs ? t.text(tx::supportConsoleCompanyConfigSaved) : t.text(tx::supportConsoleCompanyConfigSavedNotEnforced);
    // Cleared before setReasonText(), whose refresh() would otherwise still show the button as
    // loading. Emptying the reason means the next save needs a new one.
    m_saving = false;
    setReasonText(QString());
  } else {
    // The typed reason is kept on failure, so the same change can be tried again at once.
    m_error = failure;
    m_saving = false;
    refresh();
  }
}
