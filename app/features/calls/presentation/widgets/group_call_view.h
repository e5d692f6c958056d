#pragma once

// The full-screen surface of a call with several people: a tile for the
// user ("You"), one for every participant and one for everyone still being
// rung, in the shared screen's stage, a spotlight, a duo or a grid; over
// them the top bar (minimise, the status, the roster, add people) and the
// bottom bar (reactions, camera, cameras, screen share, audio output,
// microphone, the AI assistant, and the end-call button). The controls hide
// 6 s after the last touch while in call. The view keeps nothing of the call
// but its layout: it reads the call on every change.

#include "core/runtime/clock.h"
#include "features/calls/presentation/widgets/call_controls_hide.h"
#include "features/calls/presentation/widgets/call_video_renderer.h"
#include "features/calls/presentation/widgets/group_call_layout.h"
#include "features/calls/presentation/widgets/group_call_sheets.h"
#include "features/calls/presentation/widgets/halvix_call_console.h"
#include "features/calls/services/group_call_port.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class GroupCtrlButton;
class GroupRoundButton;
class HalvixTween;
class QGraphicsOpacityEffect;
class QScrollArea;

struct GroupTileSpec {
  std::optional<QString> id;  // none: the user's own tile
  QString name;
  CallVideoRenderer* renderer = nullptr;
  bool hasVideo = false;
  bool isLocal = false;
  bool connecting = false;
  bool muted = false;
  bool cameraOff = false;
  std::optional<QString> avatarUrl;
  QStringList trackLabels;  // two or more: the person's cameras
  QString key() const { return id.value_or(QStringLiteral("__self__")); }
};

class GroupCallView : public QWidget {
  Q_OBJECT
public:
  using NameOf = std::function<QString(const QString& userId)>;
  using PictureOf = std::function<std::optional<QString>(const QString& userId)>;
  static constexpr Millis hideAfter{6000};
  static constexpr Millis fade{250};
  static inline const QColor removeRed{0xFF, 0x45, 0x3A};
  static inline const QColor sharerBlue{0x1F, 0x6F, 0xEB};
  static inline const QColor activeGreen{0x25, 0xD3, 0x66};

  // What the sheets and pages that other screens own are opened with; a
  // missing one opens nothing.
  struct Pickers {
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context)> sticker;
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context, std::optional<QString> current, QString title)>
        screenSource;
    std::function<QCoro::Task<>(QWidget* context)> cameras;
    std::function<QCoro::Task<>(QWidget* context, QString senderKey, QString title, bool mirror)> cameraViewer;
  };
  // A renderer's current frame; none before the first.
  using FrameOf = std::function<QImage(CallVideoRenderer* renderer)>;

  GroupCallView(CallVideoRenderer* local, const CallRendererMap& cameras, const CallRendererMap& screens, NameOf name,
                PictureOf picture, CallActions actions, QWidget* parent = nullptr);
  // The same on a call and an assistant of the caller's.
  GroupCallView(std::unique_ptr<GroupCallPort> call, std::unique_ptr<GroupCallAssistant> assistant,
                CallVideoRenderer* local, const CallRendererMap& cameras, const CallRendererMap& screens, NameOf name,
                PictureOf picture, CallActions actions, QWidget* parent = nullptr);
  ~GroupCallView() override;

  void setPickers(Pickers pickers) { m_pickers = std::move(pickers); }
  void setFrameSource(FrameOf frames);
  void setSafeInsets(const QMarginsF& insets);

  // The tiles of the call as it is now, in order.
  QList<GroupTileSpec> tiles() const;
  GroupCallLayout::Kind layoutKind() const { return m_kind; }
  const std::optional<QString>& spotlightKey() const { return m_spotlight; }
  // Where each tile is drawn, by key, in view coordinates (the grid's scroll applied).
  QHash<QString, QRectF> tileRects() const { return m_rects; }
  // Where the connecting badge of a tile drawn in `box` stands, in view
  // coordinates: at the tile's top corner on the end side, inside the tile,
  // and below what the top bar shows where that lies over the corner.
  QRectF connectingBadge(const QRectF& box) const;
  // What the top bar puts on the screen: its buttons, and its lines as far
  // as their text runs; in view coordinates.
  QList<QRectF> topBarMarks() const;
  // The bars: they hide `hideAfter` the last touch while in call.
  CallControlsHide& controls() { return m_controls; }
  QString statusLine() const;
  int tileCount() const { return int(m_tiles.size()); }
  // The count on the participants button.
  int participantsBadge() const;
  // The icon a control of the bottom bar shows and whether it is drawn active.
  struct ControlLook {
    QString icon;
    bool active = false;
  };
  ControlLook controlLook(const QString& objectName) const;
  // The https pictures asked for.
  QStringList picturesAsked() const { return m_avatars.keys(); }
  // The stage: whether the screen is the large picture, the card's place.
  bool stageShowsScreen() const { return m_stageShowsScreen; }
  std::optional<QPointF> shareCardPosition() const { return m_cardPos; }
  QRectF stageRect() const { return m_stage; }
  // What the stage's large picture and the pill say.
  QString stageCaption() const;
  QString sharerPill() const;
  qreal gridScroll() const { return m_scroll; }
  qreal gridContentHeight() const { return m_contentHeight; }
  GroupCallPort& call() const { return *m_call; }
  GroupCallAssistant& assistant() const { return *m_assistant; }

  void enterSpotlight(const QString& key);
  void exitSpotlight();
  void swapStage();
  // Moves the stage's card by a drag of `delta`.
  void dragShareCard(const QPointF& delta);
  // What the controls open.
  GroupCallSheets& sheets() { return m_sheets; }

  // A frame of the layout as it stands, without the bars (the bench's frame).
  void paintLayout(QPainter& painter);

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

