/*
 * Draws a group call on one widget and turns taps on it into actions. A change in the call or the
 * assistant runs onCall, which rebuilds the tile list, picks a layout kind, subscribes to the
 * renderers' frames, refreshes the controls and ends in place. place computes the rectangles that
 * painting, hit testing and the buttons over the tiles then share, so a change of size, insets,
 * scroll or direction goes through it again. New frames skip this path and ask for a repaint
 * alone. The hide timer fades the two bars through showControls.
 */
#include "features/calls/presentation/widgets/group_call_view.h"

#include "features/calls/presentation/widgets/group_call_parts.h"
#include "features/calls/presentation/widgets/group_call_sheets.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_texts.h"

#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/call_text.h"
#include "features/calls/presentation/stage/call_picture.h"
#include "features/calls/presentation/widgets/call_console_parts.h"
#include "features/calls/presentation/widgets/call_status_texts.h"
#include "features/calls/presentation/widgets/call_stream_renderer.h"
#include "features/calls/services/call_assistant.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/app.h"
#include "l10n/keys/call.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"
#include "l10n/keys/group.h"
#include "l10n/keys/msg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTransform>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using GroupCallParts::icon;
using GroupCallParts::plainLabel;
using GroupCallParts::routeIcon;
using GroupCallParts::texts;

const QColor videoGround(0x0B, 0x14, 0x1A);
// onCall looks for this id among the participants to tell the assistant whether it is in the call,
// so it has to match the id in that list exactly.
const QString aiParticipant = QStringLiteral("halvix-ai-group");

// No stream counts as no video, and so does a stream whose video tracks are all disabled.
bool hasEnabledVideo(const std::optional<CallMediaStream>& stream) {
  return stream && std::any_of(stream->videoTracks.begin(), stream->videoTracks.end(),
                               [](const CallMediaTrack& t) { return t.enabled; });
}

// The image drawn to cover or fit `box`, mirrored for the user's camera.
void drawFrame(QPainter& p, const QImage& frame, const QRectF& box, bool contain, bool mirror) {
  // A 640 × 480 frame in a 200 × 200 box becomes 200 × 150 when it must fit and about 267 × 200
  // when it must cover; the clip below then cuts some 33 from either side.
  const QSizeF size = QSizeF(frame.size()).scaled(box.size(), contain ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
  QRectF target(QPointF(), size);
  target.moveCenter(box.center());
  p.save();
  p.setClipRect(box, Qt::IntersectClip);
  if (mirror) {
    // The three steps turn x into 2 · centre − x, so the picture flips within its own box: in a
    // box from 100 to 300, a point at 110 lands at 290.
    p.translate(box.center().x(), 0);
    p.scale(-1, 1);
    p.translate(-box.center().x(), 0);
  }
  p.drawImage(target, frame);
  p.restore();
}

}  // namespace

// A 56 × 56 control of the bottom bar: a fill of its own and a white icon,
// or white with a black icon while active, else a faint white; at 55 % when
// it does nothing.
class GroupCtrlButton : public QAbstractButton, public HalvixAccessibleControl {
public:
  // The key becomes the object name, by which controlLook finds the button again.
  GroupCtrlButton(const char* key, QString iconAsset, std::optional<QColor> fill, QWidget* parent)
      : QAbstractButton(parent), m_icon(std::move(iconAsset)), m_fill(fill) {
    HalvixAccessibility::install();
    setObjectName(QLatin1String(key));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(56, 56);
  }
  void setLook(const QString& iconAsset, bool active) {
    // refreshControls sets the look after every change of the call, so an unchanged one must not
    // cost a repaint.
    if (iconAsset == m_icon && active == m_active) return;
    m_icon = iconAsset;
    m_active = active;
    update();
  }
  bool isActive() const { return m_active; }
  QString iconAsset() const { return m_icon; }
  // A control that turns something on and off: a reader hears it as a
  // toggle, pressed while `on`, which follows the call alone.
  void setOn(bool on) {
    // m_on starts without a value, which equals neither true nor false: the first call gets
    // through even with false, and from then on the button is reported as checkable.
    if (m_on == on) return;
    m_on = on;
    HalvixAccessibility::notifyStateChanged(this);
  }
  HalvixAccessibleState accessibleState() const override {
    HalvixAccessibleState s;
    s.role = QAccessible::Button;
    // The spoken name is the tool tip, so a button without a tip has no name for a reader.
    s.name = toolTip();
    s.checkable = m_on.has_value();
    s.checked = m_on.value_or(false);
    s.pressed = isDown();
    return s;
  }
  void accessibleActivate() override {
    if (isEnabled()) click();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.55);
    p.setPen(Qt::NoPen);
    // A fill of its own wins over the active look: the end button stays red with a white icon
    // whatever setLook says.
    QColor fill = m_fill.value_or(m_active ? QColor(Qt::white) : QColor(255, 255, 255, 66));
    p.setBrush(fill);
    p.drawEllipse(QRectF(0, 0, 56, 56));
    const QColor glyph = (!m_fill && m_active) ? QColor(Qt::black) : QColor(Qt::white);
    p.drawPixmap(QPointF(16, 16), HalvixGlyphs::cachedSvg(m_icon, 24, glyph, devicePixelRatioF()));
  }

private:
  QString m_icon;
  std::optional<QColor> m_fill;
  bool m_active = false;
  std::optional<bool> m_on;
};

// Binds the view to the running call and its assistant. The other constructor does the whole
// set-up first, so the first layout happens without a frame source; setting it afterwards asks for
// a repaint that brings the pictures in.
GroupCallView::GroupCallView(CallVideoRenderer* local, const CallRendererMap& cameras, const CallRendererMap& screens,
                             NameOf name, PictureOf picture, CallActions actions, QWidget* parent)
    : GroupCallView(GroupCallPort::ofCallManager(CallManager::instance()),
                    CallAssistant::current().groupAssistant(CallManager::instance()), local,
                    cameras, screens, std::move(name), std::move(picture), std::move(actions), parent) {
  // The engine's renderers hold the last frame of their stream.
  setFrameSource([](CallVideoRenderer* renderer) {
    if (auto* engine = dynamic_cast<CallStreamRenderer*>(renderer)) return engine->lastFrame();
    return renderer->currentFrame();
  });
}

// Both renderer maps are kept by address and read again at each rebuild, so they must outlive the
// view. The callbacks handed to m_controls refer to widgets that init creates later, hence the
// null tests on the bars.
GroupCallView::GroupCallView(std::unique_ptr<GroupCallPort> call, std::unique_ptr<GroupCallAssistant> assistant,
                             CallVideoRenderer* local, const CallRendererMap& cameras, const CallRendererMap& screens,
                             NameOf name, PictureOf picture, CallActions actions, QWidget* parent)
    : QWidget(parent),
      m_call(std::move(call)),
      m_assistant(std::move(assistant)),
      m_local(local),
      m_cameras(&cameras),
      m_screens(&screens),
      m_nameOf(std::move(name)),
      m_pictureOf(std::move(picture)),
      m_controls(
          hideAfter, this, [this] { return m_call->phase() == CallPhase::inCall; },
          [this](bool visible) { showControls(visible); },
          // The bars do not fade from under the keyboard.
          [this] {
            // True only while the keyboard last moved the focus in this window and the focus sits
            // on the end button or inside one of the bars; focus gained by a mouse click does not
            // count.
            QWidget* focus = QApplication::focusWidget();
            return focus && window()->testAttribute(Qt::WA_KeyboardFocusChange) && (focus == m_end || (m_topBar && m_topBar->isAncestorOf(focus)) ||
                             (m_pillScroll && m_pillScroll->isAncestorOf(focus)));
          }) {
  init(std::move(actions));
}

