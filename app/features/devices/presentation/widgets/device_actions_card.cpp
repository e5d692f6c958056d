/*
 * Builds a column of rows, one for each entry the controller lists and in its order, with thin
 * dividers between them. Each row is put together in two steps: a switch picks its glyph, texts
 * and colour and says whether it only informs, then shared code turns that into a button or a
 * plain widget. Texts, colours and whether a row reacts are read from the controller once, while
 * the row is built; the code here does not refresh them later.
 */
#include "features/devices/presentation/widgets/device_actions_card.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_pressable.h"
#include "core/runtime/async.h"
#include "features/devices/domain/device_config_type.h"
#include "features/devices/presentation/widgets/device_config_parts.h"
#include "l10n/keys/devices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>

QString DeviceActionsCard::rowName(DeviceActionRow row) {
  using R = DeviceActionRow;
  // Indexed by the enum's numeric value, so the names must stand in the order of the enumerators:
  // value 8 gives "rename". The assertion below only compares the count, taking sharedDevice as
  // the last enumerator. A new one before it without a name fails to compile, but two swapped
  // names would go unnoticed.
  static const char* names[] = {"firmware-version", "wifi",   "local-ip",       "mac",       "reports",
                                "local-sockets",
                                "rules",            "logs",   "rename",         "restart",   "firmware",
                                "firmware-local",   "signout", "freeze",        "delete",    "shared"};
  static_assert(sizeof(names) / sizeof(names[0]) == static_cast<size_t>(R::sharedDevice) + 1);
  return QStringLiteral("device-config-row-") + QLatin1String(names[static_cast<int>(row)]);
}

DeviceActionsCard::DeviceActionsCard(DeviceConfigController* controller, QWidget* parent)
    : HvSurface(nullptr, parent), m_controller(controller) {
  setObjectName(QStringLiteral("device-config-actions"));
  setPadding(QMargins(0, 4, 0, 4));
  const HalvixColors c = hv(parent);
  // Has no parent until setChild takes it at the end; the rows and dividers are created as its
  // children.
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bool first = true;
  for (DeviceActionRow r : controller->actionRows()) {
    // A divider goes in front of each row but the first, so three rows get two dividers and none
    // touches the card's edge.
    if (!first) {
      auto* divider = new QWidget(content);
      divider->setFixedHeight(1);
      divider->setAutoFillBackground(true);
      QPalette p = divider->palette();
      // Relative to the border colour's own opacity: one at 0.5 gives 0.3.
      p.setColor(QPalette::Window, DeviceConfigParts::faint(c.border, 0.6 * c.border.alphaF()));
      divider->setPalette(p);
      column->addWidget(divider);
    }
    first = false;
    column->addWidget(row(r, content));
  }
  setChild(content);
}

