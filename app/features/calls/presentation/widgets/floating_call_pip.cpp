/*
 * Keeps a small movable window over the app while a call is live and its page is not in view.
 * Notifications from the call manager, the call page and the system's picture-in-picture all lead
 * to render(), which gives the two renderers their streams, shows or hides the window and places
 * it. The window holds no call state: it turns mouse, trackpad and keyboard input into calls on
 * the controller and asks content() for what to draw at each paint. Size tier, tucked edge and
 * drag offset live in the controller, the resting corner in PipSessionPosition. Renderers receive
 * sources only after both have finished initialising.
 */
#include "features/calls/presentation/widgets/floating_call_pip.h"

#include "core/app_root/account_session.h"
#include "core/design_system/halvix_paint.h"
#include "core/i18n/app_localization_scope.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "features/calls/services/calls_process_state.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_pip_native.h"
#include "features/calls/services/call_push_bridge.h"
#include "core/shared/navigation/app_layer.h"
#include "features/calls/presentation/widgets/call_pulse.h"
#include "features/calls/presentation/widgets/call_stream_renderer.h"
#include "features/calls/presentation/widgets/call_video_renderer.h"
#include "l10n/keys/core.h"

#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

// What the process keeps for the picture-in-picture: the replaceable renderer factory and frame
// reader, and the current controller. The guarded pointer turns null when that controller is
// destroyed.
struct PipInstalled {
  FloatingCallPiP::RendererFactory factory;
  FloatingCallPiP::FrameReader frames;
  QPointer<FloatingCallPiP> attached;
};

namespace {

PipInstalled& pipInstalled() { return CallsProcessState::instance().floatingPip.get(); }

// Movement before a press counts as a drag.
constexpr qreal pipDragSlop = 4;

// A stream whose tracks are all disabled counts as having no video, the same as no stream.
bool pipHasVideo(const std::optional<CallMediaStream>& stream) {
  return stream && std::any_of(stream->videoTracks.begin(), stream->videoTracks.end(),
                               [](const CallMediaTrack& t) { return t.enabled; });
}

// The peer's (or, in a group, the first participant's) screen while it is
// shared, else their camera.
std::optional<CallMediaStream> pipRemoteStream(const CallManager& calls) {
  // A group call without a transport falls through to the media state below.
  if (const GroupCall* group = calls.groupCall(); group && group->transport()) {
    if (std::optional<CallMediaStream> screen = group->pipScreenStream()) return screen;
    return group->pipCameraStream();
  }
  const CallMediaState& media = calls.media();
  // The sharing flag alone is not enough: while the screen stream has no enabled track, the camera
  // stream is used.
  if (media.remoteScreenSharing && pipHasVideo(media.remoteScreenStream)) return media.remoteScreenStream;
  return media.remoteStream;
}

// Ringing is left out, so an incoming call gets no window until it is being connected.
bool pipCallIsLive(CallPhase phase) {
  return phase == CallPhase::calling || phase == CallPhase::connecting || phase == CallPhase::inCall;
}

// Whether the system's own picture-in-picture shows the call. Asking makes
// nothing: without the service (none made yet, or gone with the root) no
// system window shows it.
bool pipInSystemWindow() {
  AppRoot* root = AppRoot::currentOrNull();
  CallPipNative* native = root ? root->find<CallPipNative>() : nullptr;
  return native && native->inSystemPip().value();
}

// Position and size are mixed separately, so one move can also resize the window. From x 100 to
// 200 at t = 0.25 gives 125; t = 0 and t = 1 give exactly the two rectangles.
QRect pipLerp(const QRect& a, const QRect& b, qreal t) {
  const auto mix = [t](int x, int y) { return qRound(x + (y - x) * t); };
  return {mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()), mix(a.height(), b.height())};
}

// Draws the frame centred in the box, either whole with free bands or covering it with the excess
// clipped. In a 100 × 100 box a 200 × 100 frame is drawn 100 × 50 when contained, else 200 × 100
// with 50 cut from each side.
void drawPipFrame(QPainter& p, const QRectF& box, const QImage& frame, bool mirrored, bool contained) {
  const QSizeF size = QSizeF(frame.size()).scaled(box.size(), contained ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
  const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                      size.height());
  p.save();
  // Intersected with the clip already set, so the caller's rounded corners survive.
  p.setClipRect(box, Qt::IntersectClip);
  if (mirrored) {
    // Together these map x to 2 × centre − x, which flips the picture about the box's own middle
    // and leaves the box where it is.
    p.translate(box.center().x() * 2, 0);
    p.scale(-1, 1);
  }
  p.drawImage(target, frame);
  p.restore();
}

}  // namespace