GroupCallView::~GroupCallView() {
  // The timer and both notifiers are cut off before the members go. QObject would drop the
  // connections itself, but only after this class's members are destroyed, and a late change would
  // then run onCall on a half-gone view.
  m_controls.cancel();
  disconnect(m_call.get(), nullptr, this, nullptr);
  disconnect(m_assistant.get(), nullptr, this, nullptr);
}

// Builds the widgets first and connects the call last, since the first onCall already writes to
// the labels, the buttons and both bars. The actions may be left empty; each is tested before it
// is called.
void GroupCallView::init(CallActions actions) {
  m_actions = std::move(actions);
  setObjectName(QStringLiteral("group-call-view"));
  // Promises Qt that the widget paints its whole area itself; paintLayout keeps that by starting
  // with a black fill.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(false);
  // A pointer that moves over the call shows the controls as a tap does and
  // keeps them while it moves: a click lands on the control it aims at.
  new CallPointerWatch(this, [this] {
    m_controls.reveal();
  });
  const AppLocalizations& t = texts(this);
  // One value drives three things: the opacity of both bars and, through update, the scrim that
  // paintEvent draws. The callback uses both effects, so the tween must not move before they are
  // created further down.
  m_fade = std::make_unique<HalvixTween>(this, 1.0, fade, QEasingCurve::InOutQuad, [this] {
    const qreal v = m_fade->value();
    m_topFade->setOpacity(v);
    m_pillFade->setOpacity(v);
    update();
  });

  // The top bar.
  m_topBar = new QWidget(this);
  m_topBar->setObjectName(QStringLiteral("group-call-top-bar"));
  auto* top = new QHBoxLayout(m_topBar);
  top->setContentsMargins(8, 0, 8, 0);
  top->setSpacing(8);
  auto* minimize = new GroupRoundButton(icon("minimize"), t.text(tx::callUiMinimize), std::nullopt, m_topBar);
  minimize->setObjectName(QStringLiteral("group-call-minimize"));
  connect(minimize, &QAbstractButton::clicked, this, [this] {
    if (m_actions.minimize) m_actions.minimize();
  });
  top->addWidget(minimize);
  m_title = new QWidget(m_topBar);
  auto* titles = new QVBoxLayout(m_title);
  titles->setContentsMargins(0, 0, 0, 0);
  titles->setSpacing(1);
  auto* title = plainLabel(texts(this).text(tx::callUiGroupCall), 16, 700, Qt::white, m_title);
  title->setObjectName(QStringLiteral("group-call-title"));
  auto* status = plainLabel(QString(), 13, 500, QColor(255, 255, 255, 190), m_title);
  // refreshControls finds the label by this name to write the status line; a change of the name
  // has to be made in both places.
  status->setObjectName(QStringLiteral("group-call-status"));
  titles->addWidget(title);
  titles->addWidget(status);
  top->addWidget(m_title, 1);
  m_participants = new GroupRoundButton(icon("groups"), t.text(tx::callUiParticipants), std::nullopt, m_topBar);
  m_participants->setObjectName(QStringLiteral("group-call-participants"));
  connect(m_participants, &QAbstractButton::clicked, this, [this] { run(m_sheets.openRoster(), "call.group.roster"); });
  top->addWidget(m_participants);
  auto* add = new GroupRoundButton(icon("person-add"), t.text(tx::msgAddPeople), std::nullopt, m_topBar);
  add->setObjectName(QStringLiteral("group-call-add-people"));
  connect(add, &QAbstractButton::clicked, this, [this] {
    if (m_actions.addPeople) m_actions.addPeople();
  });
  top->addWidget(add);
  m_topFade = new QGraphicsOpacityEffect(m_topBar);
  m_topFade->setOpacity(1);
  // The widget takes ownership of the effect, so m_topFade lives as long as the bar does. The same
  // holds for the pill's effect.
  m_topBar->setGraphicsEffect(m_topFade);

  // The controls pill, in as many rows as the window's width needs.
  m_pillScroll = new QScrollArea(this);
  m_pillScroll->setObjectName(QStringLiteral("group-call-controls"));
  m_pillScroll->setFrameShape(QFrame::NoFrame);
  m_pillScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_pillScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_pillScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  auto* pill = new QWidget;
  pill->setObjectName(QStringLiteral("group-call-pill"));
  pill->setAttribute(Qt::WA_StyledBackground);
  // The selector names the pill alone, so the buttons in it do not take on the background. A
  // single row is 56 high plus two margins of 8, or 72, and the radius of 36 gives it fully round
  // ends.
  pill->setStyleSheet(QStringLiteral("#group-call-pill { background: rgba(0,0,0,115); border-radius: 36px; }"));
  auto* grid = new QGridLayout(pill);
  grid->setContentsMargins(8, 8, 8, 8);
  grid->setSpacing(18);
  m_reactions = new GroupCtrlButton("group-call-reactions", icon("smile"), std::nullopt, pill);
  m_camera = new GroupCtrlButton("group-call-camera", icon("camera"), std::nullopt, pill);
  m_camerasButton = new GroupCtrlButton("group-call-cameras", icon("split-screen"), std::nullopt, pill);
  m_share = new GroupCtrlButton("group-call-share", icon("screen-share"), std::nullopt, pill);
  m_audio = new GroupCtrlButton("group-call-audio", icon("phone-in-talk"), std::nullopt, pill);
  m_mic = new GroupCtrlButton("group-call-mic", icon("mic"), std::nullopt, pill);
  m_ai = new GroupCtrlButton("ai-group-assistant", icon("robot"), std::nullopt, pill);
  // Each control says what it is to a reader and in its tip.
  const AppLocalizations& named = texts(this);
  for (const auto& [control, name] :
       {std::pair{m_reactions, named.text(tx::groupCallSendReaction)}, std::pair{m_camera, named.text(tx::callPermCamera)},
        std::pair{m_camerasButton, named.text(tx::callUiYourCameras)}, std::pair{m_share, named.text(tx::callUiShareScreen)},
        std::pair{m_audio, named.text(tx::callAudioOutput)}, std::pair{m_mic, named.text(tx::callPermMicrophone)},
        std::pair{m_ai, named.text(tx::aiCallsTranscriptAssistant)}}) {
    control->setToolTip(name);
    control->setAccessibleName(name);
  }
  for (QWidget* b : {static_cast<QWidget*>(m_reactions), static_cast<QWidget*>(m_camera),
                     static_cast<QWidget*>(m_camerasButton), static_cast<QWidget*>(m_share), static_cast<QWidget*>(m_audio),
                     static_cast<QWidget*>(m_mic), static_cast<QWidget*>(m_ai)})
    m_pillButtons.append(b);
  // The scroll area takes ownership of the pill, which was made without a parent.
  m_pillScroll->setWidget(pill);
  m_pillScroll->viewport()->setAutoFillBackground(false);
  // QScrollArea::setWidget switches the automatic background on for its widget, so this has to
  // come after it; earlier, it would be undone and a solid box would show behind the round pill.
  pill->setAutoFillBackground(false);
  m_pillFade = new QGraphicsOpacityEffect(m_pillScroll);
  m_pillFade->setOpacity(1);
  m_pillScroll->setGraphicsEffect(m_pillFade);
  connect(m_reactions, &QAbstractButton::clicked, this,
          [this] { run(m_sheets.openStickerPicker(std::nullopt), "call.group.reaction"); });
  connect(m_camera, &QAbstractButton::clicked, this, [this] {
    // The button's look is not touched here: refreshControls reads it from the call, so the button
    // shows what the call reports and not what was clicked. The microphone button works the same
    // way.
    m_call->toggleCamera();
    m_controls.schedule();
  });
  connect(m_camerasButton, &QAbstractButton::clicked, this, [this] {
    // Without a camera picker set, a click does nothing and leaves the hide timer as it is.
    if (!m_pickers.cameras) return;
    m_controls.cancel();
    // The lambda captures nothing on purpose: its coroutine outlives the lambda object, and
    // captures would die with it, while parameters are kept in the coroutine's own frame.
    run([](GroupCallView* self, std::function<QCoro::Task<>(QWidget*)> open) -> QCoro::Task<> {
          // The view can be destroyed while the picker is open, so after the wait it is reached
          // only through the guard. The timer was cancelled above and starts again here.
          const QPointer<GroupCallView> guard(self);
          co_await open(self);
          if (guard) guard->m_controls.schedule();
        }(this, m_pickers.cameras),
        "call.group.cameras");
  });
  connect(m_share, &QAbstractButton::clicked, this, [this] { run(m_sheets.onScreenShareTap(), "call.group.share"); });
  connect(m_audio, &QAbstractButton::clicked, this, [this] { run(m_sheets.openAudioSheet(), "call.group.audio"); });
  connect(m_mic, &QAbstractButton::clicked, this, [this] {
    m_call->toggleMute();
    m_controls.schedule();
  });
  connect(m_ai, &QAbstractButton::clicked, this, [this] { run(m_sheets.onAssistantTap(), "call.group.assistant"); });

  // The end button is a child of the view and not of the pill, so neither the fade nor the mouse
  // setting in showControls reaches it: it stays visible and clickable while the bars are hidden.
  m_end = new GroupCtrlButton("group-call-end", icon("call-end"), removeRed, this);
  m_end->setToolTip(texts(this).text(tx::appLockCallEnd));
  m_end->setAccessibleName(m_end->toolTip());
  connect(m_end, &QAbstractButton::clicked, this, [this] {
    if (m_actions.endCall) m_actions.endCall();
  });
  // Messages show above the call's controls, never over them or the end button.
  HalvixSnackbar::keepClearOf(m_pillScroll);
  HalvixSnackbar::keepClearOf(m_end);

  connect(m_call.get(), &ChangeNotifier::changed, this, &GroupCallView::onCall);
  connect(m_assistant.get(), &ChangeNotifier::changed, this, &GroupCallView::onCall);
  // Fills the view from the present state, as no change may arrive for a while; the hide timer
  // starts only after that.
  onCall();
  m_controls.schedule();
}

