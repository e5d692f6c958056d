/*
 * Two settings cards, each a view over its own controller. The constructor builds the widgets
 * once; `render` then fills in texts, values and visibility from the controller. Input goes the
 * other way, into the controller's setters, and its `changed` signal calls `render` again. The
 * cards keep no edited value of their own, and they hold the controller by plain pointer, so it
 * must live as long as they are rendered or used.
 */
#include "features/devices/presentation/widgets/device_settings_cards.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/runtime/async.h"
#include "features/devices/presentation/controller/device_settings_card_controllers.h"
#include "features/devices/presentation/widgets/device_card_parts.h"
#include "l10n/keys/common.h"
#include "l10n/keys/devices.h"

#include <QFont>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

using DeviceCardParts::Chip;
using DeviceCardParts::LabeledField;
using DeviceCardParts::ToggleRow;


// The surface starts without a child, because the body is put together here first and handed over
// by `setChild` at the end.
DeepSleepCard::DeepSleepCard(DeepSleepCardController* controller, QWidget* parent)
    : HvSurface(nullptr, parent), m_controller(controller) {
  setObjectName(QStringLiteral("device-config-deep-sleep-card"));
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  m_header = new ToggleRow(QStringLiteral("deep-sleep-toggle"), [this](bool on) { m_controller->setEnabled(on); }, body);
  column->addWidget(m_header);

  // Holds everything that matters only while deep sleep is on, so one `setVisible` hides it all.
  // The 16 pixels above it are its own margin and vanish with it.
  m_detail = new QWidget(body);
  auto* detail = new QVBoxLayout(m_detail);
  detail->setContentsMargins(0, 16, 0, 0);
  detail->setSpacing(0);
  m_intervalCaption = DeviceCardParts::label("deep-sleep-interval-caption", m_detail);
  detail->addWidget(m_intervalCaption);
  detail->addSpacing(8);
  auto* chips = new QWidget(m_detail);
  auto* flow = new HalvixFlowLayout(8, 8, chips);
  // The chips are told apart by position: the presets in their order, then the custom one.
  // `render` depends on this, so the custom chip must stay last.
  for (int minutes : DeepSleepCardController::presetIntervals) {
    auto* chip = new Chip(QStringLiteral("deep-sleep-chip-%1").arg(minutes), chips);
    flow->addWidget(chip);
    m_chips.append(chip);
  }
  auto* custom = new Chip(QStringLiteral("deep-sleep-chip-custom"), chips);
  flow->addWidget(custom);
  m_chips.append(custom);
  detail->addWidget(chips);
  // The digits flag is a hint for input methods. What is typed goes to the controller as text, not
  // as a number.
  m_intervalField = new LabeledField(QStringLiteral("deep-sleep-interval-field"), Qt::ImhDigitsOnly,
                                     [this](const QString& text) { m_controller->setIntervalText(text); }, m_detail);
  detail->addSpacing(12);
  detail->addWidget(m_intervalField);
  detail->addSpacing(16);
  m_offlineCaption = DeviceCardParts::label("deep-sleep-offline-caption", m_detail);
  detail->addWidget(m_offlineCaption);
  detail->addSpacing(6);
  m_thresholdField = new LabeledField(QStringLiteral("deep-sleep-threshold-field"), Qt::ImhDigitsOnly,
                                      [this](const QString& text) { m_controller->setThresholdText(text); }, m_detail);
  detail->addWidget(m_thresholdField);
  column->addWidget(m_detail);

  column->addSpacing(12);
  m_hint = DeviceCardParts::label("deep-sleep-hint", body);
  column->addWidget(m_hint);
  m_save = DeviceCardParts::addSaveRow(column, "deep-sleep-save", body);
  setChild(body);

  // The card as context ends the connection when the card is destroyed.
  connect(m_controller, &DeepSleepCardController::changed, this, [this] { render(); });
  DeviceCardParts::keepRendered(this, [this] { render(); });
}