// ---- the controller

FloatingCallPiP::FloatingCallPiP(AppLayer* layer) : QObject(layer), m_layer(layer) {
  setObjectName(QStringLiteral("floating-call-pip-controller"));
  pipInstalled().attached = this;
  m_move = new CallEntrance(Millis(moveMs), this);
  connect(m_move, &CallEntrance::changed, this, [this] {
    if (m_window) m_window->setGeometry(pipLerp(m_moveFrom, m_moveTo, m_move->value()));
  });
  layer->installEventFilter(this);
  const auto rebuild = [this] { render(); };
  connect(&CallPushBridge::callPageVisibleNotifier(), &ChangeNotifier::changed, this, rebuild);
  connect(&CallPushBridge::minimizedNotifier(), &ChangeNotifier::changed, this, rebuild);
  connect(&CallPipNative::instance().inSystemPip(), &ChangeNotifier::changed, this, rebuild);
  const PipInstalled& with = pipInstalled();
  // The factory is read here, once, so setRenderers() has to come before attach() to have an
  // effect on the renderers.
  m_remote = with.factory ? with.factory() : std::make_unique<CallStreamRenderer>();
  m_local = with.factory ? with.factory() : std::make_unique<CallStreamRenderer>();
  // Every new frame repaints the window.
  for (CallVideoRenderer* r : {m_remote.get(), m_local.get()})
    if (auto* stream = dynamic_cast<CallStreamRenderer*>(r))
      connect(stream, &CallStreamRenderer::frame, this, [this] {
        // Frames that arrive while the window is hidden cost no layout or painting.
        if (!isShown()) return;
        // A new size of the peer's video changes the window's shape.
        place(true);
        m_window->update();
      });
  const QPointer<FloatingCallPiP> self(this);
  // The controller can be destroyed during either wait, hence the guarded pointer passed as a
  // parameter and tested after each. Until both renderers are done m_ready stays false, and the
  // window can appear but shows just the call mark.
  fireAndForget(
      [](QPointer<FloatingCallPiP> self) -> QCoro::Task<> {
        co_await self->m_remote->initialize();
        if (!self) co_return;
        co_await self->m_local->initialize();
        if (!self) co_return;
        self->m_ready = true;
        // Streams that came during initialisation were passed over by syncRenderers(); this call
        // hands them on.
        self->render();
      }(self),
      QStringLiteral("call.pip.renderers"));
  AccountSession::forEachSession(this, [this](AccountSession&) {
    // Deferred to the event loop, so the session's callback has returned before the call manager
    // is asked for.
    QTimer::singleShot(0, this, [this] { bindSession(); });
  });
}

FloatingCallPiP::~FloatingCallPiP() {
  // Done by hand because QObject's own disconnecting happens after this class's members are
  // already gone.
  QObject::disconnect(m_callChanges);
  for (CallVideoRenderer* r : {m_remote.get(), m_local.get()}) {
    // An exception leaving a destructor would end the process; caught here, it also lets the loop
    // go on to the second renderer.
    try {
      r->setSource(std::nullopt);
    } catch (...) {
      // A renderer that cannot let go of its source is released with the window.
    }
    r->dispose();
  }
}

// Returns null when there is no such layer. Otherwise the layer is the controller's parent and
// deletes it.
FloatingCallPiP* FloatingCallPiP::attach() {
  AppLayer* layer = AppLayer::named(QStringLiteral("floating-call-pip"));
  return layer ? new FloatingCallPiP(layer) : nullptr;
}

FloatingCallPiP* FloatingCallPiP::attached() { return pipInstalled().attached; }

// The frame reader, unlike the factory, is looked up at every frameOf(), so a new one also serves
// a controller that already exists.
void FloatingCallPiP::setRenderers(RendererFactory factory, FrameReader frames) {
  pipInstalled().factory = std::move(factory);
  pipInstalled().frames = std::move(frames);
}