// The source may be empty; frameOf then yields null images, and the tiles fall back to their
// avatars.
void GroupCallView::setFrameSource(FrameOf frames) {
  m_frames = std::move(frames);
  update();
}

void GroupCallView::setSafeInsets(const QMarginsF& insets) {
  m_insets = insets;
  place();
}

// Starts a sheet's coroutine without waiting for it. QLatin1String keeps the pointer and not the
// characters, so the site should be a string literal.
void GroupCallView::run(QCoro::Task<> task, const char* site) { fireAndForget(std::move(task), QLatin1String(site)); }

// Presence is passed on before the rebuild, because refreshControls reads present() to choose the
// assistant button's icon and state.
void GroupCallView::onCall() {
  const QStringList ids = m_call->participantIds();
  m_assistant->syncPresence(ids.contains(aiParticipant));
  rebuild();
}

// The order is the user, then the participants, then the people still being invited. The user's
// tile comes first and alone has no id; sharerIndex, place and the remove buttons rely on that.
QList<GroupTileSpec> GroupCallView::tiles() const {
  QList<GroupTileSpec> out;
  GroupTileSpec self;
  self.name = texts(this).text(tx::msgSenderYou);
  self.renderer = m_local;
  self.cameraOff = m_call->cameraOff();
  self.hasVideo = hasEnabledVideo(m_call->localStream()) && !self.cameraOff;
  self.isLocal = true;
  self.muted = m_call->micMuted();
  // Labels are passed on only from two cameras up, so a list in trackLabels means there is
  // something to choose from.
  if (const QStringList labels = m_call->localCameraLabels(); labels.size() >= 2) self.trackLabels = labels;
  out.append(self);
  const QStringList participants = m_call->participantIds();
  for (const QString& id : participants) {
    GroupTileSpec tile;
    tile.id = id;
    tile.name = m_nameOf ? m_nameOf(id) : id;
    const auto it = m_cameras->find(id);
    // Someone without a renderer yet still gets a tile, with a null one; the painting and the
    // frame watches both check for it.
    tile.renderer = it == m_cameras->end() ? nullptr : it->second.get();
    tile.hasVideo = hasEnabledVideo(m_call->remoteStreamFor(id));
    tile.connecting = !m_call->peerConnected(id);
    tile.muted = m_call->peerAudioMuted(id);
    tile.cameraOff = m_call->peerVideoOff(id);
    tile.avatarUrl = m_pictureOf ? m_pictureOf(id) : std::nullopt;
    if (const QStringList labels = m_call->remoteCameraLabels(id); labels.size() >= 2) tile.trackLabels = labels;
    out.append(tile);
  }
  for (const QString& id : m_call->pendingInviteeIds()) {
    // An invited person who already takes part is skipped, so nobody gets two tiles: with a and b
    // in the call and b and c invited, the list is the user, a, b, c.
    if (participants.contains(id)) continue;
    GroupTileSpec tile;
    tile.id = id;
    tile.name = m_nameOf ? m_nameOf(id) : id;
    tile.connecting = true;
    tile.avatarUrl = m_pictureOf ? m_pictureOf(id) : std::nullopt;
    out.append(tile);
  }
  return out;
}

// The index holds until the next rebuild replaces m_tiles, so code that waits or rebuilds keeps
// the key or a copy of the tile instead.
std::optional<int> GroupCallView::tileIndex(const QString& key) const {
  for (int i = 0; i < m_tiles.size(); ++i)
    if (m_tiles[i].key() == key) return i;
  return std::nullopt;
}

// Gives the first remote person who shares a screen. With none, it gives 0, the user's own tile,
// so a remote share is shown in preference to the user's.
int GroupCallView::sharerIndex() const {
  for (int i = 0; i < m_tiles.size(); ++i)
    if (m_tiles[i].id && m_call->peerSharingScreen(*m_tiles[i].id) && !m_call->pendingInviteeIds().contains(*m_tiles[i].id))
      return i;
  return 0;
}

