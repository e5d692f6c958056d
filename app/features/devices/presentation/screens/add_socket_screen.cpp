/*
 * Shows the form that adds one socket and hands everything typed or tapped to an
 * AddSocketController, which holds the state. The page keeps no form values itself: build fills a
 * fresh set of widgets from the controller, their handlers write back to it, and its signals make
 * the body build again. The app bar sits outside that body and is replaced by restyle, since its
 * title, texts and icon colours are fixed when it is made. The constructor makes the controller
 * first, because both build and restyle read from it.
 */
#include "features/devices/presentation/screens/add_socket_screen.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_control_glyphs.h"
#include "core/design_system/widgets/halvix_device_card.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "features/devices/presentation/widgets/add_device_parts.h"
#include "features/devices/presentation/widgets/device_config_parts.h"
#include "l10n/keys/devices.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace {

// A 64 by 64 tile with the icon at 30 by 30; a tap selects its key.
class SocketIconTile : public QLabel {
public:
  // The look is settled here and no method changes it later, so a new selection shows only on a
  // newly made tile.
  SocketIconTile(const QString& key, bool selected, std::function<void()> onTap) : m_onTap(std::move(onTap)) {
    const HalvixColors c = hv();
    setObjectName(QStringLiteral("add-socket-icon-") + key);
    setFixedSize(64, 64);
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
    setToolTip(key);
    HalvixAccessibility::pressedByClick(this, key);
    const QColor tint = selected ? c.primary : c.textMuted;
    setPixmap(HalvixGlyphs::cachedSvg(hvIotIconAsset(key), 30, tint, devicePixelRatioF()));
    // The selected fill is the primary colour at 12 percent, so it is written with
    // QColor::HexArgb; the plain name() would drop the alpha and paint a solid tile.
    setStyleSheet(selected ? QStringLiteral("QLabel { background: %1; border: 1.6px solid %2; border-radius: 14px; }")
                                 .arg(DeviceConfigParts::faint(c.primary, 0.12).name(QColor::HexArgb), c.primary.name())
                           : QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 14px; }")
                                 .arg(c.surface.name(), c.border.name()));
    setProperty("selected", selected);
  }

protected:
  // A tap counts on release, with the left button and the pointer still over the tile. Letting go
  // at (70, 10) on this 64 wide tile does nothing, so a press can be called off by sliding away.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
  }

private:
  std::function<void()> m_onTap;
};

// Does nothing for a null widget or one without a navigator, so a handler whose page has gone may
// still call it.
void goDashboard(QWidget* from) {
  Navigator* nav = from ? Navigator::of(from) : nullptr;
  if (nav) nav->pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
}

}  // namespace

void AddSocketScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("AddSocketScreen"), [](const RouteTarget&, Route& route) -> QWidget* {
    return new AddSocketScreen(route.arguments());
  });
}

AddSocketScreen::AddSocketScreen(const QVariant& routeArguments, AddSocketPorts ports, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("add-socket-screen"));
  setAttribute(Qt::WA_StyledBackground, true);
  QPointer<AddSocketScreen> self(this);
  // Only an unset port is filled in, so a caller can pass its own way out. The QPointer turns null
  // with the page, which covers a controller task that finishes late.
  if (!ports.goDashboard) ports.goDashboard = [self] { goDashboard(self); };
  m_controller = new AddSocketController(std::move(ports), this);
  m_body = new AddDeviceBody([this](QVBoxLayout* column) { build(column); });
  m_body->setObjectName(QStringLiteral("add-socket-body"));
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(0);
  m_layout->addWidget(m_body, 1);
  // A full change may alter the strip's name in the bar, so both bar and body are made again;
  // textsChanged below leaves the bar alone.
  connect(m_controller, &AddSocketController::changed, this, [this] {
    restyle();
    m_body->rebuild();
  });
  connect(m_controller, &AddSocketController::textsChanged, this, [this] { m_body->rebuild(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { restyle(); });
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
  // Applied after the connections, so signals raised by the arguments reach the page, and before
  // buildNow, so the form is built from them.
  m_controller->applyRouteArguments(routeArguments);
  m_body->buildNow();
}

AddSocketScreen::~AddSocketScreen() {
  // The controller is a child and is destroyed by the base class, after this class's own part has
  // ended. Cutting its signals here keeps the lambdas above from running on a half-destroyed page.
  if (m_controller) m_controller->disconnect(this);
}

// The bar carries the strip's name, so it follows the controller too.
void AddSocketScreen::restyle() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  setStyleSheet(QStringLiteral("QWidget#add-socket-screen { background: %1; }").arg(c.bg.name()));
  QPointer<AddSocketScreen> self(this);
  HalvixIconButtonOptions back;
  back.icon = QIcon(HalvixControlGlyphs::pixmap(HalvixControlGlyph::back, 40, c.text));
  back.onPressed = [self] { goDashboard(self); };
  back.tooltip = t.text(tx::devicesBackToDashboard);
  back.followsReading = true;
  HalvixIconButtonOptions home;
  home.icon = QIcon(HalvixControlGlyphs::pixmap(HalvixControlGlyph::home, 40, c.text));
  home.onPressed = [self] { goDashboard(self); };
  home.tooltip = t.text(tx::devicesHomeTooltip);
  auto* backButton = new HalvixIconButton(back);
  backButton->setObjectName(QStringLiteral("add-socket-back"));
  auto* homeButton = new HalvixIconButton(home);
  homeButton->setObjectName(QStringLiteral("add-socket-home"));
  const QString name = m_controller->deviceName();
  auto* bar = new HalvixAppBar(name.isEmpty() ? t.text(tx::devicesAddSocket) : t.text(tx::devicesAddSocketNamed, name), backButton,
                               {homeButton});
  bar->setObjectName(QStringLiteral("add-socket-app-bar"));
  if (m_bar) {
    // replaceWidget hands back the old layout item, which the caller must delete; the old bar
    // itself is not deleted with it. That waits for deleteLater, as the bar may hold the button
    // whose click is still running.
    delete m_layout->replaceWidget(m_bar, bar);
    m_bar->deleteLater();
  } else {
    // The body is already in the layout, so the first bar has to go in at index 0 to stand above
    // it.
    m_layout->insertWidget(0, bar);
  }
  m_bar = bar;
}

