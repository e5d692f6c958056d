/*
 * Builds the socket list once, in the constructor, from the device the controller holds at that
 * moment. Nothing here listens for changes or updates a tile in place, so new state shows only in
 * a newly built section. The icon box and the switch of a tile share one toggle closure, while a
 * tap on the surface around them opens the edit sheet. The closures leave the work to the
 * controller and start it without waiting for the result.
 */
#include "features/devices/presentation/widgets/device_sockets_section.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_device_card.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/runtime/async.h"
#include "features/devices/presentation/controller/device_config_controller.h"
#include "features/devices/presentation/widgets/device_config_parts.h"
#include "l10n/keys/devices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int kIconBox = 44;

// The square that shows the socket's icon, or progress while it waits.
class SocketIconBox : public QWidget {
public:
  // An empty onTap makes the box inert: it keeps the normal cursor and ignores clicks.
  SocketIconBox(const QColor& color, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), m_color(color), m_onTap(std::move(onTap)) {
    setFixedSize(kIconBox, kIconBox);
    if (m_onTap) setCursor(Qt::PointingHandCursor);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(DeviceConfigParts::faint(m_color, 0.5), 1));
    p.setBrush(DeviceConfigParts::faint(m_color, 0.14));
    // The half-pixel inset centres the 1 px pen on pixel middles. On the 44 px box the path runs
    // from 0.5 to 43.5, so the stroke fills whole pixels and is not clipped at the edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Qt sends the release to the widget the press began on, even when the pointer has left it, so
    // the position check lets the user cancel by dragging off the box.
    if (m_onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) m_onTap();
  }

private:
  QColor m_color;
  std::function<void()> m_onTap;
};

}  // namespace

DeviceSocketsSection::DeviceSocketsSection(DeviceConfigController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
  setObjectName(QStringLiteral("device-config-sockets"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  const auto& device = controller->device();
  // A missing device and a strip without sockets end in the same panel; the test also guards the
  // dereference in the loop below.
  if (!device || device->sockets.isEmpty()) {
    const HalvixColors c = hv(parent);
    QLabel* text = DeviceConfigParts::label(AppLocalizations::of(parent).text(tx::devicesConfigNoSocketsYet), 14, 500,
                                            c.textMuted);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    auto* empty = new HvSurface(text, this);
    empty->setObjectName(QStringLiteral("device-config-empty-sockets"));
    column->addWidget(empty);
    return;
  }
  for (const SocketModel& s : device->sockets) column->addWidget(tile(s));
}

// Pending, owner and on/off state are read once here and fixed into the widgets.
QWidget* DeviceSocketsSection::tile(const SocketModel& socket) {
  const HalvixColors c = hv(parentWidget());
  const AppLocalizations& t = AppLocalizations::of(parentWidget());
  const QColor color = socket.status ? c.success : c.textMuted;
  const bool pending = m_controller->isPending(socket.socketId);
  const bool owner = m_controller->isOwner();
  // The closures can run after the controller is gone, and the socket reference need not last
  // until a click. The guarded pointer turns null by itself, and the id is a copy.
  QPointer<DeviceConfigController> controller(m_controller);
  const QString id = socket.socketId;
  auto toggle = [controller, id] {
    if (controller) fireAndForget(controller->toggle(id), QStringLiteral("device_config.toggle"));
  };

  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  // While a request is pending the box gets no action and shows the spinner, so it cannot start a
  // second toggle.
  auto* box = new SocketIconBox(color, pending ? std::function<void()>() : toggle, content);
  box->setObjectName(QStringLiteral("device-config-socket-icon-") + id);
  auto* boxLayout = new QHBoxLayout(box);
  boxLayout->setContentsMargins(0, 0, 0, 0);
  if (pending) {
    boxLayout->addWidget(new HalvixSpinner(18, box), 0, Qt::AlignCenter);
  } else {
    boxLayout->addWidget(DeviceConfigParts::iconLabel(hvIotIconAsset(socket.icon), 22, color, box), 0,
                         Qt::AlignCenter);
  }
  row->addWidget(box);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  QLabel* name = DeviceConfigParts::label(socket.name.isEmpty() ? t.text(tx::devicesSocketFallbackName) : socket.name, 15,
                                          700, c.text, content);
  // Ignoring the text's own width lets a long name be cut off instead of pushing the switch out of
  // the tile; the stretch of 1 below gives the column the remaining space.
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  texts->addWidget(name);
  texts->addWidget(
      DeviceConfigParts::label(socket.status ? t.text(tx::devicesConfigOn) : t.text(tx::devicesConfigOff), 12, 600, color, content));
  row->addLayout(texts, 1);

  // The value the switch reports is dropped, because the controller is told which socket to toggle
  // and not which state to reach.
  auto* sw = new HalvixSwitch(socket.status, [toggle](bool) { toggle(); }, std::nullopt, content);
  sw->setObjectName(QStringLiteral("device-config-socket-switch-") + id);
  sw->setAccessibleName(socket.name.isEmpty() ? t.text(tx::devicesSocketFallbackName) : socket.name);
  sw->setEnabled(!pending);
  row->addWidget(sw);
  if (owner) row->addWidget(DeviceConfigParts::glyphIcon(HalvixGlyph::chevronRight, 20, c.textMuted, content));

  auto* surface = new HvSurface(content, this);
  surface->setObjectName(QStringLiteral("device-config-socket-") + id);
  surface->setPadding(QMargins(12, 10, 12, 10));
  // The chevron depends on ownership alone, but the tap also needs a controller that was not busy
  // when the tile was built.
  if (owner && !m_controller->busy()) {
    surface->setOnTap([controller, id] {
      if (controller) fireAndForget(controller->editSocket(id), QStringLiteral("device_config.edit_socket"));
    });
  }
  return surface;
}