// Brings everything shown in line with the call. The tiles come first because the spotlight
// lookup, the layout kind and the badge are read from them; place comes last as it needs the kind
// and the final set of visible buttons.
void GroupCallView::rebuild() {
  m_tiles = tiles();
  bool anyoneSharing = m_call->screenSharing();
  for (const QString& id : m_call->participantIds()) anyoneSharing = anyoneSharing || m_call->peerSharingScreen(id);
  const bool found = m_spotlight && tileIndex(*m_spotlight).has_value();
  // Nothing is placed yet: this settles only the kind, from whether someone shares, whether the
  // spotlit tile still exists and how many tiles there are.
  m_kind = GroupCallLayout::choose({anyoneSharing, found, int(m_tiles.size())});
  if (m_spotlight && !found) {
    // The spotlit person left: the grid or duo shows now, and the key goes
    // after this frame, so their return does not bring the spotlight back.
    const QString stale = *m_spotlight;
    QMetaObject::invokeMethod(
        this,
        [this, stale] {
          // Both tests are repeated because time has passed: another tile may have the spotlight
          // by now, or the person may be back in the list, and then the key must stay.
          if (m_spotlight == stale && !tileIndex(stale)) m_spotlight.reset();
        },
        Qt::QueuedConnection);
  }
  for (const GroupTileSpec& tile : m_tiles) {
    if (!tile.avatarUrl) continue;
    const QString url = tile.avatarUrl->trimmed();
    if (!CallPicture::httpsUrl(url) || m_avatars.contains(url)) continue;
    // The empty image marks the address as asked for, so the rebuilds that follow while it loads
    // do not ask again. Until a picture replaces it, paintTile draws the initial.
    m_avatars.insert(url, QImage());
    CallPicture::load(url, this, [this, url](const QImage& image) {
      m_avatars.insert(url, image);
      update();
    });
  }
  // A new frame of a camera repaints the tiles it shows in; one of a shared
  // screen, the view.
  for (const QMetaObject::Connection& c : std::as_const(m_frameWatches)) disconnect(c);
  m_frameWatches.clear();
  const auto follow = [this](CallVideoRenderer* renderer, bool screen) {
    if (!renderer) return;
    // The renderer's address is captured for comparison only; repaintFrameOf never reads through
    // it.
    const auto repaint = [this, renderer, screen] { repaintFrameOf(renderer, screen); };
    if (auto* engine = dynamic_cast<CallStreamRenderer*>(renderer))
      m_frameWatches.append(connect(engine, &CallStreamRenderer::frame, this, repaint));
    else
      m_frameWatches.append(connect(&renderer->frameChanges(), &ChangeNotifier::changed, this, repaint));
  };
  // A renderer is followed once even when several tiles or both maps hold it, since one notice
  // already repaints every tile it shows in.
  QSet<CallVideoRenderer*> followed;
  for (const GroupTileSpec& tile : m_tiles)
    if (tile.renderer && !followed.contains(tile.renderer)) {
      followed.insert(tile.renderer);
      follow(tile.renderer, false);
    }
  for (const auto& [id, renderer] : *m_screens)
    if (renderer && !followed.contains(renderer.get())) {
      followed.insert(renderer.get());
      follow(renderer.get(), true);
    }
  refreshControls();
  place();
}

// In the call this is the number of people; before that, the call's own status, or the connecting
// text while that status is blank.
QString GroupCallView::statusLine() const {
  const AppLocalizations& t = texts(this);
  if (m_call->phase() == CallPhase::inCall) return t.text(tx::callUiInCallCount, QString::number(m_call->participantCount()));
  const QString status = m_call->status().trimmed();
  return status.isEmpty() ? t.text(tx::appLockCallConnecting) : CallStatusTexts::shown(t, status);
}

void GroupCallView::refreshControls() {
  if (auto* status = findChild<QLabel*>(QStringLiteral("group-call-status"))) status->setText(statusLine());
  // The badge counts tiles, so it includes the user and the people still being invited.
  m_participants->setCount(int(m_tiles.size()));
  const bool cameraOff = m_call->cameraOff();
  const bool sharing = m_call->screenSharing();
  m_camera->setLook(cameraOff ? icon("camera-off") : icon("camera"), !cameraOff);
  m_camera->setOn(!cameraOff);
  // The button for several cameras makes sense only while the camera is on and no screen is
  // shared; otherwise it leaves the pill.
  m_camerasButton->setVisible(!cameraOff && !sharing);
  m_camerasButton->setLook(icon("split-screen"), m_call->localCameraLabels().size() >= 2);
  m_share->setVisible(m_call->canShareScreen());
  m_share->setLook(sharing ? icon("screen-share-stop") : icon("screen-share"), sharing);
  m_share->setOn(sharing);
  const GroupCallPort::Audio audio = m_call->audio();
  // The white look marks two different cases, a muted output and the loudspeaker; the icon tells
  // them apart.
  m_audio->setLook(audio.outputMuted ? icon("speaker-off") : routeIcon(audio.current),
                   audio.outputMuted || audio.current == AudioRoute::speaker);
  const bool micMuted = m_call->micMuted();
  // Look and state run opposite ways here: the button turns white while muted, yet a reader hears
  // it as pressed while the microphone is on.
  m_mic->setLook(micMuted ? icon("mic-off") : icon("mic"), micMuted);
  m_mic->setOn(!micMuted);
  const bool present = m_assistant->present();
  m_ai->setLook(present ? icon("person-remove") : icon("robot"), present);
  m_ai->setOn(present);
  // While the assistant is busy its button takes no clicks, so a second request cannot start on
  // top of the first from here.
  m_ai->setEnabled(!m_assistant->busy());
  // Comes after the visibility changes above, which alter what the rows have to hold.
  arrangePill();
}

// The pill's buttons in as many rows as the window's width needs.
void GroupCallView::arrangePill() {
  QWidget* pill = m_pillScroll->widget();
  auto* grid = pill ? qobject_cast<QGridLayout*>(pill->layout()) : nullptr;
  if (!grid) return;
  // Leaves 8 on either side of the window: at a width of 360 the rows get 344. The lower limit of
  // 0 covers a window that has no size yet.
  CallUi::wrapInRows(grid, m_pillButtons, std::max(0, width() - 16));
  // The scroll area does not resize its widget, so the pill must take its new size itself.
  pill->adjustSize();
}

int GroupCallView::participantsBadge() const { return m_participants->count(); }

// An unknown name yields a default look and not an error.
GroupCallView::ControlLook GroupCallView::controlLook(const QString& objectName) const {
  auto* b = findChild<GroupCtrlButton*>(objectName);
  return b ? ControlLook{b->iconAsset(), b->isActive()} : ControlLook{};
}

void GroupCallView::resizeEvent(QResizeEvent*) { place(); }

void GroupCallView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The stored rectangles are already mirrored for one direction, so a change of direction needs
  // them computed anew.
  if (event->type() == QEvent::LayoutDirectionChange) place();
}

void GroupCallView::repaintFrameOf(CallVideoRenderer* renderer, bool screen) {
  // On the stage the sharer's picture is drawn from m_stage and the card, which have no entry in
  // m_rects, so the whole view is repainted.
  if (screen || m_kind == GroupCallLayout::Kind::stage) {
    update();
    return;
  }
  QRect dirty;
  for (const GroupTileSpec& tile : m_tiles) {
    if (tile.renderer != renderer) continue;
    const auto it = m_rects.constFind(tile.key());
    // One pixel more on each side takes in the smoothed edges of the tile. A renderer that no
    // placed tile shows leaves the area empty, and nothing is repainted.
    if (it != m_rects.constEnd()) dirty |= it->toAlignedRect().adjusted(-1, -1, 1, 1);
  }
  if (!dirty.isEmpty()) update(dirty);
}

// Each camera's frames are scaled by the engine to its tile's size.
void GroupCallView::showTileBoxes() {
  const qreal dpr = devicePixelRatioF();
  for (const GroupTileSpec& tile : m_tiles) {
    if (!tile.renderer || !tile.hasVideo) continue;
    const auto it = m_rects.constFind(tile.key());
    if (it == m_rects.constEnd()) continue;
    const bool contain = m_kind == GroupCallLayout::Kind::spotlight && m_spotlight && tile.key() == *m_spotlight;
    // Sizes go over in device pixels: a tile of 180.5 × 120 at a ratio of 2 asks for 361 × 240.
    // The last argument is true where the frame covers its tile, false for the spotlit one, which
    // is shown whole.
    tile.renderer->showIn(QSize(int(std::lround(it->width() * dpr)), int(std::lround(it->height() * dpr))), !contain);
  }
}