// Sets every text, colour and value on each call, without comparing to what is shown, so it can
// run after any change of the controller.
void DeepSleepCard::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const DeepSleepCardController& ctl = *m_controller;
  const bool saving = ctl.saving();
  m_header->render(t.text(tx::devicesConfigDeepSleepTitle), t.text(tx::devicesConfigDeepSleepSubtitle), ctl.edited().enabled, !saving,
                   15, true);
  // Follows the edited value, not a saved one: the details open as soon as the controller takes
  // the switch's new state.
  m_detail->setVisible(ctl.edited().enabled);

  m_intervalCaption->setText(t.text(tx::devicesConfigWakeInterval));
  DeviceCardParts::tint(m_intervalCaption, c.textMuted, 12, QFont::Normal);
  for (qsizetype i = 0; i < m_chips.size(); ++i) {
    auto* chip = static_cast<Chip*>(m_chips[i]);
    // With n presets, indexes 0 to n - 1 are presets and index n is the custom chip. The check
    // also keeps the array access below in range.
    if (i < static_cast<qsizetype>(DeepSleepCardController::presetIntervals.size())) {
      const int minutes = DeepSleepCardController::presetIntervals[static_cast<size_t>(i)];
      // In custom mode no preset is marked, even when the interval typed equals one of them, so
      // only one kind of chip looks selected.
      const bool selected = !ctl.customInterval() && ctl.edited().intervalMinutes == minutes;
      // During a save the chips get an empty callback, so the interval cannot be switched through
      // them until it ends. `minutes` is captured by value because the callback outlives this loop
      // pass.
      chip->render(t.text(tx::devicesConfigMinutesShort, minutes), selected,
                   saving ? std::function<void()>{} : [this, minutes] { m_controller->choosePreset(minutes); });
    } else {
      chip->render(t.text(tx::devicesConfigCustom), ctl.customInterval(),
                   saving ? std::function<void()>{} : [this] { m_controller->chooseCustom(); });
    }
  }
  // Hidden, not removed, so the field is still there when the custom chip is chosen again.
  m_intervalField->setVisible(ctl.customInterval());
  // Shows the controller's text, not the parsed minutes, so an entry that is not finished is not
  // replaced by a number while the user types.
  m_intervalField->render(t.text(tx::devicesConfigCustomIntervalLabel), ctl.intervalText(), t.text(tx::devicesConfigInterval5to1440));
  m_offlineCaption->setText(t.text(tx::devicesConfigOfflineAfter));
  DeviceCardParts::tint(m_offlineCaption, c.textMuted, 12, QFont::Normal);
  m_thresholdField->render(t.text(tx::devicesConfigOfflineThresholdLabel), ctl.thresholdText(),
                           t.text(tx::devicesConfigOfflineThresholdHelper));

  // The hint and the save row stand outside `m_detail`, so they stay in view with deep sleep off,
  // which lets that change be saved too.
  m_hint->setText(t.text(tx::devicesConfigDeepSleepHint, ctl.edited().intervalMinutes));
  DeviceCardParts::tint(m_hint, c.textMuted, 11, QFont::Normal);
  // The click only starts the save. The button's look comes from `saving` and `canSave` at the
  // next `render`.
  DeviceCardParts::renderSave(m_save, t.text(tx::commonSave), saving, ctl.canSave(),
                              [this] { fireAndForget(m_controller->save(), QStringLiteral("device_config.deep_sleep_save")); });
}

// Built like the deep sleep card, with the hour chooser as its only detail.
AutoUpdateCard::AutoUpdateCard(AutoUpdateCardController* controller, QWidget* parent)
    : HvSurface(nullptr, parent), m_controller(controller) {
  setObjectName(QStringLiteral("device-config-auto-update-card"));
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_header =
      new ToggleRow(QStringLiteral("auto-update-toggle"), [this](bool on) { m_controller->setEnabled(on); }, body);
  column->addWidget(m_header);

  m_detail = new QWidget(body);
  auto* detail = new QVBoxLayout(m_detail);
  detail->setContentsMargins(0, 16, 0, 0);
  detail->setSpacing(0);
  m_windowCaption = DeviceCardParts::label("auto-update-window-caption", m_detail);
  detail->addWidget(m_windowCaption);
  detail->addSpacing(6);
  QStringList hours;
  // One entry per hour from 0 to 23, so an entry's index is its hour: entry 5 passes 5 to
  // `setHour` with no conversion. The labels are made from the hour alone, and `render` leaves
  // them as they are.
  for (int h = 0; h < 24; ++h) hours.append(AutoUpdateCardController::windowLabel(h));
  m_hours = new HalvixDropdown(hours, m_controller->hour(), [this](int hour) { m_controller->setHour(hour); },
                               std::nullopt, m_detail);
  m_hours->setObjectName(QStringLiteral("auto-update-hour"));
  detail->addWidget(m_hours);
  detail->addSpacing(4);
  m_windowHint = DeviceCardParts::label("auto-update-window-hint", m_detail);
  detail->addWidget(m_windowHint);
  column->addWidget(m_detail);

  m_save = DeviceCardParts::addSaveRow(column, "auto-update-save", body);
  setChild(body);

  connect(m_controller, &AutoUpdateCardController::changed, this, [this] { render(); });
  DeviceCardParts::keepRendered(this, [this] { render(); });
}

void AutoUpdateCard::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const AutoUpdateCardController& ctl = *m_controller;
  m_header->render(t.text(tx::devicesConfigAutoUpdatesTitle), t.text(tx::devicesConfigAutoUpdatesSubtitle), ctl.enabled(),
                   !ctl.saving(), 15, true);
  // The chooser shows only while updates are enabled; the save row is outside this part and stays.
  m_detail->setVisible(ctl.enabled());
  m_windowCaption->setText(t.text(tx::devicesConfigUpdateWindow));
  DeviceCardParts::tint(m_windowCaption, c.textMuted, 12, QFont::Normal);
  // Brings the chooser back to the controller's hour, which may have changed by another way than
  // this dropdown.
  m_hours->setSelected(ctl.hour());
  m_windowHint->setText(t.text(tx::devicesConfigUpdateWindowHint));
  DeviceCardParts::tint(m_windowHint, c.textMuted, 11, QFont::Normal);
  DeviceCardParts::renderSave(m_save, t.text(tx::commonSave), ctl.saving(), ctl.canSave(),
                              [this] { fireAndForget(m_controller->save(), QStringLiteral("device_config.auto_update_save")); });
}