QWidget* DeviceActionsCard::row(DeviceActionRow r, QWidget* parent) {
  using R = DeviceActionRow;
  using namespace DeviceConfigParts;
  const HalvixColors c = hv(this->parentWidget());
  const AppLocalizations& t = AppLocalizations::of(this->parentWidget());
  DeviceConfigController* ctl = m_controller;

  HalvixGlyph glyph = HalvixGlyph::info;
  QString title;
  QString value;
  QString subtitle;
  QColor color = c.text;
  // Cases that leave this false describe an action. It decides further down whether the row may
  // get a tap handler and whether it ends in a value or a chevron.
  bool info = false;
  switch (r) {
    case R::firmwareVersion:
      glyph = HalvixGlyph::memory;
      title = t.text(tx::devicesConfigFrameworkVersion);
      // An unknown version is spelled out. The other info rows pass an empty value on, and then no
      // value label is made.
      value = ctl->frameworkVersion().isEmpty() ? t.text(tx::devicesConfigUnknown) : ctl->frameworkVersion();
      info = true;
      break;
    case R::wifiNetwork:
      glyph = HalvixGlyph::wifi;
      title = t.text(tx::devicesConfigWifiNetwork);
      value = ctl->wifiSsid();
      info = true;
      break;
    case R::localAddress:
      glyph = HalvixGlyph::network;
      title = t.text(tx::devicesConfigLocalIp);
      value = ctl->localIp();
      info = true;
      break;
    case R::hardwareAddress:
      glyph = HalvixGlyph::ethernet;
      title = t.text(tx::devicesConfigMacAddress);
      value = ctl->macAddress();
      info = true;
      break;
    case R::reports:
      glyph = HalvixGlyph::barChart;
      title = t.text(tx::devicesConfigShortcutReports);
      break;
    case R::localSockets:
      glyph = HalvixGlyph::wifiTethering;
      title = t.text(tx::devicesConfigLocalSockets);
      break;
    case R::rules:
      glyph = HalvixGlyph::rule;
      title = t.text(tx::devicesConfigShortcutRules);
      break;
    case R::readingsLog:
      glyph = HalvixGlyph::list;
      title = ctl->type() == DeviceConfigType::hub ? t.text(tx::devicesHubLogsTitle) : t.text(tx::devicesConfigShortcutLogs);
      break;
    case R::rename:
      glyph = HalvixGlyph::edit;
      title = t.text(tx::devicesConfigRenameTitle);
      break;
    case R::restart:
      glyph = HalvixGlyph::restart;
      title = t.text(tx::devicesConfigRestartTitle);
      break;
    case R::firmwareUpdate:
      glyph = HalvixGlyph::systemUpdate;
      title = t.text(tx::devicesConfigUpdateFirmwareTitle);
      break;
    case R::localFirmwareUpdate:
      glyph = HalvixGlyph::wifiTethering;
      title = t.text(tx::devicesConfigUpdateLocalTitle);
      break;
    case R::hubSignOut:
      glyph = HalvixGlyph::logout;
      title = t.text(tx::devicesConfigSignOutHubTitle);
      color = c.alert;
      break;
    case R::freeze:
      // The row offers the opposite of the current state. Only freezing gets the alert colour;
      // lifting it looks like an ordinary action.
      glyph = ctl->frozen() ? HalvixGlyph::lockOpen : HalvixGlyph::lock;
      title = ctl->frozen() ? t.text(tx::devicesConfigUnfreezeTitle) : t.text(tx::devicesConfigFreezeTitle);
      color = ctl->frozen() ? c.text : c.alert;
      break;
    case R::deleteDevice:
      glyph = HalvixGlyph::bin;
      title = t.text(tx::devicesConfigDeleteDeviceTitle);
      color = c.alert;
      break;
    // Informs without a value: the explanation goes in the subtitle, and the whole row is muted.
    case R::sharedDevice:
      glyph = HalvixGlyph::lock;
      title = t.text(tx::devicesConfigViewToggleOnly);
      subtitle = t.text(tx::devicesConfigManagedByOwner);
      color = c.textMuted;
      info = true;
      break;
  }

  std::function<void()> onTap;
  if (!info && ctl->rowEnabled(r)) {
    // The handler holds a guarded pointer, so a tap after the controller has been destroyed does
    // nothing instead of reaching a dangling one.
    QPointer<DeviceConfigController> guard(ctl);
    onTap = [guard, r] {
      if (guard) fireAndForget(guard->runRow(r), QStringLiteral("device_config.action"));
    };
  }
  // A row with an action is a button (a click, Enter or Space runs it); the others only tell.
  QWidget* w = nullptr;
  // An action that is not enabled also takes the plain branch. It still shows its chevron, which
  // depends on the info flag alone.
  if (onTap) {
    auto* button = new HalvixPressable(QAccessible::Button, parent);
    button->setOnActivate(std::move(onTap));
    button->setName(title);
    w = button;
  } else {
    w = new QWidget(parent);
    w->setAccessibleName(title);
  }
  w->setMinimumHeight(52);
  w->setObjectName(rowName(r));
  auto* layout = new QHBoxLayout(w);
  layout->setContentsMargins(16, 10, 16, 10);
  layout->setSpacing(14);
  // Info rows mute the icon while their title keeps the text colour.
  const QColor iconColor = info && r != R::sharedDevice ? c.textMuted : color;
  QLabel* icon = glyphIcon(glyph, 24, iconColor, w);
  icon->setObjectName(rowName(r) + QStringLiteral("-icon"));
  layout->addWidget(icon);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  QLabel* titleLabel = label(title, 14, 600, r == R::sharedDevice ? c.textMuted : color, w);
  // The title's own width is ignored, so a long one does not force the card wider; the column
  // takes what the icon and the trailing widget leave over.
  titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  texts->addWidget(titleLabel);
  if (!subtitle.isEmpty()) {
    QLabel* sub = label(subtitle, 12, 400, c.textMuted, w);
    sub->setWordWrap(true);
    texts->addWidget(sub);
  }
  layout->addLayout(texts, 1);
  if (info) {
    if (!value.isEmpty()) {
      QLabel* v = label(value, 13, 600, c.textMuted, w);
      v->setObjectName(rowName(r) + QStringLiteral("-value"));
      layout->addWidget(v);
    }
  } else {
    layout->addWidget(glyphIcon(HalvixGlyph::chevronRight, 20, c.textMuted, w));
  }
  return w;
}
