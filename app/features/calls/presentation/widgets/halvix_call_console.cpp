#include "features/calls/presentation/widgets/halvix_call_console.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/message_service.h"
#include "features/calls/services/call_assistant.h"
#include "features/calls/services/call_audio_router.h"
#include "features/calls/presentation/widgets/call_console_sheets.h"
#include "features/calls/presentation/widgets/call_reaction_overlay.h"
#include "features/calls/presentation/widgets/call_video_view.h"
#include "features/calls/presentation/widgets/multi_cam_tile.h"
#include "features/calls/presentation/widgets/multi_camera_picker.h"
#include "features/calls/presentation/widgets/remote_control_capture.h"
#include "features/calls/presentation/widgets/screen_source_picker.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/call.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/msg.h"
#include "l10n/keys/rtc.h"
#include "platform/gallery_picker.h"
#include "platform/haptics.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kControl = 56;
constexpr int kMore = 46;  // 0.82 × 56
constexpr int kGap = 14;
constexpr int kCapsulePad = 8;
// A frame of the card waits this long for the picture behind it to repaint
// (a frame of 30 fps and some), then asks for a paint of its own.
constexpr Millis kCardFrameWait{45};
constexpr int kOwnCardFps = 15;
constexpr int kCardRadius = 20;

// The gradient behind a picture that has no video.
class Backdrop final : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0x1F, 0x2C, 0x34));
    g.setColorAt(1, QColor(0x0B, 0x14, 0x1A));
    p.fillRect(rect(), g);
  }
};

// A child that fills its parent whatever its size.
class Filler final : public QWidget {
public:
  explicit Filler(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_NoSystemBackground); }

protected:
  void resizeEvent(QResizeEvent*) override {
    for (QObject* child : children())
      if (auto* w = qobject_cast<QWidget*>(child)) w->setGeometry(rect());
  }
};

// Drawn pill banners: a fill, an optional border, an icon and a line of text.
class Pill final : public QWidget {
public:
  explicit Pill(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }
  QColor fill;
  QColor border;
  qreal radius = 20;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(border.isValid() ? QPen(border, 1) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  }
};

QPushButton* bannerWord(const QString& text, const QString& key, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(key);
  b->setCursor(Qt::PointingHandCursor);
  b->setFlat(true);
  b->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none; font-weight: 700;"
                                  " font-size: 13px; text-decoration: underline; padding: 0 4px; }"));
  return b;
}

}  // namespace

// The scrim over the main picture: black at the top and bottom, clear between.
class HalvixCallConsole::Scrim final : public QWidget {
public:
  explicit Scrim(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("call-console-scrim"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
  }
  double opacity = 1;

protected:
  void paintEvent(QPaintEvent*) override {
    if (opacity <= 0) return;
    QPainter p(this);
    p.setOpacity(opacity);
    // Drawn once per size and kept: a gradient over the whole window costs a frame.
    const QPixmap picture = HalvixPaint::cachedPicture(QStringLiteral("call-console-scrim"), size(), devicePixelRatioF(),
                                                       [this](QPainter& q) {
                                                         QLinearGradient g(0, 0, 0, height());
                                                         g.setColorAt(0, CallUi::black(0.55));
                                                         g.setColorAt(0.22, Qt::transparent);
                                                         g.setColorAt(0.62, Qt::transparent);
                                                         g.setColorAt(1, CallUi::black(0.65));
                                                         q.fillRect(QRectF(QPointF(0, 0), QSizeF(size())), g);
                                                       });
    p.drawPixmap(0, 0, picture);
  }
};

// The card over the main picture: a frame with a shadow around what it
// shows, dragged, settled and tapped.
class HalvixCallConsole::SelfCard final : public QWidget {
public:
  static constexpr int margin = 14;  // room for the shadow
  explicit SelfCard(HalvixCallConsole* console) : QWidget(console), m_console(console) {
    setAttribute(Qt::WA_TranslucentBackground);
    resize(CallSelfViewCard::cardWidth + 2 * margin, CallSelfViewCard::cardHeight + 2 * margin);
    m_content = new QWidget(this);
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_content->setGeometry(inner());
  }
  QRect inner() const {
    return QRect(margin, margin, CallSelfViewCard::cardWidth, CallSelfViewCard::cardHeight);
  }
  QWidget* content() const { return m_content; }
  void setContent(QWidget* child) {
    delete m_child;
    m_child = child;
    if (!child) return;
    child->setParent(m_content);
    child->setGeometry(m_content->rect());
    child->show();
  }
  std::function<void()> onTap;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Drawn once per size and kept: the card is painted under every frame
    // of the picture it holds and of the one behind it. An image, whose
    // parts blend straight onto the window (a pixmap's parts take a slower
    // way onto an opaque one).
    const qreal dpr = devicePixelRatioF();
    if (m_picture.isNull() || m_picture.deviceIndependentSize() != QSizeF(size()) || m_picture.devicePixelRatio() != dpr) {
      m_picture = QImage((QSizeF(size()) * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
      m_picture.setDevicePixelRatio(dpr);
      m_picture.fill(Qt::transparent);
      QPainter q(&m_picture);
      q.setRenderHint(QPainter::Antialiasing);
      const QRectF card(inner());
      HalvixPaint::drawShadows(q, card, kCardRadius, HalvixShadows{HalvixShadow{CallUi::black(0.5), QPointF(0, 4), 12, 0}});
      q.setPen(Qt::NoPen);
      q.setBrush(Qt::black);
      q.drawRoundedRect(card, kCardRadius, kCardRadius);
    }
    // A video over the card covers its rows between the rounded corners:
    // only the shadow around them and the corners' rows are drawn.
    const bool covered = qobject_cast<CallVideoView*>(m_child.data()) || qobject_cast<CallBackgroundPreview*>(m_child.data());
    const QRect hidden = inner().adjusted(0, kCardRadius, 0, -kCardRadius);
    if (!covered || hidden.isEmpty()) {
      p.drawImage(0, 0, m_picture);
      return;
    }
    const QRect whole = rect();
    const QRect parts[] = {QRect(whole.left(), whole.top(), whole.width(), hidden.top() - whole.top()),
                           QRect(whole.left(), hidden.bottom() + 1, whole.width(), whole.bottom() - hidden.bottom()),
                           QRect(whole.left(), hidden.top(), hidden.left() - whole.left(), hidden.height()),
                           QRect(hidden.right() + 1, hidden.top(), whole.right() - hidden.right(), hidden.height())};
    for (const QRect& part : parts)
      if (!part.isEmpty()) p.drawImage(part.topLeft(), m_picture, QRectF(QPointF(part.topLeft()) * dpr, QSizeF(part.size()) * dpr).toRect());
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (!inner().contains(event->position().toPoint())) return event->ignore();
    m_press = event->globalPosition();
    m_last = m_press;
    m_dragging = false;
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!(event->buttons() & Qt::LeftButton)) return event->ignore();
    const QPointF now = event->globalPosition();
    if (!m_dragging && (now - m_press).manhattanLength() < 4) return;
    m_dragging = true;
    m_console->m_controller->card().drag(now - m_last, m_console->size());
    m_last = now;
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    if (m_dragging) {
      m_dragging = false;
      m_console->m_controller->card().settle(m_console->size());
      return;
    }
    if (inner().contains(event->position().toPoint()) && onTap) onTap();
  }

private:
  HalvixCallConsole* m_console;
  QWidget* m_content;
  QPointer<QWidget> m_child;
  QImage m_picture;
  QPointF m_press, m_last;
  bool m_dragging = false;
};

// The tab a tucked card leaves at the edge.
class HalvixCallConsole::SelfHandle final : public QAbstractButton {
public:
  explicit SelfHandle(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("call-console-self-handle"));
    setFixedSize(CallSelfViewCard::handleWidth, CallSelfViewCard::handleHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
  }
  bool right = true;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(CallUi::black(0.55));
    const QRectF box(rect());
    p.drawPath(right ? HalvixPaint::roundedRect(box, 12, 0, 0, 12) : HalvixPaint::roundedRect(box, 0, 12, 12, 0));
    const QPixmap chevron = CallUi::icon(right ? QStringLiteral("chevron-left") : QStringLiteral("chevron-right"), 22,
                                         Qt::white, devicePixelRatioF());
    p.drawPixmap(QPointF((width() - 22) / 2.0, (height() - 22) / 2.0), chevron);
  }
};