FloatingCallWindow* FloatingCallPiP::window() const { return m_window; }

bool FloatingCallPiP::isShown() const { return m_window && m_window->isVisible(); }

// No frame yet gives a square. Real shapes are held between 0.5 and 1.9: 1920 × 1080 passes as
// 1.78, while a tall 1080 × 2400 would be 0.45 and becomes 0.5, so the window never turns into a
// sliver.
qreal FloatingCallPiP::remoteAspect(QSize frame) {
  if (frame.width() <= 0 || frame.height() <= 0) return 1;
  const qreal aspect = qreal(frame.width()) / qreal(frame.height());
  if (!std::isfinite(aspect) || aspect <= 0) return 0.5625;
  return std::clamp(aspect, 0.5, 1.9);
}

QSize FloatingCallPiP::pipSize(int length, qreal aspect) {
  if (aspect >= 1) return {length, qRound(length / aspect)};
  return {qRound(aspect * length), length};
}

// A layer smaller than its margins yields an empty area, not one of negative size.
QRect FloatingCallPiP::movableArea(QSize layer) {
  return {areaSideMargin, areaSideMargin, std::max(0, layer.width() - 2 * areaSideMargin),
          std::max(0, layer.height() - areaSideMargin - areaBottomMargin)};
}

void FloatingCallPiP::bindSession() {
  // The former connection goes first; otherwise a second session would leave two, and each change
  // would be handled twice.
  QObject::disconnect(m_callChanges);
  m_callChanges = connect(&CallManager::instance().changes(), &ChangeNotifier::changed, this, [this] { handleChange(); });
  // Takes up the manager's present state at once, as a call may already be running with no further
  // change to announce it.
  handleChange();
}

void FloatingCallPiP::handleChange() {
  const bool active = pipCallIsLive(CallManager::instance().phase());
  // The reset happens once, when a live call ends, so the next call starts at the first size,
  // untucked and with no gesture under way. The corner is left alone.
  if (active != m_callActive) {
    m_callActive = active;
    if (!active) {
      m_tier = 0;
      m_hiddenEdge = PipEdge::none;
      m_dragging = false;
      m_pinching = false;
    }
  }
  render();
}

// The window gives way to the call page and to the system's own window, so the call is not shown
// twice.
bool FloatingCallPiP::shouldShow() const {
  return pipCallIsLive(CallManager::instance().phase()) && !CallPushBridge::isCallPageVisible() && !pipInSystemWindow();
}

void FloatingCallPiP::syncRenderers() {
  // Sources must wait for initialize(); the constructor's coroutine calls render() again when it
  // is done.
  if (!m_ready) return;
  std::optional<CallMediaStream> remote, local;
  // When nothing is to be shown both stay empty, which takes the sources away from the renderers
  // and not just the window from the screen.
  if (shouldShow()) {
    const CallManager& calls = CallManager::instance();
    remote = pipRemoteStream(calls);
    local = calls.media().localStream;
  }
  // A source is set only when it changes: setting one restarts its frames.
  const auto set = [](CallVideoRenderer& r, const std::optional<CallMediaStream>& s) {
    if (r.source() == s) return;
    try {
      r.setSource(s);
    } catch (...) {
      // The renderer keeps what it showed.
    }
  };
  set(*m_remote, remote);
  set(*m_local, local);
}

void FloatingCallPiP::render() {
  if (!m_layer) return;
  // Runs before the test below, so that hiding the window also releases its streams.
  syncRenderers();
  if (!shouldShow()) {
    if (m_window) m_window->hide();
    return;
  }
  // Read before show() changes the answer. A window that is just appearing is put straight in its
  // place instead of sliding over from where it was last.
  const bool appearing = !isShown();
  if (!m_window) m_window = new FloatingCallWindow(this, m_layer->overlay());
  m_window->show();
  m_window->raise();
  place(!appearing);
  m_window->update();
}

// An installed reader takes precedence. A renderer of another kind without a reader gives a null
// image, for which the window paints its call mark.
QImage FloatingCallPiP::frameOf(const CallVideoRenderer* renderer) const {
  if (!renderer) return {};
  if (const FrameReader& frames = pipInstalled().frames) return frames(*renderer);
  if (const auto* stream = dynamic_cast<const CallStreamRenderer*>(renderer)) return stream->lastFrame();
  return {};
}

