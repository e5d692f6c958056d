/*
 * Builds the form for one share grant and hands the finished grant to a callback. Controls write
 * straight into the GrantEditorController that the sheet holds, so the controller, not the
 * widgets, is the source of truth. The model list and the expiry row are redrawn from it whenever
 * the value behind them changes. On save the sheet gives the controller its locale and asks it for
 * an outcome. That outcome either goes to the callback as a grant or becomes a message, with the
 * bad cap fields marked.
 */
#include "features/ai_usage/presentation/grant_editor_sheet.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_pickers.h"
#include "core/i18n/message_format.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/common.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace {

// Pads to two digits: 7 gives "07:00" and 13 gives "13:00".
QString hourText(int h) { return (h < 10 ? QStringLiteral("0") : QString()) + QString::number(h) + QStringLiteral(":00"); }

}  // namespace

// The controller is a plain member, so the addresses of its fields that are passed to controls
// below stay valid as long as the sheet lives. The blocks run in display order, since each adds
// its widgets to the end of the column.
ShareGrantEditorSheet::ShareGrantEditorSheet(std::optional<AiShareGrant> editing, QList<ShareableModel> models,
                                   std::function<void(const AiShareGrant&)> done, QWidget* parent)
    : QWidget(parent), m_controller(std::move(editing), std::move(models)), m_done(std::move(done)) {
  setObjectName(QStringLiteral("ai-share-editor"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 8, 16, 16);
  column->setSpacing(10);

  // Who
  if (m_controller.isNew()) {
    column->addWidget(label(t.text(tx::aiShareWho)));
    // A person can be picked just for a new grant; an existing grant shows its person as fixed
    // text in the other branch.
    auto* picker = new ConnectedUserPicker([this](const PickedTarget& p) { m_controller.picked = p; }, true, this);
    column->addWidget(picker);
  } else {
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(HalvixGlyphs::pixmap(HalvixGlyph::person, 20, c.textMuted, devicePixelRatioF()));
    row->addWidget(icon);
    // A grant without an email address falls back to the person's name, so the row isn't left
    // blank when a name is known.
    auto* email = new HalvixTextLabel(m_controller.editing()->shareeEmail.isEmpty() ? m_controller.editing()->shareeName
                                                                                    : m_controller.editing()->shareeEmail,
                                      this);
    email->setObjectName(QStringLiteral("ai-share-editor-email"));
    row->addWidget(email, 1);
    column->addLayout(row);
  }

  // Models
  column->addWidget(label(t.text(tx::aiShareModels)));
  // Turning the switch changes shareAll and leaves selectedKeys alone. Ticks made earlier
  // therefore come back when the user turns sharing of all models off again.
  auto* all = new HalvixSwitch(m_controller.shareAll, [this](bool on) {
    m_controller.shareAll = on;
    renderModels();
  }, t.text(tx::aiShareShareAllModels), this);
  all->setObjectName(QStringLiteral("ai-share-editor-all-models"));
  column->addWidget(all);
  auto* allHint = new HalvixTextLabel(t.text(tx::aiShareOffPickSpecific), this);
  HalvixPaint::styleLabel(allHint, HalvixPaint::font(QStringLiteral("Inter"), 400, 12), c.textMuted);
  column->addWidget(allHint);
  m_models = new QWidget(this);
  m_modelsLayout = new QVBoxLayout(m_models);
  m_modelsLayout->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_models);
  // The first fill needs m_models and m_modelsLayout, so it must come after both are set.
  renderModels();

  // Features
  column->addWidget(label(t.text(tx::aiShareAllowedFeatures)));
  auto* chips = new QWidget(this);
  auto* flow = new HalvixFlowLayout(8, 8, chips);
  const struct {
    AiFeature feature;
    QString text;
  } features[] = {{AiFeature::language, t.text(tx::aiShareFeatureLanguage)},
                  {AiFeature::vision, t.text(tx::aiShareFeatureVision)},
                  {AiFeature::voice, t.text(tx::aiShareFeatureVoice)}};
  for (const auto& f : features) {
    // The press handler has to reach the chip it belongs to, but the chip doesn't exist yet while
    // the handler is being made. The shared holder is captured empty and filled right after
    // construction. It holds a QPointer, which owns nothing, so chip and handler don't keep each
    // other alive.
    auto ref = std::make_shared<QPointer<HalvixChip>>();
    const AiFeature feature = f.feature;
    auto* chip = new HalvixChip(f.text, HalvixTone::primary, m_controller.features.contains(feature), [this, ref, feature] {
      // The new state is worked out from the controller's list, not from the chip. If vision is in
      // the list, a press gives on = false, takes it out and draws the chip unselected.
      const bool on = !m_controller.features.contains(feature);
      m_controller.setFeature(feature, on);
      if (*ref) (*ref)->setSelected(on);
    }, chips);
    *ref = chip;
    chip->setObjectName(QStringLiteral("ai-share-editor-feature-") + aiFeatureName(feature));
    flow->addWidget(chip);
  }
  column->addWidget(chips);

  // Limits
  column->addWidget(label(t.text(tx::aiShareLimitsBlank)));
  // Makes one cap field tied to one string of the controller. The hint is an example shown by the
  // field, not a default: it is never written to target, so an untouched empty field still means
  // no cap.
  const auto capField = [this](const QString& title, const char* hint, const QString& value, QString* target,
                               const char* name) {
    HalvixTextFieldOptions options;
    options.label = title;
    options.hint = QString::fromLatin1(hint);
    // This input method hint suggests a digit keyboard but doesn't validate the text, so the
    // controller still has to check it on save.
    options.keyboardType = Qt::ImhDigitsOnly;
    auto* field = new HalvixTextField(options, this);
    field->setObjectName(QString::fromLatin1(name));
    // The first text is set before the change handler is attached, so filling the field can't
    // count as an edit.
    field->setText(value);
    QPointer<HalvixTextField> ref(field);
    // The text is stored as typed and parsed on save, because a half-typed number is no error yet.
    // Typing clears the error of this field alone; the message at the foot of the sheet stays
    // until the next save.
    field->setOnChanged([target, ref](const QString& text) {
      *target = text;
      if (ref) ref->setErrorText(std::nullopt);
    });
    return field;
  };
  m_total = capField(t.text(tx::aiShareTotalTokenCap), "100000", m_controller.totalCap, &m_controller.totalCap,
                     "ai-share-editor-total-cap");
  m_daily = capField(t.text(tx::aiShareDailyTokenCap), "10000", m_controller.dailyCap, &m_controller.dailyCap,
                     "ai-share-editor-daily-cap");
  m_rate = capField(t.text(tx::aiShareRequestsPerMinute), "20", m_controller.rate, &m_controller.rate,
                    "ai-share-editor-rate");
  column->addWidget(m_total);
  column->addWidget(m_daily);
  column->addWidget(m_rate);

  // Hours
  auto* hours = new QHBoxLayout;
  hours->setSpacing(12);
  hours->addWidget(hourDropdown(t.text(tx::aiShareFrom), &m_controller.startHour, QStringLiteral("ai-share-editor-from")), 1);
  hours->addWidget(hourDropdown(t.text(tx::aiShareTo), &m_controller.endHour, QStringLiteral("ai-share-editor-to")), 1);
  column->addLayout(hours);

  // Expiry
  auto* expiry = new QHBoxLayout;
  m_expiryText = new HalvixTextLabel(this);
  m_expiryText->setObjectName(QStringLiteral("ai-share-editor-expiry"));
  expiry->addWidget(m_expiryText, 1);
  auto* setDate = new HalvixButton(t.text(tx::aiShareSetDate), {}, HalvixButtonVariant::ghost, HalvixButtonSize::sm, this);
  setDate->setObjectName(QStringLiteral("ai-share-editor-set-date"));
  // The handler and the coroutine below hold the sheet through a QPointer, which turns null if the
  // sheet is destroyed before they run or while the picker is open.
  QPointer<ShareGrantEditorSheet> self(this);
  setDate->setOnPressed([self] {
    if (!self) return;
    // The coroutine lambda captures nothing and takes the sheet as a parameter. Parameters are
    // copied into the coroutine frame, while captures belong to the lambda object, which is gone
    // once this statement ends and before the picker answers.
    fireAndForget([](QPointer<ShareGrantEditorSheet> sheet) -> QCoro::Task<> {
      if (!sheet) co_return;
      // The expiry is a local date, so today must be the local day too. Shortly after local
      // midnight the UTC date can still be yesterday's, or already tomorrow's, depending on the
      // zone.
      const QDate today = Clock::instance().nowUtc().toLocalTime().date();
      const AppLocalizations& texts = AppLocalizations::of(sheet);
      HalvixPickers::DayPick pick;
      pick.title = texts.text(tx::aiShareSetDate);
      pick.confirm = texts.text(tx::commonSave);
      pick.first = today;
      pick.last = today.addDays(3650);
      // Opens on the expiry already set, or 30 days from today when there is none.
      pick.initial = sheet->m_controller.expiry.value_or(today.addDays(30));
      const std::optional<QDate> chosen = co_await HalvixPickers::pickDay(sheet, pick);
      // Checked again because the sheet may have gone during the wait. A picker closed without a
      // choice leaves the earlier expiry as it was.
      if (!sheet || !chosen) co_return;
      sheet->m_controller.expiry = *chosen;
      sheet->renderExpiry();
    }(self), QStringLiteral("ai_share.expiry"));
  });
  expiry->addWidget(setDate);
  auto* clear = new HalvixButton(t.text(tx::settingsClearCacheClear), [this] {
    m_controller.expiry.reset();
    renderExpiry();
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm, this);
  clear->setObjectName(QStringLiteral("ai-share-editor-clear-date"));
  m_clearExpiry = clear;
  expiry->addWidget(clear);
  column->addLayout(expiry);
  // renderExpiry() uses both m_expiryText and m_clearExpiry, so this first call has to wait until
  // the clear button exists.
  renderExpiry();

  m_problem = new HalvixTextLabel(this);
  m_problem->setObjectName(QStringLiteral("ai-share-editor-problem"));
  m_problem->setWordWrap(true);
  HalvixPaint::styleLabel(m_problem, HalvixPaint::font(QStringLiteral("Inter"), 500, 13), c.alert);
  m_problem->hide();
  column->addWidget(m_problem);

  auto* saveButton = new HalvixButton(t.text(tx::commonSave), [this] { save(); }, HalvixButtonVariant::primary,
                                      HalvixButtonSize::md, this);
  saveButton->setObjectName(QStringLiteral("ai-share-editor-save"));
  saveButton->setIcon(HalvixGlyphs::icon(HalvixGlyph::check));
  saveButton->setFullWidth(true);
  column->addWidget(saveButton);
}

QLabel* ShareGrantEditorSheet::label(const QString& text) {
  auto* l = new HalvixTextLabel(text, this);
  HalvixPaint::styleLabel(l, HalvixPaint::font(QStringLiteral("Inter"), 700, 13), hv(this).text);
  return l;
}

// Item 0 stands for no set hour, so hour h sits at index h + 1: 9 is shown as item 10, and
// choosing item 10 stores 9. Midnight is item 1, which keeps hour 0 apart from no hour at all. The
// dropdown writes through the pointer later, so it must point to something that lives as long as
// the sheet.
QWidget* ShareGrantEditorSheet::hourDropdown(const QString& title, std::optional<int>* hour, const QString& name) {
  QStringList items{AppLocalizations::of(this).text(tx::aiShareAny)};
  for (int h = 0; h < 24; ++h) items << hourText(h);
  // The single star reads the optional and tests whether an hour is set; the double star reads the
  // hour itself.
  auto* dropdown = new HalvixDropdown(items, *hour ? std::optional<int>(**hour + 1) : std::optional<int>(0),
                                      [hour](int index) {
                                        *hour = index <= 0 ? std::nullopt : std::optional<int>(index - 1);
                                      },
                                      title, this);
  dropdown->setObjectName(name);
  return dropdown;
}

// Rebuilds the list from the controller each time, so it can be called at any moment after the
// constructor has made the container.
void ShareGrantEditorSheet::renderModels() {
  while (QLayoutItem* item = m_modelsLayout->takeAt(0)) {
    // Deleting a layout item doesn't delete its widget, so both are deleted here; without this the
    // old boxes would stay in m_models.
    delete item->widget();
    delete item;
  }
  m_models->setVisible(!m_controller.shareAll);
  if (m_controller.shareAll) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  if (m_controller.models().isEmpty()) {
    auto* none = new HalvixTextLabel(t.text(tx::aiShareNoInstalledModels), m_models);
    none->setObjectName(QStringLiteral("ai-share-editor-no-models"));
    HalvixPaint::styleLabel(none, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), hv(this).textMuted);
    m_modelsLayout->addWidget(none);
    return;
  }
  for (const ShareableModel& m : m_controller.models()) {
    const QString key = m.key();
    // The tick comes from selectedKeys, so a rebuilt box shows what was chosen before. The key is
    // captured by value because the handler outlives this loop.
    auto* box = new HalvixCheckbox(m_controller.selectedKeys.contains(key),
                                   [this, key](bool on) { m_controller.setKey(key, on); },
                                   m.displayName + QStringLiteral(" — ") + m.engineLabel, m_models);
    box->setObjectName(QStringLiteral("ai-share-editor-model-") + key);
    m_modelsLayout->addWidget(box);
  }
}

