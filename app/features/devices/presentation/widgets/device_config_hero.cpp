/*
 * Builds the header of the device page from a model: an icon tile beside the title, with a row of
 * pills and the subtitle below. One colour, chosen by whether the device is alive, tints the
 * background, border, tile and icon at different strengths. All of it is read once in the
 * constructor.
 */
#include "features/devices/presentation/widgets/device_config_hero.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "features/devices/presentation/widgets/device_config_parts.h"
#include "l10n/keys/devices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int kTile = 58;
}  // namespace

DeviceConfigHero::DeviceConfigHero(const DeviceConfigHeroModel& model, QWidget* parent) : HvSurface(nullptr, parent) {
  using namespace DeviceConfigParts;
  setObjectName(QStringLiteral("device-config-hero"));
  const HalvixColors c = hv(parent);
  const AppLocalizations& t = AppLocalizations::of(parent);
  const QColor state = model.alive ? c.primaryStrong : c.offline;
  setBackground(faint(state, 0.05));
  setBorderColor(faint(state, model.alive ? 0.42 : 0.26));
  setHighlighted(model.alive);

  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(14);

  auto* tile = new QLabel(content);
  tile->setObjectName(QStringLiteral("device-config-hero-icon"));
  tile->setFixedSize(kTile, kTile);
  tile->setAlignment(Qt::AlignCenter);
  // The selector names the tile, so the icon label inside it does not get a background and border
  // too; it must match the object name set above. HexArgb keeps the opacity, which the default
  // colour name would drop.
  tile->setStyleSheet(QStringLiteral("QLabel#device-config-hero-icon{background:%1;border:1px solid %2;border-radius:16px;}")
                          .arg(faint(state, 0.14).name(QColor::HexArgb), faint(state, 0.55).name(QColor::HexArgb)));
  QLabel* icon = iconLabel(model.iconAsset, 30, state, tile);
  // The icon is in no layout, so it is centred by hand: (58 - 30) / 2 = 14 from the left and top.
  icon->move((kTile - 30) / 2, (kTile - 30) / 2);
  row->addWidget(tile, 0, Qt::AlignTop);

  auto* column = new QVBoxLayout;
  column->setSpacing(6);
  QLabel* title = label(model.title, 22, 800, c.text, content);
  title->setObjectName(QStringLiteral("device-config-title"));
  title->setWordWrap(false);
  title->setMinimumWidth(0);
  // A long title must not widen the page, so its own width is ignored and it takes the room beside
  // the tile.
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  column->addWidget(title);

  auto* pills = new QHBoxLayout;
  pills->setSpacing(8);
  auto* status = new HalvixStatusPill(model.alive ? HalvixStatus::online : HalvixStatus::offline,
                                      model.alive ? t.text(tx::devicesStatusOnline) : t.text(tx::devicesStatusOffline), content);
  status->setObjectName(QStringLiteral("device-config-status"));
  pills->addWidget(status);
  if (model.shared) {
    QLabel* shared = label(t.text(tx::devicesConfigSharedPill), 12, 700, c.primary, content);
    shared->setObjectName(QStringLiteral("device-config-shared-pill"));
    shared->setContentsMargins(10, 2, 10, 2);
    shared->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;").arg(c.primarySoft.name(QColor::HexArgb)));
    pills->addWidget(shared);
  }
  QLabel* subtitle = label(model.subtitle, 13, 500, c.textMuted, content);
  subtitle->setObjectName(QStringLiteral("device-config-subtitle"));
  pills->addWidget(subtitle);
  // Takes up the spare width, so the pills and subtitle stay together at the start.
  pills->addStretch(1);
  column->addLayout(pills);
  row->addLayout(column, 1);
  setChild(content);
}