QSize FloatingCallPiP::windowSize() const {
  // The shape follows the peer's video even while one's own picture is the large one.
  return pipSize(tiers[m_tier], remoteAspect(m_remote ? m_remote->lastFrameSize() : QSize()));
}

// Made anew for each question, because both the layer and the window can have changed size since
// the last. Its offsets count from the movable area's top left corner.
PipPositioner FloatingCallPiP::positioner() const {
  const QSize layer = m_layer ? m_layer->overlay()->size() : QSize();
  return {QSizeF(movableArea(layer).size()), QSizeF(windowSize())};
}

QRect FloatingCallPiP::targetGeometry() const {
  // A tucked edge outranks a drag and a drag outranks the resting corner. The result is the
  // visible box; place() adds the shadow around it.
  const PipPositioner at = positioner();
  QPointF offset;
  if (m_hiddenEdge != PipEdge::none)
    offset = at.offsetForHiddenEdge(m_hiddenEdge, m_hiddenTop);
  else if (m_dragging)
    offset = at.clampInside(m_dragOffset);
  else
    offset = at.offsetForCorner(PipSessionPosition::corner());
  const QRect area = movableArea(m_layer ? m_layer->overlay()->size() : QSize());
  return {area.topLeft() + offset.toPoint(), windowSize()};
}

void FloatingCallPiP::place(bool animate) {
  if (!m_window) return;
  const int m = FloatingCallWindow::shadowMargin;
  const QRect target = targetGeometry().adjusted(-m, -m, m, m);
  if (!animate || m_dragging) {
    // Recorded here too, so that the next animated place() compares against where the window
    // really belongs.
    m_moveTo = target;
    m_window->setGeometry(target);
    return;
  }
  // place(true) runs for each new frame. Without this test every frame would restart the move, and
  // the window would never arrive.
  if (target == m_moveTo && (m_move->isRunning() || m_window->geometry() == target)) return;
  // Starts from where the window is now, so a target that changes halfway continues the movement
  // without a jump.
  m_moveFrom = m_window->geometry();
  m_moveTo = target;
  m_move->start();
}

// An event filter runs before the layer handles its own resize, so the placing is deferred until
// that is over. Returning false lets the layer have the event.
bool FloatingCallPiP::eventFilter(QObject* watched, QEvent* event) {
  // The type first: a layer being destroyed still sends events here, when its
  // guarded pointer no longer points at an AppLayer.
  if (event->type() == QEvent::Resize && watched == m_layer)
    QTimer::singleShot(0, this, [this] { place(false); });
  return false;
}

// ---- gestures

void FloatingCallPiP::tap() {
  // The first tap on the tab only brings the window back to its corner; the next one opens the
  // call.
  if (m_hiddenEdge != PipEdge::none) {
    m_hiddenEdge = PipEdge::none;
    place(true);
    if (m_window) m_window->update();
    return;
  }
  CallPushBridge::expandCall();
}

void FloatingCallPiP::longPress() {
  // Steps to the next size and from the last one back to the first.
  m_tier = (m_tier + 1) % int(tiers.size());
  place(true);
}

void FloatingCallPiP::gestureStart() {
  // Pulling the tab brings the window out from the edge.
  const QPoint from = targetGeometry().topLeft();
  // The position was read before this line on purpose: with the edge cleared, targetGeometry()
  // would answer with the corner and the drag would begin there.
  m_hiddenEdge = PipEdge::none;
  m_dragging = true;
  m_pinching = false;
  m_dragOffset = from - movableArea(m_layer ? m_layer->overlay()->size() : QSize()).topLeft();
  // Pinch scales are measured from the size at the start, not from the size the pinch has reached.
  m_tierSizeAtStart = tiers[m_tier];
}