// Turns the layout kind and the window's size into rectangles. They are computed left to right,
// mirrored if needed, and only then used for the engine's sizes and the tile buttons; these would
// land on the wrong side if they came before the mirroring.
void GroupCallView::place() {
  using namespace GroupCallLayout;
  const QSizeF screen = size();
  // The controls stand above the end button: the tiles (but the duo's
  // full picture) end above them, so no name or button lies under them.
  arrangePill();
  QWidget* pill = m_pillScroll->widget();
  const QSize pillSize = pill ? pill->sizeHint() : QSize();
  // The end button is 56 high and ends 22 above the bottom inset; the pill ends 20 above it. In a
  // window 800 high without an inset and with a pill of 72, the button starts at 722 and the pill
  // at 630.
  const int endTop = int(height() - m_insets.bottom() - 22 - 56);
  const int barsTop = endTop - 20 - pillSize.height();
  QMarginsF tileInsets = m_insets;
  // A pill of more rows starts higher and so raises the tiles' bottom inset; the maximum keeps it
  // from dropping below the window's own.
  tileInsets.setBottom(std::max(m_insets.bottom(), screen.height() - bottomBand - (barsTop - gap)));
  // Each kind fills only some of these, so leftovers of the previous kind would still be painted
  // and take taps.
  m_rects.clear();
  m_strip.clear();
  m_stripTiles.clear();
  m_stage = {};
  switch (m_kind) {
    case Kind::grid: {
      const Grid g = grid(int(m_tiles.size()), screen, tileInsets);
      m_gridArea = gridArea(screen, tileInsets);
      m_contentHeight = g.contentHeight;
      // The limit is applied again at each layout because the content can shrink: with an area of
      // 600 and a scroll of 250, content going from 900 to 700 brings the scroll down to 100.
      m_scroll = std::clamp<qreal>(m_scroll, 0, std::max<qreal>(0, m_contentHeight - m_gridArea.height()));
      for (int i = 0; i < g.tiles.size() && i < m_tiles.size(); ++i)
        m_rects.insert(m_tiles[i].key(), g.tiles[i].translated(0, -m_scroll));
      break;
    }
    case Kind::duo: {
      const Duo d = duo(screen, m_insets);
      // The two tiles are told apart by whether they have an id, not by their place in the list.
      int other = int(m_tiles.size()) - 1;
      for (int i = 0; i < m_tiles.size(); ++i)
        if (m_tiles[i].id) {
          other = i;
          break;
        }
      int self = 0;
      for (int i = 0; i < m_tiles.size(); ++i)
        if (!m_tiles[i].id) {
          self = i;
          break;
        }
      m_rects.insert(m_tiles[other].key(), d.other);
      m_rects.insert(m_tiles[self].key(), d.self);
      break;
    }
    case Kind::spotlight:
    case Kind::stage: {
      // The spotlight key is read without a test, so the spotlight kind may be chosen only while
      // the key is set; rebuild passes that on as found.
      const int main = m_kind == Kind::stage ? sharerIndex() : tileIndex(*m_spotlight).value_or(0);
      for (int i = 0; i < m_tiles.size(); ++i)
        if (i != main) m_stripTiles.append(i);
      // The strip takes everyone but the main tile. It needs one rectangle per entry of
      // m_stripTiles, as the loop below pairs the two lists by index.
      const Spotlight s = spotlight(screen, tileInsets, int(m_stripTiles.size()));
      m_strip = s.stripTiles;
      if (m_kind == Kind::stage) {
        m_stage = s.main;
        // Placed at the first layout that has room for a stage.
        if (!m_cardPos && !m_stage.isEmpty()) m_cardPos = initialShareCard(m_stage.size());
        // The card's position counts from the stage's corner and is limited again here, so a
        // window that became smaller cannot leave the card outside the stage.
        if (m_cardPos) m_cardPos = clampShareCard(*m_cardPos, m_stage.size());
      } else {
        m_rects.insert(m_tiles[main].key(), s.main);
      }
      for (int j = 0; j < m_stripTiles.size(); ++j) m_rects.insert(m_tiles[m_stripTiles[j]].key(), m_strip[j]);
      break;
    }
  }
  // Right to left, the tiles read from the right: the user's own first.
  if (isRightToLeft()) {
    const auto mirrored = [w = screen.width()](const QRectF& r) {
      // With a width of 400, a tile from 10 to 110 moves to 290 to 390. A null rectangle stands
      // for nothing and is left alone.
      return r.isNull() ? r : QRectF(w - r.right(), r.top(), r.width(), r.height());
    };
    for (QRectF& r : m_rects) r = mirrored(r);
    for (QRectF& r : m_strip) r = mirrored(r);
    m_stage = mirrored(m_stage);
    if (m_kind == Kind::grid) m_gridArea = mirrored(m_gridArea);
  }

  // The bars.
  m_topBar->setVisible(m_kind != Kind::spotlight);
  m_topBar->setGeometry(0, int(m_insets.top()) + 6, width(), 48);
  showTileBoxes();
  m_end->move((width() - 56) / 2, endTop);
  const int pillWidth = std::min(pillSize.width(), std::max(0, width() - 16));
  m_pillScroll->setGeometry((width() - pillWidth) / 2, endTop - 20 - pillSize.height(), pillWidth, pillSize.height());
  m_end->raise();
  placeTileButtons();
  update();
}

// Replaces the buttons that lie over the tiles. place calls it each time, so they follow
// scrolling, resizing and changes in who may be removed.
void GroupCallView::placeTileButtons() {
  // Not deleted at once: one of them may be the button being clicked.
  for (const QPointer<QWidget>& b : m_tileButtons)
    if (b) {
      b->hide();
      // The old button exists until the event loop deletes it; without its name, a search by name
      // finds the new one.
      b->setObjectName(QString());
      b->deleteLater();
    }
  m_tileButtons.clear();
  const AppLocalizations& t = texts(this);
  using GroupCallLayout::Kind;
  const auto removeButton = [&](const GroupTileSpec& tile, const QPointF& at) {
    auto* b = new GroupRoundButton(icon("call-end"), t.text(tx::groupCallRemoveFromCall), removeRed, this);
    b->setObjectName(QStringLiteral("group-call-remove-%1").arg(*tile.id));
    b->move(at.toPoint());
    b->show();
    // Id and name are copied for the click, since a rebuild replaces m_tiles and a reference into
    // it would no longer be valid.
    const QString id = *tile.id;
    const QString name = tile.name;
    connect(b, &QAbstractButton::clicked, this, [this, id, name] { run(m_sheets.confirmRemove(id, name), "call.group.remove"); });
    m_tileButtons.append(b);
  };
  if (m_kind == Kind::grid || m_kind == Kind::duo) {
    for (const GroupTileSpec& tile : m_tiles) {
      // The user's own tile has no id and so gets no remove button.
      if (!tile.id || !m_call->canRemoveParticipant(*tile.id)) continue;
      const QRectF box = m_rects.value(tile.key());
      if (m_kind == Kind::duo && box.width() < 200) continue;  // the user's inset
      // The buttons are widgets and are not clipped to the grid area as the painted tiles are, so
      // a tile scrolled fully out of it must get none.
      if (m_kind == Kind::grid && !m_gridArea.intersects(box)) continue;
      // The button is 44 wide and keeps 8 from the corner: in a tile that ends at 300 × 200 it
      // covers 248 to 292 across and 148 to 192 down. Right to left, it moves to the tile's left
      // side.
      removeButton(tile, sided(QRectF(box.bottomRight() - QPointF(44 + 8, 44 + 8), QSizeF(44, 44)), box).topLeft());
    }
  }
  if (m_kind == Kind::spotlight && m_spotlight) {
    const std::optional<int> index = tileIndex(*m_spotlight);
    if (!index) return;
    const GroupTileSpec& tile = m_tiles[*index];
    const QRectF box = m_rects.value(tile.key());
    auto* back = new GroupRoundButton(icon("arrow-back"), t.text(tx::groupCallBackToGrid), std::nullopt, this);
    back->setObjectName(QStringLiteral("group-call-back-to-grid"));
    back->move(sided(QRectF(box.topLeft() + QPointF(8, 8), QSizeF(44, 44)), box).topLeft().toPoint());
    back->show();
    connect(back, &QAbstractButton::clicked, this, [this] { exitSpotlight(); });
    m_tileButtons.append(back);
    if (tile.id) {
      const bool removable = m_call->canRemoveParticipant(*tile.id);
      const qreal right = box.right() - 8 - 44;
      auto* react = new GroupRoundButton(icon("smile"), t.text(tx::groupCallSendReaction), std::nullopt, this);
      react->setObjectName(QStringLiteral("group-call-spotlight-reaction"));
      // The reaction button takes the corner, or makes room for the remove button: in a box that
      // ends at 400, remove starts at 348 and the reaction at 296.
      react->move(sided(QRectF(removable ? right - 44 - 8 : right, box.top() + 8, 44, 44), box).topLeft().toPoint());
      react->show();
      const QString id = *tile.id;
      connect(react, &QAbstractButton::clicked, this, [this, id] { run(m_sheets.openStickerPicker(id), "call.group.reaction"); });
      m_tileButtons.append(react);
      if (removable) removeButton(tile, sided(QRectF(right, box.top() + 8, 44, 44), box).topLeft());
    }
  }
  // New buttons are stacked on top when they are created, so the bars are raised after them;
  // otherwise a tile's button could take a click meant for a control.
  m_topBar->raise();
  m_pillScroll->raise();
  m_end->raise();
}

