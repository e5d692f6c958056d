/*
 * Builds the part that both device sheets open with and settles whom the request is for. A preset
 * user id or e-mail becomes the target in the constructor; without one, the picker's callback
 * writes the target each time it reports a choice. The derived sheets append their own controls to
 * the returned column and read m_target when they submit.
 */
#include "features/sharing/presentation/sheets/device_handover_sheets.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "features/sharing/presentation/widgets/access_page_parts.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

DeviceHandoverSheet::DeviceHandoverSheet(QString deviceId, QString presetEmail, QString presetUserId,
                                         std::function<void(const QVariant&)> close, QWidget* parent)
    : QWidget(parent),
      m_deviceId(std::move(deviceId)),
      m_close(std::move(close)),
      m_presetEmail(std::move(presetEmail)),
      m_presetUserId(std::move(presetUserId)) {
  // Reads the members, not the parameters, which were moved from above. Without a preset, m_target
  // stays default-built until the picker reports.
  if (preset()) m_target = PickedTarget{m_presetUserId, m_presetEmail};
}

// Call once per sheet, from the derived constructor: the column is installed as this widget's own
// layout, and a widget takes only one.
QVBoxLayout* DeviceHandoverSheet::addHead(const Head& head) {
  const HalvixColors c = hv(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(AccessParts::row({new HalvixIcon(head.icon, 20, head.iconColor),
                                      AccessParts::text(head.title, c.text, 14, 700)}, 1));
  column->addWidget(AccessParts::text(head.deviceName, c.textMuted, 10, 400, head.key + QStringLiteral("-device")));
  auto* banner = new HalvixBanner(head.banner, head.bannerTone);
  banner->setObjectName(head.key + QStringLiteral("-banner"));
  column->addWidget(banner);
  if (preset()) {
    column->addWidget(AccessParts::text(head.presetLine(m_target.label()), c.text, 11, 600, head.presetLineName));
  } else {
    // The guarded pointer turns a late report from the picker into a no-op once the sheet is gone.
    QPointer<DeviceHandoverSheet> self(this);
    auto* picker = new ConnectedUserPicker([self](const PickedTarget& p) {
      if (self) self->m_target = p;
    }, true, this);
    picker->setObjectName(head.key + QStringLiteral("-picker"));
    column->addWidget(picker);
  }
  return column;
}