// One pointer drags by the given step; two or more choose a size by the scale since the gesture
// began.
void FloatingCallPiP::gestureUpdate(int pointers, QPointF focalDelta, qreal scale) {
  if (pointers < 2) {
    // The clamped offset is stored, so pushing past the border builds up no hidden distance that
    // would have to be dragged back first.
    m_dragOffset = positioner().clampInside(m_dragOffset + focalDelta);
    place(false);
    return;
  }
  m_pinching = true;
  const qreal wanted = m_tierSizeAtStart * scale;
  int best = 0;
  // Picks the nearest size, the earlier one on a tie. With sizes of 100 and 200 and a start at
  // 100, a scale of 1.4 wants 140 and stays at 100, while 1.6 wants 160 and goes to 200.
  for (int i = 1; i < int(tiers.size()); ++i)
    if (std::abs(tiers[i] - wanted) < std::abs(tiers[best] - wanted)) best = i;
  if (best != m_tier) {
    m_tier = best;
    place(false);
  }
}

void FloatingCallPiP::gestureEnd() {
  m_dragging = false;
  // A pinch only changes the size, so it chooses neither an edge nor a corner.
  if (m_pinching) {
    m_pinching = false;
    return;
  }
  const PipPositioner at = positioner();
  const PipEdge edge = at.edgeToHideAt(m_dragOffset);
  if (edge != PipEdge::none) {
    m_hiddenEdge = edge;
    // The height is kept so that the tab sits where the window was let go. The corner is not
    // touched, so a tap on the tab returns the window to its former one.
    m_hiddenTop = m_dragOffset.y();
  } else {
    PipSessionPosition::corner() = at.nearestCorner(m_dragOffset);
  }
  place(true);
  if (m_window) m_window->update();
}

// Computed from the current call state at each request, so nothing here needs to be kept in step
// with it.
FloatingCallPiP::Content FloatingCallPiP::content() const {
  Content c;
  c.tucked = m_hiddenEdge != PipEdge::none;
  CallManager& calls = CallManager::instance();
  const CallPhase phase = calls.phase();
  const CallMediaState& media = calls.media();
  const bool remoteVideo = phase != CallPhase::calling && phase != CallPhase::ringing && !media.remoteVideoPaused &&
                           pipHasVideo(media.remoteStream);
  const bool localVideo = !media.localVideoOff && pipHasVideo(media.localStream);
  // Stays null in a group call, where the choice of making one's own picture the main one does not
  // apply.
  Call* call = calls.groupCall() ? nullptr : calls.call();
  // With just one side sending video, that side is large. With both, one's own picture is large
  // only if chosen so and the peer shares no screen. With neither, the flag stays false.
  if (remoteVideo != localVideo)
    c.selfLarge = localVideo;
  else if (remoteVideo)
    c.selfLarge = !media.remoteScreenSharing && call && call->selfViewMain().value();
  if (!m_ready) return c;
  CallVideoRenderer* large = c.selfLarge ? m_local.get() : m_remote.get();
  CallVideoRenderer* small = c.selfLarge ? m_remote.get() : m_local.get();
  // When the large side has no video or source its image stays null, and the window draws the call
  // mark instead.
  if ((c.selfLarge ? localVideo : remoteVideo) && large->source()) {
    c.large = frameOf(large);
    c.largeMirrored = c.selfLarge;
    c.largeContained = !c.selfLarge && media.remoteScreenSharing;
  }
  if (remoteVideo && localVideo && small->source()) c.inset = frameOf(small);
  return c;
}

// ---- the window

FloatingCallWindow::FloatingCallWindow(FloatingCallPiP* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
  setObjectName(QStringLiteral("floating-call-pip"));
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::OpenHandCursor);
  // Focus comes with the Tab key and not with a click, so dragging the window does not take the
  // keyboard from another widget.
  setFocusPolicy(Qt::TabFocus);
}

HalvixAccessibleState FloatingCallWindow::accessibleState() const {
  HalvixAccessibleState state;
  state.name = AppLocalizationScope::instance().current(this).text(tx::coreReturnToCall);
  return state;
}

void FloatingCallWindow::accessibleActivate() {
  // The same path as a mouse tap, so on a tucked window the first activation brings it out.
  if (m_controller) m_controller->tap();
}

void FloatingCallWindow::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Repeats of a held key are not acted on here, or one long press could untuck the window and
  // open the call in one go.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && !event->isAutoRepeat()) {
    event->accept();
    accessibleActivate();
    return;
  }
  QWidget::keyPressEvent(event);
}

// The ring is drawn with the window's own content.
void FloatingCallWindow::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void FloatingCallWindow::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

