/*
 * Builds the picker's card and wraps it as a dialog that a coroutine can wait for. The model's
 * labels and versions run in parallel: the drop-down shows the labels, m_choice holds the index,
 * and choice() turns it into a version. The buttons answer through close, whose optional is packed
 * into a QVariant for the overlay presenter and unpacked again in dialogOver().
 */
#include "features/devices/presentation/widgets/firmware_picker_panel.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "features/devices/presentation/widgets/device_card_parts.h"
#include "l10n/keys/common.h"
#include "l10n/keys/devices.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

// m_choice reads m_model.initial, not the moved-from parameter, which works because m_model is
// declared before m_choice.
FirmwarePickerPanel::FirmwarePickerPanel(FirmwarePickerModel model, std::function<void(std::optional<QString>)> close,
                                         QWidget* parent)
    : HvSurface(nullptr, parent), m_model(std::move(model)), m_choice(m_model.initial) {
  setObjectName(QStringLiteral("device-config-firmware-picker"));
  setMinimumWidth(320);
  setMaximumWidth(480);
  setPadding(QMargins(22, 22, 22, 22));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* title = DeviceCardParts::label("firmware-picker-title", body);
  title->setText(t.text(tx::devicesConfigUpdateFirmwareTitle));
  DeviceCardParts::tint(title, c.text, 18, QFont::Bold);
  column->addWidget(title);
  if (!m_model.installed.isEmpty()) {
    column->addSpacing(8);
    auto* installed = DeviceCardParts::label("firmware-picker-installed", body);
    installed->setText(t.text(tx::devicesConfigInstalledVersion, m_model.installed));
    DeviceCardParts::tint(installed, c.textMuted, 13, QFont::Normal);
    column->addWidget(installed);
  }
  column->addSpacing(16);
  auto* choose = DeviceCardParts::label("firmware-picker-choose", body);
  choose->setText(t.text(tx::devicesConfigChooseVersion));
  DeviceCardParts::tint(choose, c.textMuted, 12, QFont::Normal);
  column->addWidget(choose);
  column->addSpacing(6);
  m_dropdown = new HalvixDropdown(m_model.labels, m_choice, [this](int index) {
    // An index without a matching version is ignored, so the selection and m_choice stay as they
    // were.
    if (index < 0 || index >= m_model.versions.size()) return;
    m_choice = index;
    m_dropdown->setSelected(index);
  }, std::nullopt, body);
  m_dropdown->setObjectName(QStringLiteral("firmware-picker-versions"));
  column->addWidget(m_dropdown);
  column->addSpacing(22);

  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->addStretch(1);
  auto* cancel = new HalvixButton(t.text(tx::commonCancel), [close] { close(std::nullopt); }, HalvixButtonVariant::ghost,
                                  HalvixButtonSize::sm, body);
  cancel->setObjectName(QStringLiteral("firmware-picker-cancel"));
  row->addWidget(cancel);
  row->addSpacing(10);
  auto* update = new HalvixButton(t.text(tx::devicesConfigUpdateButton), [this, close] { close(choice()); },
                                  HalvixButtonVariant::primary, HalvixButtonSize::sm, body);
  update->setObjectName(QStringLiteral("firmware-picker-update"));
  row->addWidget(update);
  column->addLayout(row);
  setChild(body);
}

// value() gives an empty string when m_choice is outside the versions, for example when the list
// is empty.
QString FirmwarePickerPanel::choice() const { return m_model.versions.value(m_choice); }

FirmwareUpdateController::Picker FirmwarePickerPanel::dialogOver(QWidget* host) {
  QPointer<QWidget> guard(host);
  // The guard lives in the returned function object, not in the coroutine frame, so it is read
  // only before the co_await; the model is a by-value parameter and is copied into the request. A
  // host destroyed before the call counts as no choice.
  return [guard](FirmwarePickerModel model) -> QCoro::Task<std::optional<QString>> {
    if (!guard) co_return std::nullopt;
    HalvixOverlayPresenter::Request request;
    request.kind = HalvixOverlayPresenter::Kind::dialog;
    request.name = QStringLiteral("device-config-firmware-picker");
    request.build = [model](const HalvixOverlayPresenter::Close& close) -> QWidget* {
      return new FirmwarePickerPanel(model, [close](std::optional<QString> chosen) {
        close(chosen ? QVariant(*chosen) : QVariant());
      });
    };
    const QVariant answer = co_await HalvixOverlayPresenter::instance().present(guard.data(), std::move(request));
    // An invalid QVariant means no choice; an empty version string is still a valid QVariant and
    // comes back as a string.
    if (!answer.isValid()) co_return std::nullopt;
    co_return answer.toString();
  };
}