// The hidden bars are transparent but still there, so clicks must pass through them to the view: a
// tap then shows the controls again instead of pressing a button that cannot be seen. The layout
// does not change.
void GroupCallView::showControls(bool visible) {
  m_topBar->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
  m_pillScroll->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
  m_pillScroll->widget()->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
  for (QAbstractButton* b : m_pillScroll->widget()->findChildren<QAbstractButton*>())
    b->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
  for (QAbstractButton* b : m_topBar->findChildren<QAbstractButton*>())
    b->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
  if (HalvixMotion::reduced())
    m_fade->jumpTo(visible ? 1 : 0);
  else
    m_fade->animateTo(visible ? 1 : 0);
}

// The key is set before the rebuild, which chooses the layout from it.
void GroupCallView::enterSpotlight(const QString& key) {
  m_spotlight = key;
  m_controls.setVisible(true);
  m_controls.schedule();
  rebuild();
}

void GroupCallView::exitSpotlight() {
  // The key goes before the rebuild, so rebuild sees no spotlight at all and has no stale key to
  // clear later.
  m_spotlight.reset();
  m_controls.setVisible(true);
  m_controls.schedule();
  rebuild();
}

void GroupCallView::swapStage() {
  // Stage and card keep their rectangles and only trade contents, so a repaint is enough.
  m_stageShowsScreen = !m_stageShowsScreen;
  update();
}

// Takes the step since the last call, not the distance from the press. Before a first stage layout
// the card has no position, and nothing happens.
void GroupCallView::dragShareCard(const QPointF& delta) {
  if (!m_cardPos) return;
  m_cardPos = GroupCallLayout::clampShareCard(*m_cardPos + delta, m_stage.size());
  update();
}

CallVideoRenderer* GroupCallView::screenRendererOf(const QString& id) const {
  const auto it = m_screens->find(id);
  return it == m_screens->end() ? nullptr : it->second.get();
}

// The line shown in place of a missing screen picture: the user's own share has one, a remote
// share only until its renderer exists. In other layouts, or with the camera on the stage, it is
// empty.
QString GroupCallView::stageCaption() const {
  if (m_kind != GroupCallLayout::Kind::stage || !m_stageShowsScreen) return {};
  const int sharer = sharerIndex();
  if (!m_tiles.value(sharer).id) return texts(this).text(tx::callSharingScreen);
  return screenRendererOf(*m_tiles[sharer].id) ? QString() : texts(this).text(tx::callUiLoadingScreen);
}

QString GroupCallView::sharerPill() const {
  if (m_kind != GroupCallLayout::Kind::stage) return {};
  const GroupTileSpec sharer = m_tiles.value(sharerIndex());
  if (!sharer.id) return texts(this).text(tx::callSharingScreen);
  return texts(this).text(tx::callUiNameSharingScreen, sharer.name);
}

QImage GroupCallView::frameOf(CallVideoRenderer* renderer) const {
  return renderer && m_frames ? m_frames(renderer) : QImage();
}

// --- painting

void GroupCallView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  // Limits paintLayout to the tiles the repaint touches. It is cleared afterwards, as a null
  // rectangle means there is no limit.
  m_dirty = event->rect();
  paintLayout(p);
  m_dirty = QRect();
  // The scrim keeps the bars legible over video; it fades with them.
  const qreal fadeValue = m_fade->value();
  if (fadeValue > 0) {
    QLinearGradient scrim(0, 0, 0, height());
    // Dark at both ends and clear in between: at a height of 1000 the darkness fades out by 180
    // and sets in again at 720.
    scrim.setColorAt(0, QColor(0, 0, 0, 150));
    scrim.setColorAt(0.18, QColor(0, 0, 0, 0));
    scrim.setColorAt(0.72, QColor(0, 0, 0, 0));
    scrim.setColorAt(1, QColor(0, 0, 0, 170));
    p.setOpacity(fadeValue);
    p.fillRect(rect(), scrim);
  }
}

void GroupCallView::paintLayout(QPainter& p) {
  p.fillRect(rect(), Qt::black);
  p.setRenderHint(QPainter::Antialiasing);
  using GroupCallLayout::Kind;
  if (m_kind == Kind::stage) paintStage(p);
  for (int i = 0; i < m_tiles.size(); ++i) {
    const GroupTileSpec& tile = m_tiles[i];
    const auto it = m_rects.constFind(tile.key());
    if (it == m_rects.constEnd()) continue;
    // A frame's repaint covers its own tiles; the others stay as they are.
    if (!m_dirty.isNull() && !it->intersects(QRectF(m_dirty))) continue;
    p.save();
    // Scrolled tiles reach past the grid area and are cut off at its edge, as their taps are in
    // tileKeyAt.
    if (m_kind == Kind::grid) p.setClipRect(m_gridArea);
    const bool contain = m_kind == Kind::spotlight && m_spotlight && tile.key() == *m_spotlight;
    paintTile(p, tile, *it, contain);
    p.restore();
  }
}

