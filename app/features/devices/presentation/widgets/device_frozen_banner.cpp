/*
 * Lays out a lock icon, a title over the reason and an optional button, and paints a tinted
 * rounded panel behind them. Texts, reason and busy state are fixed in the constructor, so a
 * change of any of them takes a new banner. Only the panel's colours are read again, at each
 * paint.
 */
#include "features/devices/presentation/widgets/device_frozen_banner.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "features/devices/presentation/widgets/device_config_parts.h"
#include "l10n/keys/devices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

DeviceFrozenBanner::DeviceFrozenBanner(const std::optional<QString>& reason, std::function<void()> onUnfreeze,
                                       bool busy, QWidget* parent)
    : QWidget(parent) {
  using namespace DeviceConfigParts;
  setObjectName(QStringLiteral("device-config-frozen-banner"));
  const HalvixColors c = hv(parent);
  const AppLocalizations& t = AppLocalizations::of(parent);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(12);
  // Aligned to the top so the lock stays beside the title when a long reason wraps.
  row->addWidget(iconLabel(QStringLiteral("assets/icons/lock.svg"), 22, c.alert, this), 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  column->addWidget(label(t.text(tx::devicesConfigDeviceFrozen), 14, 700, c.alert, this));
  // A missing reason and one made only of blanks both end up empty here and get the text for no
  // reason.
  const QString why = reason.value_or(QString()).trimmed();
  QLabel* body = label(why.isEmpty() ? t.text(tx::devicesConfigFrozenBannerNoReason) : t.text(tx::devicesConfigFrozenBannerReason, why),
                       13, 500, c.text, this);
  body->setObjectName(QStringLiteral("device-config-frozen-body"));
  body->setWordWrap(true);
  column->addWidget(body);
  row->addLayout(column, 1);
  if (onUnfreeze) {
    // While busy the button gets an empty callback as well as being disabled.
    auto* button = new HalvixButton(t.text(tx::devicesConfigUnfreezeButton), busy ? std::function<void()>() : onUnfreeze,
                                    HalvixButtonVariant::ghost, HalvixButtonSize::sm, this);
    button->setObjectName(QStringLiteral("device-config-unfreeze"));
    button->setEnabled(!busy);
    row->addWidget(button, 0, Qt::AlignVCenter);
  }
}

void DeviceFrozenBanner::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(DeviceConfigParts::faint(c.alert, 0.5), 1));
  p.setBrush(DeviceConfigParts::faint(c.alert, 0.1));
  // The half-pixel inset keeps the 1-pixel border inside the widget: at width 100 the path runs
  // from 0.5 to 99.5 and the stroke covers 0 to 100.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}