qreal FloatingCallWindow::cornerRadius(QSize size) {
  // 16% of the shorter side within limits: 80 px gives 12.8, raised to 16; 150 gives 24; 250 gives
  // 40, lowered to 34.
  return std::clamp(0.16 * std::min(size.width(), size.height()), 16.0, 34.0);
}

void FloatingCallWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintContent(p);
  if (!hasFocus() || !m_controller) return;
  // Round the window's box (its tab when tucked), inside its shadow.
  QRectF box = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
  qreal radius = cornerRadius(box.size().toSize());
  if (m_controller->content().tucked) {
    const bool left = m_controller->hiddenEdge() == PipEdge::left;
    box = QRectF(left ? box.right() - handleSize.width() : box.left(), box.center().y() - handleSize.height() / 2.0,
                 handleSize.width(), handleSize.height());
    radius = 14;
  }
  // paintContent() leaves its rounded clip on the painter, which could cut into the ring.
  p.setClipping(false);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255, 200), 2));
  p.setBrush(Qt::NoBrush);
  // Inset by 2 with the radius reduced by the same amount, so the ring's curve stays parallel to
  // the window's corner.
  p.drawRoundedRect(box.adjusted(2, 2, -2, -2), std::max<qreal>(0, radius - 2), std::max<qreal>(0, radius - 2));
}

void FloatingCallWindow::paintContent(QPainter& p) const {
  if (!m_controller) return;
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const QRectF box = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
  const FloatingCallPiP::Content c = m_controller->content();
  if (c.tucked) {
    // Only the tab in the strip that stays on screen, its rounded side
    // towards the middle of the screen and a chevron pointing back in.
    const bool left = m_controller->hiddenEdge() == PipEdge::left;
    const QSizeF tab(handleSize);
    // A window tucked at the left has just its right end on screen, so the tab stands at the box's
    // right side, and the other way round.
    const QRectF handle(left ? box.right() - tab.width() : box.left(), box.center().y() - tab.height() / 2, tab.width(),
                        tab.height());
    const qreal r = 14;
    const QPainterPath shape =
        left ? HalvixPaint::roundedRect(handle, 0, r, r, 0) : HalvixPaint::roundedRect(handle, r, 0, 0, r);
    HalvixPaint::drawShadows(p, handle, r, HalvixShadows{{QColor(0, 0, 0, 102), QPointF(0, 4), 10}});
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(11, 20, 26, 204));
    p.drawPath(shape);
    const QRectF chevron(handle.center().x() - 11, handle.center().y() - 11, 22, 22);
    QPen pen(Qt::white, 2.4);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    // The sign turns the arrow. At the left edge dx is −3.5, so the tip lies 3.5 px right of the
    // centre and both arms end 3.5 px left of it: it points right, into the screen.
    const qreal dx = left ? -3.5 : 3.5;
    const QPointF tip(chevron.center().x() - dx, chevron.center().y());
    p.drawPolyline(QPolygonF{{tip.x() + dx * 2, tip.y() - 6}, tip, {tip.x() + dx * 2, tip.y() + 6}});
    return;
  }
  const qreal radius = cornerRadius(box.size().toSize());
  // Drawn before the clip is set, because the shadows lie outside the rounded box and would be cut
  // away.
  HalvixPaint::drawShadows(p, box, radius,
                           HalvixShadows{{QColor(0, 0, 0, 71), QPointF(0, 12), 24}, {QColor(0, 0, 0, 46), QPointF(0, 2), 6}});
  QPainterPath clip;
  clip.addRoundedRect(box, radius, radius);
  p.setClipPath(clip);
  // Stays visible as the bands around a contained screen share and as the ground for the call
  // mark.
  p.fillRect(box, QColor::fromRgb(background));
  if (!c.large.isNull()) {
    drawPipFrame(p, box, c.large, c.largeMirrored, c.largeContained);
  } else {
    QColor mark(Qt::white);
    mark.setAlphaF(0.54);
    p.drawPixmap(QRectF(box.center().x() - 15, box.center().y() - 15, 30, 30).toRect(),
                 HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/call.svg"), 30, mark, devicePixelRatioF()));
  }
  if (!c.inset.isNull()) {
    // 30% of the shorter side, held between 38 and 90: a side of 200 gives an inset 60 wide and 78
    // high, while 100 would give 30 and is raised to 38.
    const qreal s = std::clamp(0.3 * std::min(box.width(), box.height()), 38.0, 90.0);
    const QRectF inset(box.right() - 6 - s, box.top() + 6, s, 1.3 * s);
    QPainterPath insetShape;
    insetShape.addRoundedRect(inset, radius / 2, radius / 2);
    p.save();
    p.setClipPath(insetShape, Qt::IntersectClip);
    p.fillRect(inset, QColor::fromRgb(background));
    // Mirrored when the inset is one's own camera, which is the case when the large picture is the
    // peer's.
    drawPipFrame(p, inset, c.inset, !c.selfLarge, false);
    p.restore();
    // The outline comes after restore(), since the inset's own clip would hide the outer half of
    // the stroke.
    p.setPen(QPen(QColor(255, 255, 255, 61), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(insetShape);
  }
}

void FloatingCallWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_controller) return QWidget::mousePressEvent(event);
  // The shadow around the window is no part of it.
  if (!QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin).contains(event->position())) {
    // An ignored press goes on to the parent widget, so the shadow does not swallow clicks.
    event->ignore();
    return;
  }
  m_pressAt = event->position();
  // Not moved until the drag threshold is passed, so the first drag step includes those first
  // pixels and the grabbed point stays under the pointer.
  m_lastAt = event->position();
  m_moved = false;
  m_longPressed = false;
  m_longPress = Clock::instance().startTimer(FloatingCallPiP::longPressAfter, false, this, [this] {
    if (!m_controller || m_moved || !m_pressAt) return;
    m_longPressed = true;
    m_controller->longPress();
  });
  event->accept();
}