HalvixCallConsole::HalvixCallConsole(CallVideoRenderer* local, CallVideoRenderer* remote, CallVideoRenderer* screen,
                                     QString peerName, std::optional<QString> peerAvatar, CallActions actions,
                                     QWidget* parent, std::unique_ptr<CallConsoleCalls> calls)
    : QWidget(parent),
      m_local(local),
      m_remote(remote),
      m_screen(screen),
      m_name(std::move(peerName)),
      m_avatar(std::move(peerAvatar)),
      m_actions(std::move(actions)),
      m_controller(new HalvixCallConsoleController(calls ? std::move(calls) : std::make_unique<CallManagerConsoleCalls>(),
                                                   m_name, this)),
      m_fade(this, Millis(250), [this] { applyFade(); }) {
  setObjectName(QStringLiteral("call-console"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  installPorts();
  // A pointer that moves over the call shows the controls as a tap does and
  // keeps them while it moves, so a click lands on the control it aims at
  // and not on the empty place of a hidden one.
  new CallPointerWatch(this, [this] {
    const bool hidden = !m_controller->controls().visible();
    m_controller->controls().reveal();
    if (hidden) refresh();
  });
  buildChrome();
  watchHolder();
  connect(m_controller, &HalvixCallConsoleController::changed, this, [this] { refresh(); });
  m_controller->start();
  refresh();
}

HalvixCallConsole::~HalvixCallConsole() {
  // Children that go after the members below may move the keyboard.
  QObject::disconnect(m_focusWatch);
  m_controller->dispose();
  if (m_viewer) m_viewer->deleteLater();
}

void HalvixCallConsole::setPeer(const QString& name, const std::optional<QString>& avatar) {
  if (name == m_name && avatar == m_avatar) return;
  m_name = name;
  m_avatar = avatar;
  m_controller->setRemoteName(name);
  m_mainKey.clear();
  m_cardKey.clear();
  refresh();
}

void HalvixCallConsole::installPorts() {
  HalvixCallConsoleController::Ports ports;
  const QPointer<HalvixCallConsole> self(this);
  ports.showMessage = [](const QString& text) { MessageService::show(text); };
  ports.controlHasFocus = [self] { return self && self->controlHasFocus(); };
  ports.hasSnackBarHost = [] { return MessageService::messenger() != nullptr; };
  ports.openSheet = [self](CallConsoleSheet sheet) -> QCoro::Task<> {
    if (self) co_await self->presentSheet(sheet);
  };
  ports.pickSticker = [self]() -> QCoro::Task<std::optional<QString>> {
    if (!self) co_return std::nullopt;
    const std::optional<QString> sticker = co_await CallStickerPicker::show(self);
    co_return sticker;
  };
  ports.pickScreenSource = [self](std::optional<QString> current, QString title) -> QCoro::Task<std::optional<QString>> {
    if (!self) co_return std::nullopt;
    CallConsoleCalls* calls = &self->m_controller->calls();
    ScreenSourcePickerController::Loader loader = [self]() -> QCoro::Task<QList<ScreenCaptureSource>> {
      if (!self) co_return QList<ScreenCaptureSource>();
      const QList<ScreenCaptureSource> sources = co_await self->m_controller->calls().listScreenSources();
      co_return sources;
    };
    const std::optional<QString> chosen =
        co_await ScreenSourcePicker::show(self, loader, calls->screenSourceEvents(), current, title);
    co_return chosen;
  };
  ports.openMultiCameraPicker = [self]() -> QCoro::Task<> {
    if (self) co_await MultiCameraPickerSheet::show(self, self->m_controller->calls().multiCam());
  };
  ports.openMultiCamViewer = [self](CallConsoleViewerRequest request) -> QCoro::Task<> {
    if (self) co_await self->presentViewer(std::move(request));
  };
  ports.joinSheet = [self]() -> QCoro::Task<std::optional<AiGroupJoinChoice>> {
    if (!self) co_return std::nullopt;
    const std::optional<AiGroupJoinChoice> choice = co_await CallAssistant::current().askToJoin(self);
    co_return choice;
  };
  ports.pickPhoto = []() -> QCoro::Task<std::optional<QString>> {
    const std::optional<QString> path = co_await GalleryPicker::instance().pickImage(1280, 85);
    co_return path;
  };
  ports.haptic = [] { Haptics::instance().play(HapticCue::light); };
  m_controller->setPorts(std::move(ports));
}

QCoro::Task<> HalvixCallConsole::presentSheet(CallConsoleSheet sheet) {
  const QPointer<HalvixCallConsole> self(this);
  const QPointer<HalvixCallConsoleController> controller(m_controller);
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::sheet;
  CallVideoRenderer* local = m_local;
  switch (sheet) {
    case CallConsoleSheet::audioRoute: request.name = QStringLiteral("call-audio-sheet"); break;
    case CallConsoleSheet::reactions: request.name = QStringLiteral("call-reactions-sheet"); break;
    case CallConsoleSheet::more: request.name = QStringLiteral("call-more-sheet"); break;
    case CallConsoleSheet::effects: request.name = QStringLiteral("call-effects"); break;
  }
  request.build = [controller, sheet, local](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    const auto done = [close] { close(true); };
    switch (sheet) {
      case CallConsoleSheet::audioRoute: return CallConsoleSheets::audioRoute(controller, done);
      case CallConsoleSheet::reactions: return CallConsoleSheets::reactions(controller, done);
      case CallConsoleSheet::more: return CallConsoleSheets::more(controller, done);
      case CallConsoleSheet::effects: return CallConsoleSheets::effects(controller, local, done);
    }
    return nullptr;
  };
  (void)co_await HalvixOverlayPresenter::instance().present(this, std::move(request));
}

QCoro::Task<> HalvixCallConsole::presentViewer(CallConsoleViewerRequest request) {
  const QPointer<HalvixCallConsole> self(this);
  auto* controller = new MultiCamViewerController(m_controller->calls().multiCam(), request.senderId,
                                                  std::optional<int>(request.index));
  Completer<bool> closed;
  controller->onClose = [closed]() mutable { closed.complete(true); };
  auto* viewer = new MultiCamViewerScreen(controller, request.title, request.mine);
  if (Navigator* navigator = Navigator::of(this)) {
    const QPointer<Navigator> nav(navigator);
    const QPointer<MultiCamViewerScreen> page(viewer);
    controller->onClose = [nav, page, closed]() mutable {
      if (nav && page && nav->currentRoute() && nav->currentRoute()->page() == page.data()) nav->pop();
      closed.complete(true);
    };
    auto route = std::make_unique<Route>(RouteSettings{QStringLiteral("multicam-viewer"), {}},
                                         [viewer](Route&) -> QWidget* { return viewer; });
    (void)co_await navigator->pushRoute(std::move(route));
    co_return;
  }
  // Without a navigator the page covers the window the console is in.
  QWidget* host = window();
  viewer->setParent(host);
  viewer->setGeometry(host->rect());
  viewer->show();
  viewer->raise();
  m_viewer = viewer;
  const QPointer<MultiCamViewerScreen> page(viewer);
  (void)co_await closed.future();
  if (page) page->deleteLater();
}

// --- the chrome, built once

void HalvixCallConsole::buildChrome() {
  const AppLocalizations& t = CallUi::texts(this);
  m_main = new Filler(this);
  m_main->setObjectName(QStringLiteral("call-console-main"));
  m_scrim = new Scrim(this);

  m_card = new SelfCard(this);
  m_card->setObjectName(QStringLiteral("call-console-self-card"));
  m_card->hide();
  m_handle = new SelfHandle(this);
  m_handle->hide();
  connect(m_handle, &QAbstractButton::clicked, this, [this] { m_controller->card().untuck(size()); });
  m_switchCamera = new CallRoundControl(CallRoundControl::Look::side, QStringLiteral("switch-camera"), 36, this);
  m_switchCamera->setObjectName(QStringLiteral("call-console-switch-camera"));
  m_switchCamera->setToolTip(t.text(tx::callUiSwitchCamera));
  m_switchCamera->setAccessibleName(t.text(tx::callUiSwitchCamera));
  connect(m_switchCamera, &QAbstractButton::clicked, this,
          [this] { fireAndForget(m_controller->safeSwitchCamera(), QStringLiteral("call.console.switchCamera")); });
  m_effects = new CallRoundControl(CallRoundControl::Look::side, QStringLiteral("sparkle"), 36, this);
  m_effects->setObjectName(QStringLiteral("call-console-effects"));
  m_effects->setToolTip(CallUi::texts(this).text(tx::callUiEffects));
  m_effects->setAccessibleName(CallUi::texts(this).text(tx::callUiEffects));
  connect(m_effects, &QAbstractButton::clicked, this, [this] {
    fireAndForget(m_controller->openSheet(CallConsoleSheet::effects), QStringLiteral("call.console.effects"));
  });

  // The banners of a share: mine (green, with Change and Stop) and the peer's (blue).
  {
    auto* pill = new Pill(this);
    pill->fill = QColor::fromRgba(CallConsoleColors::active);
    m_sharingBanner = pill;
    pill->setObjectName(QStringLiteral("call-console-sharing-banner"));
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(14, 6, 10, 6);
    row->setSpacing(6);
    auto* icon = new QLabel(pill);
    icon->setPixmap(CallUi::icon(QStringLiteral("screen-share"), 16, Qt::white, devicePixelRatioF()));
    row->addWidget(icon);
    QLabel* text = CallUi::label(t.text(tx::callSharingScreen), 13, 600, Qt::white, pill);
    text->setObjectName(QStringLiteral("call-console-sharing-text"));
    row->addWidget(text);
    row->addSpacing(4);
    QPushButton* change = bannerWord(t.text(tx::callUiBannerChange), QStringLiteral("call-console-sharing-change"), pill);
    connect(change, &QPushButton::clicked, this,
            [this] { fireAndForget(m_controller->more().pickAndShareScreen(), QStringLiteral("call.console.changeScreen")); });
    row->addWidget(change);
    QPushButton* stop = bannerWord(t.text(tx::callUiBannerStop), QStringLiteral("call-console-sharing-stop"), pill);
    connect(stop, &QPushButton::clicked, this,
            [this] { fireAndForget(m_controller->more().toggleScreenShare(), QStringLiteral("call.console.stopShare")); });
    row->addWidget(stop);
    pill->hide();
  }
  {
    auto* pill = new Pill(this);
    pill->fill = QColor(0x1F, 0x6F, 0xEB);
    pill->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_peerSharingBanner = pill;
    pill->setObjectName(QStringLiteral("call-console-peer-sharing-banner"));
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(14, 6, 14, 6);
    row->setSpacing(6);
    auto* icon = new QLabel(pill);
    icon->setPixmap(CallUi::icon(QStringLiteral("screen-share"), 16, Qt::white, devicePixelRatioF()));
    row->addWidget(icon);
    m_peerSharingText = CallUi::label(QString(), 13, 600, Qt::white, pill);
    m_peerSharingText->setObjectName(QStringLiteral("call-console-peer-sharing-text"));
    row->addWidget(m_peerSharingText, 1);
    pill->hide();
  }
  m_connectionBanner = new Pill(this);
  m_connectionBanner->setObjectName(QStringLiteral("call-console-banner"));
  m_connectionBanner->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_connectionBanner->hide();

  // The top bar: minimise, the peer's name and the call's line, add people.
  m_topBar = new QWidget(this);
  m_topBar->setObjectName(QStringLiteral("call-console-top-bar"));
  m_topBar->setAttribute(Qt::WA_TranslucentBackground);
  {
    auto* row = new QHBoxLayout(m_topBar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* minimize = new CallRoundControl(CallRoundControl::Look::round, QStringLiteral("minimize"), 44, m_topBar);
    minimize->setObjectName(QStringLiteral("call-console-minimize"));
    minimize->setToolTip(CallUi::texts(this).text(tx::callUiMinimize));
    minimize->setAccessibleName(CallUi::texts(this).text(tx::callUiMinimize));
    connect(minimize, &QAbstractButton::clicked, this, [this] {
      if (m_actions.minimize) m_actions.minimize();
    });
    row->addWidget(minimize, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    m_nameLabel = CallUi::label(QString(), 18, 600, Qt::white, m_topBar);
    m_nameLabel->setObjectName(QStringLiteral("call-console-name"));
    m_nameLabel->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_nameLabel);
    column->addSpacing(2);
    m_statusLabel = CallUi::label(QString(), 13, 400, CallUi::white(0.7), m_topBar);
    m_statusLabel->setObjectName(QStringLiteral("call-console-status"));
    m_statusLabel->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_statusLabel);
    column->addSpacing(6);
    m_pill = new CallQualityPill(CallQuality::unknown, QString(), Qt::white, m_topBar);
    m_pill->setObjectName(QStringLiteral("call-console-quality"));
    column->addWidget(m_pill, 0, Qt::AlignHCenter);
    column->addStretch(1);
    row->addLayout(column, 1);
    auto* add = new CallRoundControl(CallRoundControl::Look::round, QStringLiteral("person-add"), 44, m_topBar);
    add->setObjectName(QStringLiteral("call-console-add-people"));
    add->setToolTip(t.text(tx::msgAddPeople));
    add->setAccessibleName(t.text(tx::msgAddPeople));
    connect(add, &QAbstractButton::clicked, this, [this] {
      if (m_actions.addPeople) m_actions.addPeople();
    });
    row->addWidget(add, 0, Qt::AlignTop);
  }

  // The capsule of six controls and, under it, the end button.
  m_bottom = new QWidget(this);
  m_bottom->setAttribute(Qt::WA_TranslucentBackground);
  m_capsule = new Pill(m_bottom);
  static_cast<Pill*>(m_capsule)->fill = CallUi::black(0.38);
  static_cast<Pill*>(m_capsule)->radius = 42;
  m_capsule->setObjectName(QStringLiteral("call-console-controls"));
  {
    // One row, or more in a narrow window (place()).
    auto* row = new QGridLayout(m_capsule);
    row->setContentsMargins(kCapsulePad, kCapsulePad, kCapsulePad, kCapsulePad);
    row->setSpacing(kGap);
    const auto control = [&](CallRoundControl::Look look, const QString& icon, int size, const QString& key,
                             const QString& tip) {
      auto* c = new CallRoundControl(look, icon, size, m_capsule);
      c->setObjectName(key);
      c->setToolTip(tip);
      c->setAccessibleName(tip);
      m_capsuleControls.append(c);
      return c;
    };
    m_more = control(CallRoundControl::Look::ghost, QStringLiteral("more-horiz"), kMore, QStringLiteral("call-console-more"),
                     t.text(tx::msgMoreMenu));
    connect(m_more, &QAbstractButton::clicked, this,
            [this] { fireAndForget(m_controller->openSheet(CallConsoleSheet::more), QStringLiteral("call.console.more")); });
    m_reactionsButton = control(CallRoundControl::Look::disc, QStringLiteral("smile"), kControl,
                                QStringLiteral("call-console-reactions"), t.text(tx::callUiReactions));
    connect(m_reactionsButton, &QAbstractButton::clicked, this, [this] {
      fireAndForget(m_controller->openSheet(CallConsoleSheet::reactions), QStringLiteral("call.console.reactions"));
    });
    m_camera = control(CallRoundControl::Look::disc, QStringLiteral("video"), kControl, QStringLiteral("call-console-camera"),
                       t.text(tx::callPermCamera));
    connect(m_camera, &QAbstractButton::clicked, this, [this] { m_controller->toggleCamera(); });
    m_audio = control(CallRoundControl::Look::disc, QStringLiteral("handset"), kControl, QStringLiteral("call-console-audio"),
                      t.text(tx::callAudioOutput));
    connect(m_audio, &QAbstractButton::clicked, this,
            [this] { fireAndForget(m_controller->openAudioRouteSheet(), QStringLiteral("call.console.audio")); });
    m_mic = control(CallRoundControl::Look::disc, QStringLiteral("mic"), kControl, QStringLiteral("call-console-mic"),
                    t.text(tx::callPermMicrophone));
    connect(m_mic, &QAbstractButton::clicked, this, [this] { m_controller->toggleMute(); });
    m_assistant = control(CallRoundControl::Look::disc, QStringLiteral("robot"), kControl,
                          QStringLiteral("ai-one-to-one-assistant"), t.text(tx::commPrivacyAiAssistant));
    connect(m_assistant, &QAbstractButton::clicked, this, [this] {
      if (m_controller->assistantBusy()) return;
      fireAndForget(m_controller->onAssistantTap(), QStringLiteral("call.console.assistant"));
    });
  }
  m_end = new CallRoundControl(CallRoundControl::Look::end, QStringLiteral("call-end"), kControl, m_bottom);
  m_end->setObjectName(QStringLiteral("call-console-end"));
  m_end->setToolTip(CallUi::texts(this).text(tx::aiCallsEndCallAction));
  m_end->setAccessibleName(CallUi::texts(this).text(tx::aiCallsEndCallAction));
  connect(m_end, &QAbstractButton::clicked, this, [this] {
    if (m_actions.endCall) m_actions.endCall();
  });
  // Messages show above the call's controls, never over the end button.
  HalvixSnackbar::keepClearOf(m_bottom);

  // Tab goes as the console reads: the top bar, my share's banner, the
  // buttons beside my camera, the controls left to right, End call.
  QList<QWidget*> chain;
  for (const char* key : {"call-console-minimize", "call-console-add-people", "call-console-sharing-change",
                          "call-console-sharing-stop"})
    if (QWidget* w = findChild<QWidget*>(QLatin1String(key))) chain.append(w);
  chain << m_switchCamera << m_effects;
  for (QWidget* w : std::as_const(m_capsuleControls)) chain.append(w);
  chain << m_end;
  for (qsizetype i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
  for (QWidget* w : std::as_const(chain)) w->installEventFilter(this);
  m_tabChain.clear();
  for (QWidget* w : std::as_const(chain)) m_tabChain.append(w);
  // The keyboard leaving the controls gives them the whole delay again
  // (unless nothing counts: a sheet is open, or the call is not in call).
  m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* from, QWidget* to) {
    const auto inControls = [this](QWidget* w) {
      return w && std::any_of(m_tabChain.cbegin(), m_tabChain.cend(),
                              [w](const QPointer<QWidget>& c) { return c && (c == w || c->isAncestorOf(w)); });
    };
    if (!inControls(from) || inControls(to)) return;
    m_keyboardOnControls = false;
    if (m_controller->controls().counting()) m_controller->controls().schedule();
  });

  m_reactions = new CallReactionOverlay(&m_controller->reactions(), this);
  CallConsoleCalls* calls = &m_controller->calls();
  m_reactions->listenTo(calls->lastReaction(), [calls]() -> std::optional<QString> {
    auto* last = calls->lastReaction();
    if (!last || !last->value()) return std::nullopt;
    return last->value()->sticker;
  });
}

// --- drawing the state

void HalvixCallConsole::refresh() {
  // Controls that go never hand the keyboard on to the next one that stays
  // (End call, whose Space would end the call): the console keeps it
  // meanwhile, and Tab brings them back.
  if (!m_controller->controls().visible()) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && (m_topBar->isAncestorOf(focus) || m_capsule->isAncestorOf(focus) || focus == m_switchCamera ||
                  focus == m_effects))
      setFocus(Qt::OtherFocusReason);
  }
  // The card's first place waits for the size the console is given, not
  // the one a new widget starts with.
  // The controls take more rows in a narrow window; the card starts above them.
  if (testAttribute(Qt::WA_Resized) || isVisible())
    m_controller->card().layoutFor(size(), QMargins(0, 0, 0, wrapControls(width())));
  renderMain();
  renderSelf();
  renderBanners();
  renderTopBar();
  renderControls();
  m_fade.show(m_controller->controls().visible());
  applyFade();
  place();
}