private:
  friend class GroupCallSheets;

  void init(CallActions actions);
  void onCall();
  void rebuild();
  void place();
  void placeTileButtons();
  // The bars shown or hidden as the controls' hide says.
  void showControls(bool visible);
  void refreshControls();
  void arrangePill();
  void showTileBoxes();
  // A new frame of `renderer`: the tiles it shows in are painted again.
  void repaintFrameOf(CallVideoRenderer* renderer, bool screen);
  std::optional<int> tileIndex(const QString& key) const;
  int sharerIndex() const;  // -1: the user shares
  QImage frameOf(CallVideoRenderer* renderer) const;
  CallVideoRenderer* screenRendererOf(const QString& id) const;
  void paintTile(QPainter& p, const GroupTileSpec& tile, const QRectF& box, bool contain) const;
  // `r` as laid out left to right inside `within`, on the other side there
  // when the page reads right to left.
  QRectF sided(const QRectF& r, const QRectF& within) const;
  void paintStage(QPainter& p) const;
  void paintScreen(QPainter& p, const QRectF& box, bool onStage) const;
  void paintSharerCamera(QPainter& p, const QRectF& box) const;
  QString tileKeyAt(const QPointF& at) const;
  void run(QCoro::Task<> task, const char* site);

  std::unique_ptr<GroupCallPort> m_call;
  std::unique_ptr<GroupCallAssistant> m_assistant;
  CallVideoRenderer* m_local;
  const CallRendererMap* m_cameras;
  const CallRendererMap* m_screens;
  NameOf m_nameOf;
  PictureOf m_pictureOf;
  CallActions m_actions;
  Pickers m_pickers;
  FrameOf m_frames;
  QMarginsF m_insets;

  QList<GroupTileSpec> m_tiles;
  GroupCallLayout::Kind m_kind = GroupCallLayout::Kind::grid;
  std::optional<QString> m_spotlight;
  QHash<QString, QRectF> m_rects;
  QRectF m_stage;
  QList<QRectF> m_strip;
  QList<int> m_stripTiles;
  bool m_stageShowsScreen = true;
  std::optional<QPointF> m_cardPos;
  qreal m_scroll = 0;
  qreal m_contentHeight = 0;
  QRectF m_gridArea;
  CallControlsHide m_controls;
  std::unique_ptr<HalvixTween> m_fade;
  std::optional<QPointF> m_pressAt;
  bool m_draggingCard = false;
  bool m_pressMoved = false;
  QHash<QString, QImage> m_avatars;

  QWidget* m_topBar = nullptr;
  QGraphicsOpacityEffect* m_topFade = nullptr;
  GroupRoundButton* m_participants = nullptr;
  QWidget* m_title = nullptr;
  QScrollArea* m_pillScroll = nullptr;
  QList<QWidget*> m_pillButtons;
  QList<QMetaObject::Connection> m_frameWatches;
  // The part of the view being painted; null outside a paint (pictures, benchmarks).
  QRect m_dirty;
  QGraphicsOpacityEffect* m_pillFade = nullptr;
  GroupCtrlButton* m_reactions = nullptr;
  GroupCtrlButton* m_camera = nullptr;
  GroupCtrlButton* m_camerasButton = nullptr;
  GroupCtrlButton* m_share = nullptr;
  GroupCtrlButton* m_audio = nullptr;
  GroupCtrlButton* m_mic = nullptr;
  GroupCtrlButton* m_ai = nullptr;
  GroupCtrlButton* m_end = nullptr;
  QList<QPointer<QWidget>> m_tileButtons;
  GroupCallSheets m_sheets{*this};
};