void AddSocketScreen::build(QVBoxLayout* column) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  AddSocketController* ctl = m_controller;

  if (const std::optional<QString> caption = ctl->caption()) {
    QWidget* line = AddDeviceParts::text(*caption, 13, c.textMuted);
    line->setObjectName(QStringLiteral("add-socket-caption"));
    column->addWidget(line);
  }
  HalvixTextFieldOptions nameOptions;
  nameOptions.label = t.text(tx::devicesSocketNameLabel);
  auto* name = new HalvixTextField(nameOptions);
  name->setObjectName(QStringLiteral("add-socket-name"));
  // The text is set before the change handler is attached, so filling the field is not reported to
  // the controller as an edit. The pin field keeps the same order.
  name->setText(ctl->name());
  name->setOnChanged([ctl](const QString& text) { ctl->setName(text); });
  column->addWidget(name);

  HalvixTextFieldOptions pinOptions;
  pinOptions.label = t.text(tx::devicesSocketPinLabel);
  // This is a hint to the input method, not a check: setPin receives the text as the field reports
  // it.
  pinOptions.keyboardType = Qt::ImhDigitsOnly;
  pinOptions.caption = ctl->maximum() ? t.text(tx::devicesSocketPinHelperMax, *ctl->maximum()) : t.text(tx::devicesSocketPinHelperAuto);
  auto* pin = new HalvixTextField(pinOptions);
  pin->setObjectName(QStringLiteral("add-socket-pin"));
  pin->setText(ctl->pin());
  pin->setOnChanged([ctl](const QString& text) { ctl->setPin(text); });
  column->addWidget(pin);

  QWidget* iconLabel = DeviceConfigParts::label(t.text(tx::devicesSocketIconLabel), 14, 600, c.text);
  column->addWidget(iconLabel);
  auto* tiles = new QWidget;
  tiles->setObjectName(QStringLiteral("add-socket-icons"));
  auto* grid = new QGridLayout(tiles);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(10);
  constexpr int perRow = 7;
  const QStringList& keys = AddSocketController::iconKeys();
  for (qsizetype i = 0; i < keys.size(); ++i) {
    const QString key = keys[i];
    auto* tile = new SocketIconTile(key, ctl->isSelected(key), [ctl, key] { ctl->setIcon(key); });
    // Tiles run row by row: with seven to a row, index 9 lands in row 1, column 2.
    grid->addWidget(tile, static_cast<int>(i / perRow), static_cast<int>(i % perRow));
  }
  // The column after the last tile takes all the spare width, which keeps the tiles together at
  // the start of the row.
  grid->setColumnStretch(perRow, 1);
  column->addWidget(tiles);

  QPointer<AddSocketController> guard(ctl);
  // Adding wins over loading, so the label names the submission even if both hold. Whether the
  // button can be pressed is decided apart from this, by canSubmit.
  const QString label = ctl->adding() ? t.text(tx::devicesSocketAdding)
                        : ctl->loading() ? t.text(tx::devicesLoadingEllipsis)
                                         : t.text(tx::devicesAddSocket);
  auto* submit = new HalvixButton(label, [guard] {
    if (guard) fireAndForget(guard->submit(), QStringLiteral("add_socket.submit"));
  });
  submit->setObjectName(QStringLiteral("add-socket-submit"));
  submit->setFullWidth(true);
  submit->setLoading(ctl->adding());
  submit->setEnabled(ctl->canSubmit());
  column->addWidget(submit);
}