QWidget* HalvixCallConsole::videoSurface(CallVideoRenderer* renderer, bool mirror, CallVideoFit fit, bool mine,
                                         bool capture, const QString& key, QWidget* parent) {
  auto* view = new CallVideoView(renderer, mirror, fit);
  view->setObjectName(key);
  view->setAttribute(Qt::WA_TransparentForMouseEvents);
  QWidget* surface = view;
  if (mine) {
    auto* preview = new CallBackgroundPreview(CallBackgroundController::instance().state(), view);
    preview->setAttribute(Qt::WA_TransparentForMouseEvents);
    surface = preview;
  } else if (capture) {
    surface = new RemoteControlCapture(view);
  }
  surface->setParent(parent);
  return surface;
}

QWidget* HalvixCallConsole::backdrop(int radius, bool withName, bool paused, const QString& name,
                                     std::optional<QString> avatar, QWidget* parent) {
  auto* box = new Backdrop(parent);
  box->setObjectName(QStringLiteral("call-console-backdrop"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(16, 0, 16, 0);
  column->setSpacing(0);
  column->addStretch(1);
  auto* face = new CallAvatar(name, std::move(avatar), radius, box);
  face->setObjectName(QStringLiteral("call-console-avatar"));
  column->addWidget(face, 0, Qt::AlignHCenter);
  if (withName) {
    column->addSpacing(22);
    QLabel* title = CallUi::label(name, 26, 600, Qt::white, box);
    title->setObjectName(QStringLiteral("call-console-backdrop-name"));
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    if (paused) {
      column->addSpacing(14);
      auto* row = new QHBoxLayout;
      row->addStretch(1);
      auto* icon = new QLabel(box);
      icon->setPixmap(CallUi::icon(QStringLiteral("video-off"), 18, CallUi::white(0.54), devicePixelRatioF()));
      row->addWidget(icon);
      row->addSpacing(8);
      QLabel* text = CallUi::label(CallUi::texts(this).text(tx::callUiCameraPaused), 15, 500, CallUi::white(0.54), box);
      text->setObjectName(QStringLiteral("call-console-camera-paused"));
      row->addWidget(text);
      row->addStretch(1);
      column->addLayout(row);
    }
  }
  column->addStretch(1);
  return box;
}

void HalvixCallConsole::renderMain() {
  HalvixCallConsoleController& c = *m_controller;
  CallConsoleCalls& calls = c.calls();
  const QString orientation = CallVideoView::keyFor(nullptr, size()).section(u'-', 1, 1);
  QString key;
  std::function<QWidget*(QWidget*)> build;
  if (c.screenShareLayout()) {
    const bool mine = calls.screenSharing();
    if (c.screenPrimary()) {
      key = QStringLiteral("screen|%1|%2").arg(mine).arg(CallVideoView::keyFor(m_screen, size()));
      build = [this, mine](QWidget* parent) {
        return videoSurface(m_screen, false, CallVideoFit::contain, false, !mine,
                            QStringLiteral("call-console-main-screen"), parent);
      };
    } else {
      const bool camera = mine ? c.localHasVideo() : c.remoteHasVideo();
      CallVideoRenderer* renderer = mine ? m_local : m_remote;
      key = QStringLiteral("sharer-camera|%1|%2|%3").arg(mine).arg(camera).arg(CallVideoView::keyFor(renderer, size()));
      build = [this, mine, camera, renderer](QWidget* parent) -> QWidget* {
        if (!camera) return backdrop(56, false, false, m_name, m_avatar, parent);
        return videoSurface(renderer, mine, CallVideoFit::cover, mine, false, QStringLiteral("call-console-main-video"),
                            parent);
      };
    }
  } else if (c.mainCameras().multi) {
    const bool mine = c.showSelfMain();
    key = QStringLiteral("multicam|%1").arg(mine);
    build = [this, mine](QWidget* parent) -> QWidget* {
      MultiCamTile::Settings settings;
      settings.mirror = mine;
      settings.showCaptions = true;
      settings.spacing = 2;
      settings.fit = CallVideoFit::cover;
      const QPointer<HalvixCallConsoleController> controller(m_controller);
      settings.onSectionTap = [controller, mine](int index) {
        if (controller) fireAndForget(controller->openMultiCamViewer(index, mine), QStringLiteral("call.console.viewer"));
      };
      auto* tile = new MultiCamTile(settings, parent);
      tile->setObjectName(QStringLiteral("call-console-main-multicam"));
      return tile;
    };
  } else if (c.mainHasVideo()) {
    const bool self = c.showSelfMain();
    CallVideoRenderer* renderer = self ? m_local : m_remote;
    const CallVideoFit fit = calls.remoteScreenSharing() ? CallVideoFit::contain : CallVideoFit::cover;
    key = QStringLiteral("video|%1|%2|%3").arg(self).arg(int(fit)).arg(CallVideoView::keyFor(renderer, size()));
    build = [this, self, renderer, fit](QWidget* parent) {
      return videoSurface(renderer, self, fit, self, !self, QStringLiteral("call-console-main-video"), parent);
    };
  } else {
    const bool paused = calls.remoteVideoPaused() && !c.showSelfMain();
    key = QStringLiteral("backdrop|%1").arg(paused);
    build = [this, paused](QWidget* parent) { return backdrop(64, true, paused, m_name, m_avatar, parent); };
  }
  key += u'|' + orientation;
  if (key != m_mainKey) {
    m_mainKey = key;
    const QObjectList old = m_main->children();
    for (QObject* child : old)
      if (auto* w = qobject_cast<QWidget*>(child)) CallUi::retire(w);
    QWidget* content = build(m_main);
    content->setGeometry(m_main->rect());
    content->show();
  }
  // What changes without a new picture: the effect over my video, the cameras of a tile.
  for (auto* preview : m_main->findChildren<CallBackgroundPreview*>()) preview->setState(CallBackgroundController::instance().state());
  if (auto* tile = m_main->findChild<MultiCamTile*>(QStringLiteral("call-console-main-multicam"))) {
    MultiCamTile::Settings settings = tile->settings();
    CallConsoleCameras cameras = c.mainCameras();
    settings.tracks = std::move(cameras.tracks);
    settings.labels = std::move(cameras.labels);
    if (settings.tracks != tile->settings().tracks || settings.labels != tile->settings().labels) tile->setSettings(settings);
  }
}

HalvixCallConsole::CardPlan HalvixCallConsole::cardPlan() {
  HalvixCallConsoleController& c = *m_controller;
  const QString orientation = CallVideoView::keyFor(nullptr, size()).section(u'-', 1, 1);
  const auto videoCard = [this](CallVideoRenderer* renderer, bool mirror, CallVideoFit fit, bool mine, const QString& name) {
    return [this, renderer, mirror, fit, mine, name](QWidget* parent) -> QWidget* {
      auto* view = new CallVideoView(renderer, mirror, fit);
      view->setObjectName(name);
      view->setCornerRadius(kCardRadius);
      // The card's frames show with the paints of the picture behind it;
      // my own camera in it moves at half the rate, which a card this small
      // does not show.
      view->setFrameWait(kCardFrameWait);
      if (mine) view->setMaxFrameRate(kOwnCardFps);
      if (!mine) {
        view->setParent(parent);
        return view;
      }
      return new CallBackgroundPreview(CallBackgroundController::instance().state(), view, parent);
    };
  };
  if (c.screenShareLayout()) {
    if (!c.screenPrimary())
      return {QStringLiteral("share-screen|%1|%2").arg(CallVideoView::keyFor(m_screen, size()), orientation),
              videoCard(m_screen, false, CallVideoFit::contain, false, QStringLiteral("call-console-card-screen"))};
    // The shared screen fills the call, whoever shares it; the card keeps my
    // own picture (the sharer's camera is a tap away, with the screen in the
    // card).
    const bool camera = c.localHasVideo();
    const QString key =
        QStringLiteral("share-camera|%1|%2|%3").arg(camera).arg(CallVideoView::keyFor(m_local, size()), orientation);
    if (camera) return {key, videoCard(m_local, true, CallVideoFit::cover, true, QStringLiteral("call-console-card-video"))};
    const QString name = CallUi::texts(this).text(tx::msgSenderYou);
    return {key, [name](QWidget* parent) -> QWidget* {
              auto* shell = new Backdrop(parent);
              shell->setObjectName(QStringLiteral("call-console-card-avatar"));
              auto* column = new QVBoxLayout(shell);
              column->setContentsMargins(0, 0, 0, 0);
              auto* face = new CallAvatar(name, std::nullopt, 26, shell);
              face->setObjectName(QStringLiteral("call-console-card-monogram"));
              column->addWidget(face, 0, Qt::AlignCenter);
              return shell;
            }};
  }
  const bool mine = !c.showSelfMain();
  CallVideoRenderer* renderer = mine ? m_local : m_remote;
  if (c.pipCameras().multi)
    return {QStringLiteral("card-multicam|%1|%2").arg(mine).arg(orientation), [mine](QWidget* parent) -> QWidget* {
              MultiCamTile::Settings settings;
              settings.mirror = mine;
              settings.spacing = 1;
              settings.fit = CallVideoFit::cover;
              auto* tile = new MultiCamTile(settings, parent);
              tile->setObjectName(QStringLiteral("call-console-card-multicam"));
              tile->setAttribute(Qt::WA_TransparentForMouseEvents);
              return tile;
            }};
  return {QStringLiteral("card-video|%1|%2").arg(mine).arg(CallVideoView::keyFor(renderer, size())),
          videoCard(renderer, mine, CallVideoFit::cover, mine, QStringLiteral("call-console-card-video"))};
}

void HalvixCallConsole::renderSelf() {
  HalvixCallConsoleController& c = *m_controller;
  const bool share = c.screenShareLayout();
  const bool cardShown = share || c.pipHasVideo();
  const bool tucked = c.card().tucked();
  m_card->setVisible(cardShown && !tucked);
  m_handle->setVisible(cardShown && tucked);
  if (cardShown && !tucked) {
    // Built anew only when what it shows changed.
    CardPlan plan = cardPlan();
    if (plan.key != m_cardKey) {
      m_cardKey = plan.key;
      m_card->setContent(plan.build(m_card->content()));
    }
    if (share)
      m_card->onTap = [this] { m_controller->toggleScreenPrimary(); };
    else
      m_card->onTap = [this] { m_controller->toggleSelfFullscreen(); };
    for (auto* preview : m_card->findChildren<CallBackgroundPreview*>()) preview->setState(CallBackgroundController::instance().state());
    if (auto* tile = m_card->findChild<MultiCamTile*>(QStringLiteral("call-console-card-multicam"))) {
      MultiCamTile::Settings settings = tile->settings();
      CallConsoleCameras cameras = c.pipCameras();
      settings.tracks = std::move(cameras.tracks);
      settings.labels = std::move(cameras.labels);
      if (settings.tracks != tile->settings().tracks || settings.labels != tile->settings().labels) tile->setSettings(settings);
    }
  }
  if (tucked) m_handle->right = c.card().tuckRight();
  const bool sideButtons = !share && cardShown && c.showsSideButtons();
  m_switchCamera->setVisible(sideButtons);
  m_effects->setVisible(sideButtons);
  const bool effect = CallBackgroundController::instance().state().mode != CallBackgroundMode::none;
  m_effects->setIconName(effect ? QStringLiteral("sparkle-filled") : QStringLiteral("sparkle"));
}

void HalvixCallConsole::renderBanners() {
  HalvixCallConsoleController& c = *m_controller;
  CallConsoleCalls& calls = c.calls();
  const bool sharing = calls.screenSharing();
  m_sharingBanner->setVisible(sharing);
  const bool peerSharing = !sharing && calls.remoteScreenSharing();
  m_peerSharingBanner->setVisible(peerSharing);
  if (peerSharing) {
    const QString name = m_name.trimmed();
    const QString text = name.isEmpty() ? CallUi::texts(this).text(tx::callUiSharingTheirScreen) : CallUi::texts(this).text(tx::callUiNameSharingScreen, name);
    m_peerSharingText->setToolTip(text);
    m_peerSharingText->setText(m_peerSharingText->fontMetrics().elidedText(text, Qt::ElideRight, std::max(80, width() - 100)));
  }
  const bool banner = c.showsConnectionBanner();
  m_connectionBanner->setVisible(banner);
  if (!banner) return;
  const HalvixColors colors = hv(this);
  const bool reconnecting = c.isReconnecting();
  const QString key = reconnecting ? QStringLiteral("reconnecting") : QStringLiteral("poor");
  auto* pill = static_cast<Pill*>(m_connectionBanner);
  pill->fill = CallUi::black(0.62);
  QColor accent = reconnecting ? colors.warning : colors.alert;
  accent.setAlphaF(0.85);
  pill->border = accent;
  if (key == m_connectionKey) return;
  m_connectionKey = key;
  qDeleteAll(pill->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  delete pill->layout();
  auto* row = new QHBoxLayout(pill);
  row->setContentsMargins(14, 7, 14, 7);
  row->setSpacing(8);
  if (reconnecting) {
    row->addWidget(new CallSpinner(14, 2, colors.warning, pill));
  } else {
    auto* icon = new HalvixIcon(QStringLiteral("assets/icons/wifi-off.svg"), 15, colors.alert, pill);
    icon->setObjectName(QStringLiteral("call-console-banner-wifi-off"));
    row->addWidget(icon);
  }
  QLabel* text = CallUi::label(reconnecting ? CallUi::texts(this).text(tx::rtcReconnecting) : CallUi::texts(this).text(tx::callStPoorConnection), 13,
                               600, Qt::white, pill);
  text->setObjectName(QStringLiteral("call-console-banner-text"));
  row->addWidget(text);
  // Made while the banner may already show: children of a shown widget
  // stay hidden until they are shown themselves.
  for (QWidget* child : pill->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->show();
}

int HalvixCallConsole::wrapControls(int width) {
  auto* grid = qobject_cast<QGridLayout*>(m_capsule->layout());
  if (!grid) return 0;
  CallUi::wrapInRows(grid, m_capsuleControls, std::max(0, width - 16));
  int rows = 0;
  for (int i = 0; i < grid->count(); ++i) {
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
    rows = std::max(rows, row + 1);
  }
  return std::max(0, rows - 1) * (kControl + kGap);
}

void HalvixCallConsole::renderTopBar() {
  HalvixCallConsoleController& c = *m_controller;
  const int room = std::max(40, width() - 16 - 2 * 44 - 16);
  m_nameLabel->setText(m_nameLabel->fontMetrics().elidedText(m_name, Qt::ElideRight, room));
  m_nameLabel->setToolTip(m_name);
  m_statusLabel->setText(c.statusLine());
  const bool pill = c.showsQualityPill();
  m_pill->setVisible(pill);
  if (pill) {
    const HalvixColors colors = hv(this);
    const CallQuality grade = *c.quality();
    const QColor dot = grade == CallQuality::poor ? colors.alert : grade == CallQuality::fair ? colors.warning : colors.success;
    m_pill->setGrade(grade, callQualityLabel(CallUi::texts(this), grade), dot);
  }
}

void HalvixCallConsole::renderControls() {
  CallConsoleCalls& calls = m_controller->calls();
  const bool cameraOn = !calls.cameraOff();
  m_camera->setIconName(cameraOn ? QStringLiteral("video") : QStringLiteral("video-off"));
  m_camera->setActive(cameraOn);
  // A reader hears the camera and the microphone as toggles, pressed while
  // they send; the audio control says where the sound goes.
  m_camera->setOn(cameraOn);
  const bool outputMuted = calls.outputMuted();
  const AudioRoute route = calls.currentRoute();
  m_audio->setIconName(outputMuted ? QStringLiteral("speaker-off") : CallConsoleSheets::routeIcon(route));
  m_audio->setActive(outputMuted || route == AudioRoute::speaker);
  const AppLocalizations& t = CallUi::texts(this);
  m_audio->setAccessibleDescription(outputMuted ? t.text(tx::callSoundMuted) : AudioRouteL10n::localizedLabel(route, t));
  const bool muted = calls.micMuted();
  m_mic->setIconName(muted ? QStringLiteral("mic-off") : QStringLiteral("mic"));
  m_mic->setActive(muted);
  m_mic->setOn(!muted);
}

void HalvixCallConsole::applyFade() {
  const double v = m_fade.value();
  m_scrim->opacity = v;
  // A faded scrim is hidden, not painted clear under every frame.
  m_scrim->setVisible(v > 0);
  m_scrim->update();
  // On their way in they take the keyboard at once.
  const double controls = m_fade.target() ? std::max(v, 0.01) : v;
  callApplyOpacity(m_topBar, controls);
  callApplyOpacity(m_capsule, controls);
}

bool HalvixCallConsole::controlHasFocus() const {
  QWidget* focus = QApplication::focusWidget();
  if (!focus || !m_keyboardOnControls) return false;
  return std::any_of(m_tabChain.cbegin(), m_tabChain.cend(), [focus](const QPointer<QWidget>& c) {
    return c && (c == focus || c->isAncestorOf(focus));
  });
}

// Each Tab on the console shows the controls as a tap does, before the
// focus moves, and starts their timer again: the keyboard reaches them and
// they stay while it moves among them. So does a Tab on what holds the
// call and its keys (the page around the console, which hears Back).
bool HalvixCallConsole::eventFilter(QObject* watched, QEvent* event) {
  // Whether the user drives the controls with the keyboard: the focus came
  // by a key, or a key was pressed on them. The focus a window hands its
  // first control when it opens does not count.
  if (watched != m_holder.data()) {
    if (event->type() == QEvent::KeyPress) m_keyboardOnControls = true;
    if (event->type() == QEvent::FocusIn) {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
        m_keyboardOnControls = true;
      else if (reason == Qt::MouseFocusReason)
        m_keyboardOnControls = false;
    }
  }
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool holder = watched == m_holder.data();
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && (!holder || QApplication::focusWidget() == m_holder)) {
      const bool hidden = !m_controller->controls().visible();
      m_controller->controls().reveal();
      if (hidden) refresh();
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool HalvixCallConsole::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) watchHolder();
  // The console keeps the keyboard where a tap hid the controls from under
  // it: Tab brings them back and goes to the first (or, backwards, the last).
  if (event->type() == QEvent::KeyPress && QApplication::focusWidget() == this && !m_tabChain.isEmpty()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
      const bool hidden = !m_controller->controls().visible();
      m_controller->controls().reveal();
      if (hidden) refresh();
      for (qsizetype i = 0; i < m_tabChain.size(); ++i) {
        QWidget* next = m_tabChain[key == Qt::Key_Tab ? i : m_tabChain.size() - 1 - i];
        if (!next || !next->isVisibleTo(this)) continue;
        next->setFocus(key == Qt::Key_Tab ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        break;
      }
      return true;
    }
  }
  return QWidget::event(event);
}

void HalvixCallConsole::watchHolder() {
  if (m_holder == parentWidget()) return;
  if (m_holder) m_holder->removeEventFilter(this);
  m_holder = parentWidget();
  if (m_holder) m_holder->installEventFilter(this);
}

void HalvixCallConsole::place() {
  const QRect area = rect();
  const QSize screen = size();
  HalvixCallConsoleController& c = *m_controller;
  m_main->setGeometry(area);
  m_scrim->setGeometry(area);
  if (const auto at = c.card().offset()) {
    m_card->move((*at - QPointF(SelfCard::margin, SelfCard::margin)).toPoint());
    m_handle->move(c.card().handlePosition(screen).toPoint());
    const QPointF side = c.card().sideButtonsPosition(screen);
    m_switchCamera->move(side.toPoint());
    m_effects->move((side + QPointF(0, 36 + 10)).toPoint());
  }
  const auto centreAt = [&](QWidget* w, int top) {
    w->adjustSize();
    const int width = std::min(w->sizeHint().width(), area.width() - 32);
    w->setGeometry((area.width() - width) / 2, top, width, w->sizeHint().height());
  };
  m_topBar->setGeometry(8, 6, area.width() - 16, std::max(m_topBar->sizeHint().height(), 44));
  // The banners stand under the top bar's name, line and quality pill, and
  // the connection's under a share's: none lies over another.
  const int underBar = std::max(58, m_topBar->geometry().bottom() + 6);
  centreAt(m_sharingBanner, underBar);
  centreAt(m_peerSharingBanner, underBar);
  int connectionTop = std::max(62, underBar);
  for (QWidget* share : {m_sharingBanner, m_peerSharingBanner})
    if (share->isVisibleTo(this)) connectionTop = share->geometry().bottom() + 8;
  centreAt(m_connectionBanner, connectionTop);
  wrapControls(area.width());
  m_capsule->adjustSize();
  const QSize capsule = m_capsule->sizeHint();
  const int bottomHeight = capsule.height() + 20 + kControl;
  m_bottom->setGeometry(0, area.height() - 22 - bottomHeight, area.width(), bottomHeight);
  m_capsule->setGeometry((area.width() - capsule.width()) / 2, 0, capsule.width(), capsule.height());
  m_end->move((area.width() - kControl) / 2, capsule.height() + 20);
  m_reactions->setGeometry(area);
  // From bottom to top, as the console stacks them.
  for (QWidget* w : {static_cast<QWidget*>(m_scrim), static_cast<QWidget*>(m_card), static_cast<QWidget*>(m_handle),
                     static_cast<QWidget*>(m_switchCamera), static_cast<QWidget*>(m_effects), m_sharingBanner,
                     m_peerSharingBanner, m_connectionBanner, m_topBar, m_bottom, static_cast<QWidget*>(m_reactions)})
    w->raise();
}

void HalvixCallConsole::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  refresh();
}

void HalvixCallConsole::mousePressEvent(QMouseEvent* event) { event->accept(); }

void HalvixCallConsole::mouseReleaseEvent(QMouseEvent* event) {
  // A tap that nothing above took shows or hides the controls.
  event->accept();
  if (event->button() == Qt::LeftButton) m_controller->controls().toggle();
}

void HalvixCallConsole::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}