void FloatingCallWindow::mouseMoveEvent(QMouseEvent* event) {
  if (!m_pressAt || !m_controller) return QWidget::mouseMoveEvent(event);
  const QPointF at = event->position();
  if (!m_moved) {
    // Below 4 px the press can still become a tap or a long press. Once the long press has fired,
    // this press can no longer turn into a drag.
    if (QLineF(*m_pressAt, at).length() < pipDragSlop || m_longPressed) return;
    m_moved = true;
    m_longPress.cancel();
    setCursor(Qt::ClosedHandCursor);
    m_controller->gestureStart();
  }
  // The window moves under the pointer: its own coordinates move with it.
  const QPointF delta = at - m_lastAt;
  const QPoint before = pos();
  m_controller->gestureUpdate(1, delta, 1);
  // Corrects for the distance the window really moved. From 50 to 60 the step is 10: if the window
  // follows fully, the pointer is at 50 in it again; if the border stops it after 4, the pointer
  // is at 56.
  m_lastAt = at - QPointF(pos() - before);
  event->accept();
}

void FloatingCallWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_pressAt || !m_controller) return QWidget::mouseReleaseEvent(event);
  m_longPress.cancel();
  m_pressAt.reset();
  setCursor(Qt::OpenHandCursor);
  // A press ends in just one way: a drag settles the window, and a tap counts only if no long
  // press has already acted.
  if (m_moved)
    m_controller->gestureEnd();
  else if (!m_longPressed)
    m_controller->tap();
  event->accept();
}

bool FloatingCallWindow::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture && m_controller) {
    auto* g = static_cast<QNativeGestureEvent*>(event);
    switch (g->gestureType()) {
      case Qt::BeginNativeGesture:
        m_gesture = true;
        m_zoom = 1;
        m_controller->gestureStart();
        return true;
      case Qt::ZoomNativeGesture:
        // A zoom can arrive without a begin event, and gestureUpdate() needs the starting size
        // that gestureStart() records.
        if (!m_gesture) {
          m_gesture = true;
          m_zoom = 1;
          m_controller->gestureStart();
        }
        // Each event carries a relative change while the controller expects the total: two steps
        // of 0.1 multiply to 1.21.
        m_zoom *= 1 + g->value();
        m_controller->gestureUpdate(2, {}, m_zoom);
        return true;
      case Qt::EndNativeGesture:
        // An end without a gesture in progress must not settle the window on an old drag offset.
        if (m_gesture) m_controller->gestureEnd();
        m_gesture = false;
        return true;
      default:
        break;
    }
  }
  return QWidget::event(event);
}
