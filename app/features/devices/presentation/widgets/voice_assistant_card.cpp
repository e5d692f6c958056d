#include "features/devices/presentation/widgets/voice_assistant_card.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/runtime/async.h"
#include "features/devices/presentation/controller/voice_assistant_card_controller.h"
#include "features/devices/presentation/widgets/device_card_parts.h"
#include "l10n/keys/common.h"
#include "l10n/keys/devices.h"

#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

#include <cmath>

using DeviceCardParts::LabeledField;
using DeviceCardParts::ToggleRow;

VoiceAssistantCard::VoiceAssistantCard(VoiceAssistantCardController* controller, QWidget* parent)
    : HvSurface(nullptr, parent), m_controller(controller) {
  setObjectName(QStringLiteral("device-config-voice-assistant-card"));
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_header = new ToggleRow(QStringLiteral("voice-assistant-toggle"),
                           [this](bool on) { m_controller->setAiAssistantEnabled(on); }, body);
  column->addWidget(m_header);

  m_detail = new QWidget(body);
  auto* detail = new QVBoxLayout(m_detail);
  detail->setContentsMargins(0, 8, 0, 0);
  detail->setSpacing(10);
  m_wakeGate = new ToggleRow(QStringLiteral("voice-assistant-wake-gate"),
                             [this](bool on) { m_controller->setWakePhraseGate(on); }, m_detail);
  detail->addWidget(m_wakeGate);
  m_snapshots = new ToggleRow(QStringLiteral("voice-assistant-snapshots"),
                              [this](bool on) { m_controller->setSendCameraSnapshots(on); }, m_detail);
  detail->addWidget(m_snapshots);

  m_hub = new QWidget(m_detail);
  auto* hub = new QVBoxLayout(m_hub);
  hub->setContentsMargins(0, 4, 0, 0);
  hub->setSpacing(0);
  m_divider = new QFrame(m_hub);
  m_divider->setFixedHeight(1);
  m_divider->setAutoFillBackground(true);
  hub->addWidget(m_divider);
  hub->addSpacing(12);
  m_voiceCaption = DeviceCardParts::label("voice-hub-caption", m_hub);
  hub->addWidget(m_voiceCaption);
  hub->addSpacing(10);
  m_wakeWord = new LabeledField(QStringLiteral("voice-hub-wake-word"), Qt::ImhNone,
                                [this](const QString& text) { m_controller->setWakeWord(text); }, m_hub);
  hub->addWidget(m_wakeWord);
  hub->addSpacing(12);
  m_voice = new LabeledField(QStringLiteral("voice-hub-voice"), Qt::ImhNone,
                             [this](const QString& text) { m_controller->setVoice(text); }, m_hub);
  hub->addWidget(m_voice);
  hub->addSpacing(10);
  auto* volumeRow = new QHBoxLayout;
  volumeRow->setSpacing(8);
  m_volumeLabel = DeviceCardParts::label("voice-hub-volume-label", m_hub);
  m_volumeLabel->setWordWrap(false);
  m_volumeValue = DeviceCardParts::label("voice-hub-volume-value", m_hub);
  m_volumeValue->setWordWrap(false);
  volumeRow->addWidget(m_volumeLabel);
  volumeRow->addWidget(m_volumeValue);
  volumeRow->addStretch(1);
  hub->addLayout(volumeRow);
  // 20 steps of 5.
  m_volume = new HalvixSlider(m_controller->volume(), 100,
                              [this](qreal v) { m_controller->setVolume(std::round(v / 5.0) * 5.0); }, m_hub);
  m_volume->setObjectName(QStringLiteral("voice-hub-volume"));
  m_volume->setValueText([this](qreal v) {
    return AppLocalizations::of(this).text(tx::devicesConfigPercent, qint64(std::lround(v)));
  });
  hub->addWidget(m_volume);
  m_mute = new ToggleRow(QStringLiteral("voice-hub-mute"), [this](bool on) { m_controller->setMuted(on); }, m_hub);
  hub->addWidget(m_mute);
  detail->addWidget(m_hub);
  column->addWidget(m_detail);

  m_save = DeviceCardParts::addSaveRow(column, "voice-assistant-save", body);
  setChild(body);

  connect(m_controller, &VoiceAssistantCardController::changed, this, [this] { render(); });
  DeviceCardParts::keepRendered(this, [this] { render(); });
}

void VoiceAssistantCard::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const VoiceAssistantCardController& ctl = *m_controller;
  const bool saving = ctl.saving();
  const auto& edited = ctl.edited();
  m_header->render(t.text(tx::devicesConfigAiTitle), ctl.hasMic() ? t.text(tx::devicesConfigAiMicSubtitle) : t.text(tx::devicesConfigAiCameraSubtitle),
                   edited.aiAssistantEnabled, !saving, 15, true);
  m_detail->setVisible(edited.aiAssistantEnabled);
  m_wakeGate->setVisible(ctl.hasMic());
  m_wakeGate->render(t.text(tx::devicesConfigWakeWordTitle), t.text(tx::devicesConfigWakeWordSubtitle), edited.wakePhraseGate, !saving);
  m_snapshots->setVisible(ctl.hasCamera());
  m_snapshots->render(t.text(tx::devicesConfigCameraSnapshotTitle), t.text(tx::devicesConfigCameraSnapshotSubtitle),
                      edited.sendCameraSnapshots, !saving);

  m_hub->setVisible(ctl.isVoiceHub());
  QPalette line = m_divider->palette();
  line.setColor(QPalette::Window, c.border);
  m_divider->setPalette(line);
  m_voiceCaption->setText(t.text(tx::devicesConfigVoice));
  DeviceCardParts::tint(m_voiceCaption, c.text, 13, QFont::Bold);
  m_wakeWord->render(t.text(tx::devicesConfigWakeWordLabel), ctl.wakeWord());
  m_voice->render(t.text(tx::devicesConfigVoice), ctl.voice(), {}, t.text(tx::devicesConfigVoiceHint));
  const int percent = static_cast<int>(std::lround(ctl.volume()));
  m_volumeLabel->setText(t.text(tx::devicesConfigVolume));
  m_volume->setAccessibleName(t.text(tx::devicesConfigVolume));
  DeviceCardParts::tint(m_volumeLabel, c.textMuted, 0, QFont::Normal);
  m_volumeValue->setText(t.text(tx::devicesConfigPercent, percent));
  DeviceCardParts::tint(m_volumeValue, c.text, 0, QFont::Bold);
  m_volume->setValue(ctl.volume());
  m_volume->setEnabled(!ctl.muted());
  m_volume->setToolTip(t.text(tx::devicesConfigPercent, percent));
  m_mute->render(t.text(tx::devicesConfigMuteMicTitle), t.text(tx::devicesConfigMuteMicSubtitle), ctl.muted(), true);

  DeviceCardParts::renderSave(m_save, t.text(tx::commonSave), saving, ctl.canSave(),
                              [this] { fireAndForget(m_controller->save(), QStringLiteral("device_config.voice_save")); });
}