void GroupCallView::paintTile(QPainter& p, const GroupTileSpec& tile, const QRectF& box, bool contain) const {
  const AppLocalizations& t = texts(this);
  QPainterPath clip;
  // The duo's picture that fills the window gets square corners; the tolerance of 1 allows for
  // fractions in the width.
  const bool full = m_kind == GroupCallLayout::Kind::duo && box.width() >= width() - 1;
  clip.addRoundedRect(box, full ? 0 : 12, full ? 0 : 12);
  p.save();
  p.setClipPath(clip, Qt::IntersectClip);
  p.fillRect(box, videoGround);
  // A renderer can still hold its last frame after the camera went off, so the frame is asked for
  // only while there is video.
  const QImage frame = tile.hasVideo ? frameOf(tile.renderer) : QImage();
  if (!frame.isNull()) {
    drawFrame(p, frame, box, contain, tile.isLocal);
  } else {
    // The avatar: the https picture, else the initial.
    const QRectF circle(box.center() - QPointF(34, 34), QSizeF(68, 68));
    QPainterPath round;
    round.addEllipse(circle);
    // Trimmed as in rebuild, which stores the pictures under the trimmed address; otherwise the
    // lookup would miss.
    const QString url = tile.avatarUrl.value_or(QString()).trimmed();
    const QImage picture = CallPicture::httpsUrl(url) ? m_avatars.value(url) : QImage();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2A, 0x39, 0x42));
    p.drawEllipse(circle);
    if (!picture.isNull()) {
      p.save();
      p.setClipPath(round, Qt::IntersectClip);
      drawFrame(p, picture, circle, false, false);
      p.restore();
    } else {
      const QString initial = CallPicture::monogram(tile.name);
      p.setPen(Qt::white);
      p.setFont(CallText::font(initial, 700, 28));
      p.drawText(circle, Qt::AlignCenter, initial);
    }
  }
  if (tile.trackLabels.size() >= 2) {
    // The person's cameras, named along the top.
    const QString caption = tile.trackLabels.join(QStringLiteral(" · "));
    const QFont f = CallText::font(caption, 600, 11);
    const QFontMetricsF fm(f);
    const QRectF chip =
        sided(QRectF(box.left() + 8, box.top() + 8, std::min(box.width() - 16, fm.horizontalAdvance(caption) + 16), 22), box);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawRoundedRect(chip, 11, 11);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(chip.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(caption, Qt::ElideRight, chip.width() - 16));
  }
  // The name pill, bottom left (right, right to left).
  {
    const QFont f = CallText::font(tile.name, 600, 12);
    const QFontMetricsF fm(f);
    qreal icons = (tile.cameraOff ? 18 : 0) + (tile.muted ? 18 : 0);
    // Each icon takes 14 and a gap of 4. A tile 200 wide with both icons leaves 200 − 32 − 36 =
    // 132 for the name; the 32 are the outer margins and the pill's padding.
    const qreal room = std::max<qreal>(0, box.width() - 16 - 16 - icons);
    const QString shown = fm.elidedText(tile.name, Qt::ElideRight, room);
    // Measured from the shortened name, so the pill is no wider than what it shows.
    const QRectF pill = sided(QRectF(box.left() + 8, box.bottom() - 8 - 24, icons + fm.horizontalAdvance(shown) + 16, 24), box);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawRoundedRect(pill, 12, 12);
    qreal x = pill.left() + 8;
    const qreal dpr = devicePixelRatioF();
    if (tile.cameraOff) {
      // x runs from the left in both directions of reading; sided turns each piece over within the
      // pill, which puts the icons on the right when the text reads from there.
      p.drawPixmap(sided(QRectF(x, pill.top() + 5, 14, 14), pill).topLeft(),
                   HalvixGlyphs::cachedSvg(icon("camera-off"), 14, Qt::white, dpr));
      x += 18;
    }
    if (tile.muted) {
      p.drawPixmap(sided(QRectF(x, pill.top() + 5, 14, 14), pill).topLeft(),
                   HalvixGlyphs::cachedSvg(icon("mic-off"), 14, Qt::white, dpr));
      x += 18;
    }
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(sided(QRectF(x, pill.top(), pill.right() - x - 8, pill.height()), pill),
               Qt::AlignVCenter | Qt::AlignLeading | HalvixPaint::ownTextDirection(shown), shown);
  }
  if (tile.connecting) {
    const QString text = t.text(tx::commAuthConnecting);
    const QFont f = CallText::font(text, 600, 11);
    const QRectF pill = connectingBadge(box);
    const QString shown = QFontMetricsF(f).elidedText(text, Qt::ElideRight, std::max<qreal>(0, pill.width() - 16));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawRoundedRect(pill, 11, 11);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(pill, Qt::AlignCenter | HalvixPaint::ownTextDirection(shown), shown);
  }
  p.restore();
}

QRectF GroupCallView::connectingBadge(const QRectF& box) const {
  const QString text = texts(this).text(tx::commAuthConnecting);
  const qreal fits = QFontMetricsF(CallText::font(text, 600, 11)).horizontalAdvance(text) + 16;
  // The badge is as wide as its text plus 16, but keeps 8 free on both sides of a narrow tile.
  const qreal w = std::min(fits, std::max<qreal>(0, box.width() - 16));
  QRectF pill = sided(QRectF(box.right() - 8 - w, box.top() + 8, w, 22), box);
  // Under the top bar's buttons and lines rather than beneath them; the bar
  // keeps its place while it fades, so the badge does not move with it.
  if (!QRectF(m_topBar->geometry()).intersects(pill)) return pill;
  // The badge drops to 6 below a button or text it would touch, if it still ends 8 above the
  // tile's bottom. Under a mark that ends at 52 it covers 58 to 80, so the tile must reach at
  // least 88; a shorter one keeps the badge where it was.
  for (const QRectF& mark : topBarMarks())
    if (mark.intersects(pill) && mark.bottom() + 6 + pill.height() <= box.bottom() - 8) pill.moveTop(mark.bottom() + 6);
  return pill;
}

QList<QRectF> GroupCallView::topBarMarks() const {
  QList<QRectF> out;
  if (!m_topBar->isVisibleTo(this)) return out;
  for (QWidget* w : m_topBar->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(this)) continue;
    QRectF r(QPointF(w->mapTo(this, QPoint())), QSizeF(w->size()));
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (label->text().isEmpty()) continue;
      // The title's labels stretch across the bar, so only the stretch their text covers counts: a
      // label 300 wide with 90 of text blocks 90.
      const qreal run = std::min<qreal>(r.width(), QFontMetricsF(label->font()).horizontalAdvance(label->text()));
      if (label->layoutDirection() == Qt::RightToLeft) r.setLeft(r.right() - run);
      else r.setWidth(run);
    } else if (!qobject_cast<QAbstractButton*>(w)) {
      // Plain containers such as the title's holder mark nothing themselves; their labels are
      // visited on their own.
      continue;
    }
    out.append(r);
  }
  return out;
}

// Mirrors a rectangle inside its container for right to left. Within 100 to 300, a piece from 108
// to 152 goes to 248 to 292 and keeps its distance of 8 from the edge.
QRectF GroupCallView::sided(const QRectF& r, const QRectF& within) const {
  if (!isRightToLeft()) return r;
  return QRectF(within.left() + within.right() - r.right(), r.top(), r.width(), r.height());
}

void GroupCallView::paintScreen(QPainter& p, const QRectF& box, bool onStage) const {
  p.fillRect(box, videoGround);
  const GroupTileSpec sharer = m_tiles.value(sharerIndex());
  CallVideoRenderer* renderer = sharer.id ? screenRendererOf(*sharer.id) : nullptr;
  if (sharer.id && renderer) {
    const QImage frame = frameOf(renderer);
    // A renderer that exists but has no frame yet leaves the plain ground, without the
    // placeholder. The user's own share has no id and always gets the placeholder.
    if (!frame.isNull()) drawFrame(p, frame, box, true, false);
    return;
  }
  // The placeholder: the share icon in a faint circle, and on the stage a line under it.
  const qreal side = onStage ? 72 : 44;
  // On the stage the circle sits 14 higher, to leave room for the line of text under it.
  const QRectF circle(box.center() - QPointF(side / 2, side / 2 + (onStage ? 14 : 0)), QSizeF(side, side));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 26));
  p.drawEllipse(circle);
  const int glyph = int(side / 2);
  p.drawPixmap(circle.center() - QPointF(glyph / 2.0, glyph / 2.0),
               HalvixGlyphs::cachedSvg(icon("screen-share"), glyph, QColor(255, 255, 255, 200), devicePixelRatioF()));
  if (onStage) {
    const QString line = sharer.id ? texts(this).text(tx::callUiLoadingScreen) : texts(this).text(tx::callSharingScreen);
    p.setPen(QColor(255, 255, 255, 200));
    p.setFont(CallText::font(line, 500, 14));
    p.drawText(QRectF(box.left(), circle.bottom() + 10, box.width(), 22), Qt::AlignHCenter | Qt::AlignTop, line);
  }
}