void ShareGrantEditorSheet::renderExpiry() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_expiryText->setText(m_controller.expiry ? t.text(tx::aiShareExpiresDate, MessageFormat::leftToRight(MessageFormat::localDigits(
                                                t.localeName(), m_controller.expiry->toString(QStringLiteral("yyyy-MM-dd")))))
                                            : t.text(tx::aiShareNoExpiry));
  // With no expiry there is nothing to clear, so the button is hidden together with the date.
  m_clearExpiry->setVisible(m_controller.expiry.has_value());
}

void ShareGrantEditorSheet::save() {
  const AppLocalizations& t = AppLocalizations::of(this);
  // Must be set before the controller's save(), since the caps are read by the number rules of
  // this locale.
  m_controller.localeName = t.localeName();
  const GrantEditorController::Outcome out = m_controller.save();
  // Takes away the message of an earlier attempt, so a save that now succeeds doesn't leave it
  // standing.
  m_problem->hide();
  switch (out.problem) {
    case GrantEditorController::Problem::none: {
      // Closing may take the sheet down: nothing of it is used after.
      const auto done = m_done;
      // The callback runs from the local copy because destroying the sheet would destroy m_done in
      // the middle of its own call. The grant is in a local as well, so the reference passed on
      // stays valid throughout.
      if (done && out.grant) done(*out.grant);
      return;
    }
    case GrantEditorController::Problem::pickPerson: m_problem->setText(t.text(tx::aiSharePickPerson)); break;
    case GrantEditorController::Problem::allowFeature: m_problem->setText(t.text(tx::aiShareAllowFeature)); break;
    case GrantEditorController::Problem::badCap:
      m_problem->setText(t.text(tx::aiShareCapInvalid));
      // More than one cap can be bad at once. Each gets its own error, so the user can mend them
      // all before saving again.
      for (GrantEditorController::Cap cap : out.badCaps) {
        HalvixTextField* field = cap == GrantEditorController::Cap::total   ? m_total
                                 : cap == GrantEditorController::Cap::daily ? m_daily
                                                                            : m_rate;
        field->setErrorText(t.text(tx::aiShareCapInvalid));
      }
      break;
  }
  // Reached for every problem but none, whose case has already returned.
  m_problem->show();
}