void GroupCallView::paintSharerCamera(QPainter& p, const QRectF& box) const {
  p.fillRect(box, videoGround);
  const GroupTileSpec sharer = m_tiles.value(sharerIndex());
  const QImage frame = sharer.hasVideo ? frameOf(sharer.renderer) : QImage();
  if (!frame.isNull()) {
    drawFrame(p, frame, box, false, sharer.isLocal);
    return;
  }
  // Half of the shorter edge, but at most 68: a box of 120 × 90 gets a circle of 45 with an
  // initial of size 18.
  const qreal side = std::min<qreal>(68, std::min(box.width(), box.height()) * 0.5);
  const QRectF circle(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x2A, 0x39, 0x42));
  p.drawEllipse(circle);
  const QString initial = CallPicture::monogram(sharer.name);
  p.setPen(Qt::white);
  p.setFont(CallText::font(initial, 700, side * 0.4));
  p.drawText(circle, Qt::AlignCenter, initial);
}

void GroupCallView::paintStage(QPainter& p) const {
  // Before there is room for a stage, there is also no place for its pill or card.
  if (m_stage.isEmpty()) return;
  p.save();
  QPainterPath clip;
  clip.addRoundedRect(m_stage, 12, 12);
  p.setClipPath(clip);
  if (m_stageShowsScreen)
    paintScreen(p, m_stage, true);
  else
    paintSharerCamera(p, m_stage);
  p.restore();

  // The sharer's pill near the stage's bottom edge.
  const QString pillText = sharerPill();
  const QFont f = CallText::font(pillText, 600, 13);
  const QFontMetricsF fm(f);
  // The icon, the gaps and the padding take 46 of the pill, and 10 stay free on both sides of it:
  // a stage 400 wide leaves 334 for the text and a pill of at most 380.
  const qreal room = std::max<qreal>(0, m_stage.width() - 40 - 26);
  const QString shown = fm.elidedText(pillText, Qt::ElideRight, room);
  const qreal w = fm.horizontalAdvance(shown) + 26 + 20;
  const QRectF pill(m_stage.center().x() - w / 2, m_stage.bottom() - 10 - 30, w, 30);
  p.setPen(Qt::NoPen);
  p.setBrush(sharerBlue);
  p.drawRoundedRect(pill, 15, 15);
  p.drawPixmap(QPointF(pill.left() + 10, pill.top() + 7),
               HalvixGlyphs::cachedSvg(icon("screen-share"), 16, Qt::white, devicePixelRatioF()));
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(pill.left() + 32, pill.top(), pill.width() - 42, pill.height()),
             Qt::AlignVCenter | Qt::AlignLeft | HalvixPaint::ownTextDirection(shown), shown);

  // The small card, with a shadow, showing the other picture.
  if (!m_cardPos) return;
  const QRectF card(m_stage.topLeft() + *m_cardPos, GroupCallLayout::shareCard);
  for (int i = 4; i >= 1; --i) {
    p.setBrush(QColor(0, 0, 0, 22));
    p.drawRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), 12 + i, 12 + i);
  }
  p.save();
  QPainterPath cardClip;
  cardClip.addRoundedRect(card, 12, 12);
  p.setClipPath(cardClip);
  // The card shows whichever picture the stage does not; swapStage turns both over together.
  if (m_stageShowsScreen)
    paintSharerCamera(p, card);
  else
    paintScreen(p, card, false);
  p.restore();
}

// --- input

QString GroupCallView::tileKeyAt(const QPointF& at) const {
  using GroupCallLayout::Kind;
  // Tiles scrolled out of the grid area keep their rectangles but are not seen, so they must not
  // take taps.
  if (m_kind == Kind::grid && !m_gridArea.contains(at)) return {};
  // The duo's inset lies over the other tile: it is found first.
  QString hit;
  for (auto it = m_rects.constBegin(); it != m_rects.constEnd(); ++it)
    if (it.value().contains(at) && (hit.isEmpty() || it.value().width() < m_rects.value(hit).width())) hit = it.key();
  // An empty result means that no tile was hit, so no tile's key may be empty.
  return hit;
}

void GroupCallView::mousePressEvent(QMouseEvent* event) {
  m_pressAt = event->position();
  m_draggingCard = false;
  // A press on the card may become a drag or a tap; the move and release handlers decide which.
  if (m_kind == GroupCallLayout::Kind::stage && m_cardPos &&
      QRectF(m_stage.topLeft() + *m_cardPos, GroupCallLayout::shareCard).contains(event->position()))
    m_draggingCard = true;
}

void GroupCallView::mouseMoveEvent(QMouseEvent* event) {
  if (!m_pressAt || !m_draggingCard) return;
  const QPointF delta = event->position() - *m_pressAt;
  // Small movements are not lost: the press point stays where it is until they add up to 4, so a
  // shaky tap does not move the card.
  if (delta.manhattanLength() < 4) return;
  dragShareCard(delta);
  m_pressAt = event->position();
  m_draggingCard = true;
  // Has to be remembered because the press point travels with the drag; at release the distance
  // from it is small and would pass for a tap.
  m_pressMoved = true;
}

void GroupCallView::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_pressAt) return;
  // Away from the card, a release 8 or more from the press is no tap: 5 across and 4 down make 9
  // and are ignored.
  const bool moved = m_pressMoved || (event->position() - *m_pressAt).manhattanLength() >= 8;
  const bool onCard = m_draggingCard;
  // The state is cleared before anything is opened or rebuilt, so each way out below leaves it
  // ready for the next press.
  m_pressAt.reset();
  m_draggingCard = false;
  m_pressMoved = false;
  if (moved) return;
  using GroupCallLayout::Kind;
  if (onCard) {
    swapStage();
    return;
  }
  const QString key = tileKeyAt(event->position());
  const std::optional<int> index = key.isEmpty() ? std::nullopt : tileIndex(key);
  if (!index) {
    m_controls.toggle();
    return;
  }
  // A copy, because entering the spotlight rebuilds m_tiles.
  const GroupTileSpec tile = m_tiles[*index];
  switch (m_kind) {
    case Kind::grid:
    case Kind::duo:
      // In the grid a tap on someone with several cameras opens the viewer; in the duo it leads to
      // the spotlight, where a second tap opens the viewer.
      if (tile.trackLabels.size() >= 2 && m_kind == Kind::grid)
        run(m_sheets.openCameraViewer(tile), "call.group.cameraViewer");
      else
        enterSpotlight(key);
      return;
    case Kind::spotlight:
      if (m_spotlight && key == *m_spotlight) {
        if (tile.trackLabels.size() >= 2)
          run(m_sheets.openCameraViewer(tile), "call.group.cameraViewer");
        else
          m_controls.toggle();
        return;
      }
      // A strip tile takes the spotlight; the controls stay as they are.
      m_spotlight = key;
      m_controls.schedule();
      rebuild();
      return;
    case Kind::stage:
      return;  // the strip under a shared screen does not react
  }
}

void GroupCallView::wheelEvent(QWheelEvent* event) {
  // Without more content than room there is nothing to scroll; the test also keeps the upper limit
  // below from being negative.
  if (m_kind != GroupCallLayout::Kind::grid || m_contentHeight <= m_gridArea.height()) return;
  // One step of a usual wheel is 120 and scrolls by 60; turning it up lowers the value. place then
  // moves the tiles and their buttons together.
  m_scroll = std::clamp<qreal>(m_scroll - event->angleDelta().y() / 2.0, 0, m_contentHeight - m_gridArea.height());
  place();
}
