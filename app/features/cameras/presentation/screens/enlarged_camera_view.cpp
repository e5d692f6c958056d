/*
 * Shows one camera enlarged in a scrolling page, with a resizable picture box, size presets and a
 * summary of the camera's data. The constructor builds the page once and picks a local or a
 * network viewer for the box. A wanted size is kept in m_size; presets write it through
 * setStoredSize and the drag handle through eventFilter and dragBy. Both end in relayBox, as a
 * resize of the view does, and it asks boxSize how much of the wanted size fits now. New face
 * results reach a local viewer through refreshFaces.
 */
#include "features/cameras/presentation/screens/enlarged_camera_view.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/widgets/device_screen_parts.h"
#include "l10n/keys/cameras.h"
#include "l10n/keys/common.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The resize handle: a blue square with a white corner mark.
class EnlargedResizeHandle : public QWidget {
public:
  explicit EnlargedResizeHandle(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("camera-enlarged-resize"));
    // The fixed size matters to the painting, whose corner lines use coordinates inside a 32 by 32
    // square.
    setFixedSize(32, 32);
    setCursor(Qt::SizeFDiagCursor);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The square is filled without an outline; the white pen is set afterwards, for the two
    // diagonals only.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1E, 0x88, 0xE5));
    p.drawRoundedRect(rect(), 6, 6);
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(10, 24), QPointF(24, 10));
    p.drawLine(QPointF(16, 24), QPointF(24, 16));
  }
};

QLabel* enlargedGreyText(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  // Plain text keeps markup characters in a text from being read as rich text.
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, hv(parent).textMuted);
  l->setPalette(pal);
  return l;
}

}  // namespace

// Limits a wanted size to 95% of the given width and 85% of the height. For 1280 x 800 the limits
// are 1216 and 680, so a stored 1920 x 1080 comes out as 1216 x 680 as long as the minimum box is
// no larger.
QSize EnlargedCameraView::clampBox(QSizeF stored, QSize screen) {
  const double maxW = screen.width() * 0.95;
  const double maxH = screen.height() * 0.85;
  // Where the bounds cross, the minimum wins.
  const double w = std::max<double>(minimumBox.width(), std::min(stored.width(), maxW));
  const double h = std::max<double>(minimumBox.height(), std::min(stored.height(), maxH));
  // Rounding down keeps a fractional limit from being passed: 95% of 1366 is 1297.7 and gives
  // 1297.
  return QSize(static_cast<int>(std::floor(w)), static_cast<int>(std::floor(h)));
}

QString EnlargedCameraView::infoText(const QString& label, const std::optional<QString>& value) {
  // A missing value and an empty one look the same to the reader: both become a dash after the
  // label.
  const QString v = value.value_or(QString());
  return label + QStringLiteral(": ") + (v.isEmpty() ? QStringLiteral("\u2014") : v);
}

EnlargedCameraView::EnlargedCameraView(EnlargedCameraOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  setObjectName(QStringLiteral("camera-enlarged-view"));
  const AppLocalizations& t = AppLocalizations::of(this);
  // Refers to the member, not to the parameter, which has already been moved from.
  const CameraItem& c = m_options.camera;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(8, 8, 8, 8);
  // Drawn in the theme's text colour; the arrow points the way the page reads.
  auto* back = DeviceScreenParts::glyphButton(HalvixControlGlyph::back, t.text(tx::commonBack), [this] {
    // The navigator is looked up at the click; where none is found the button does nothing.
    if (Navigator* nav = Navigator::of(this)) nav->pop();
  }, this);
  back->setObjectName(QStringLiteral("camera-enlarged-back"));
  bar->addWidget(back);
  // At the reading start beside the back button, whatever script the name is in.
  auto* title = new HalvixTextLabel(c.name, this);
  title->setObjectName(QStringLiteral("camera-enlarged-title"));
  QFont tf = title->font();
  tf.setPointSizeF(tf.pointSizeF() + 3);
  tf.setBold(true);
  title->setFont(tf);
  bar->addWidget(title, 1);
  if (c.isLocal()) bar->addWidget(new HalvixBadge(t.text(tx::camerasTabLocal), HalvixTone::info, this));
  auto* del = new QToolButton(this);
  del->setObjectName(QStringLiteral("camera-enlarged-delete"));
  del->setToolTip(t.text(tx::camerasMenuDeleteCamera));
  del->setAutoRaise(true);
  // The icon is a pixmap with the colour painted in, so a theme change needs a new one. The colour
  // and the pixel ratio are read inside the callback for that reason.
  HalvixContext::onThemeChanged(del, [del] {
    del->setIcon(QIcon(HalvixGlyphs::pixmap(HalvixGlyph::bin, 22, hv(del).text, del->devicePixelRatioF())));
  });
  connect(del, &QToolButton::clicked, this, [this] {
    // The view only passes the request on; it neither deletes the camera nor closes itself here.
    if (m_options.onDelete) m_options.onDelete(m_options.camera);
  });
  bar->addWidget(del);
  outer->addLayout(bar);

  auto* scroll = new QScrollArea(this);
  m_scroll = scroll;
  // The body follows the width of the viewport, which lets the hint text wrap and keeps the box
  // centred.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(columnMargin, 8, columnMargin, 16);
  column->setSpacing(12);

  m_box = new QWidget(body);
  m_box->setObjectName(QStringLiteral("camera-enlarged-box"));
  // The handle stays at the bottom right, where a drag to the right and down grows the box.
  m_box->setLayoutDirection(Qt::LeftToRight);
  auto* boxLayout = new QGridLayout(m_box);
  // The box is 4 px larger than its picture in each direction: a box of 640 x 480 leaves 636 x 476
  // for the viewer.
  boxLayout->setContentsMargins(2, 2, 2, 2);
  if (c.isLocal()) {
    // The flag of the moment the view opened: turning recognition on later
    // brings no faces here.
    std::optional<QList<FaceDetectionResult>> faces;
    // Without recognition or a result source the optional stays unset, which differs from a list
    // with no faces in it. Results are looked up by the local device id, or by the camera id where
    // there is none.
    if (m_options.faceRecognitionOn && m_options.faceResults)
      faces = m_options.faceResults->value().value(c.localDeviceId.value_or(c.id));
    m_viewer = new LocalCameraViewer(c, m_options.feed, faces, m_options.faceRecognitionOn, true, m_box);
    // Connected even when recognition is off, since refreshFaces checks the flag itself. With this
    // view as the context, the connection ends when the view is destroyed.
    if (m_options.faceResults) connect(m_options.faceResults, &ChangeNotifier::changed, this, [this] { refreshFaces(); });
  } else {
    m_viewer = new InlineCameraViewer(c.id, m_options.onUnavailable, m_options.frames, m_box);
  }
  // The viewer, the reference faces and the handle share this one grid cell. Later siblings lie on
  // top, so the handle must be created last to stay reachable by the mouse.
  boxLayout->addWidget(m_viewer, 0, 0);
  if (c.isLocal() && m_options.faceRecognitionOn && m_options.referenceFaces) {
    // The factory may return null, and then no overlay is added.
    if (QWidget* panel = m_options.referenceFaces(c.localDeviceId.value_or(c.id))) {
      // 4 px from the left and 25 px from the bottom of the picture.
      auto* place = new QWidget(m_box);
      place->setObjectName(QStringLiteral("camera-reference-faces-place"));
      // The overlay covers part of the picture, so mouse events must pass through it and its
      // children to what lies below.
      place->setAttribute(Qt::WA_TransparentForMouseEvents);
      auto* corner = new QVBoxLayout(place);
      corner->setContentsMargins(4, 0, 0, 25);
      corner->addStretch(1);
      // The panel now belongs to the overlay and is destroyed with it.
      panel->setParent(place);
      corner->addWidget(panel, 0, Qt::AlignLeft);
      boxLayout->addWidget(place, 0, 0, Qt::AlignLeft | Qt::AlignBottom);
    }
  }
  m_handle = new EnlargedResizeHandle(m_box);
  boxLayout->addWidget(m_handle, 0, 0, Qt::AlignRight | Qt::AlignBottom);
  // The handle has no mouse code of its own; its events are handled in eventFilter.
  m_handle->installEventFilter(this);
  column->addWidget(m_box, 0, Qt::AlignHCenter);

  auto* presets = new QHBoxLayout;
  presets->addStretch(1);
  struct Preset {
    const char* name;
    QString text;
    QSizeF size;
  };
  const Preset list[] = {{"camera-enlarged-small", t.text(tx::camerasSizeSmall), {640, 480}},
                         {"camera-enlarged-hd", t.text(tx::camerasSizeHd), {1280, 720}},
                         {"camera-enlarged-fullhd", t.text(tx::camerasSizeFullHd), {1920, 1080}}};
  for (const Preset& p : list) {
    // Copied for the button's lambda, which outlives the local preset list.
    const QSizeF size = p.size;
    auto* b = new HalvixButton(p.text, [this, size] { setStoredSize(size); }, HalvixButtonVariant::secondary,
                               HalvixButtonSize::sm, body);
    b->setObjectName(QString::fromLatin1(p.name));
    presets->addWidget(b);
  }
  presets->addStretch(1);
  column->addLayout(presets);
  m_sizeText = enlargedGreyText(QString(), body);
  m_sizeText->setObjectName(QStringLiteral("camera-enlarged-size"));
  m_sizeText->setAlignment(Qt::AlignCenter);
  column->addWidget(m_sizeText);
  auto* hint = enlargedGreyText(t.text(tx::camerasResizeHint), body);
  hint->setAlignment(Qt::AlignCenter);
  column->addWidget(hint);

  // The summary: address and stream, Wi-Fi and LAN address, three badges.
  auto* summary = new QGridLayout;
  auto info = [body](const QString& text) {
    auto* l = new QLabel(text, body);
    // The values come from the camera's data, so they are shown literally and never as markup.
    l->setTextFormat(Qt::PlainText);
    l->setObjectName(QStringLiteral("camera-enlarged-info"));
    return l;
  };
  summary->addWidget(info(infoText(t.text(tx::camerasFieldIp), c.ip)), 0, 0);
  // RTSP stands in only for an absent stream type; one that is present but empty still shows the
  // dash.
  summary->addWidget(info(infoText(t.text(tx::camerasInfoStream), c.streamType.value_or(QStringLiteral("RTSP")))), 0, 1);
  summary->addWidget(info(infoText(t.text(tx::camerasInfoWifi), c.wifiSSID)), 1, 0);
  summary->addWidget(info(infoText(t.text(tx::camerasInfoLocalIp), c.localIP)), 1, 1);
  auto* badges = new QHBoxLayout;
  auto yesNo = [&t](bool v) { return v ? t.text(tx::commonYes) : t.text(tx::commonNo); };
  badges->addWidget(new HalvixBadge(t.text(tx::camerasInfoActive) + QStringLiteral(": ") + yesNo(c.isActive),
                                    c.isActive ? HalvixTone::success : HalvixTone::neutral, body));
  badges->addWidget(new HalvixBadge(t.text(tx::camerasInfoAlive) + QStringLiteral(": ") + yesNo(c.isAlive),
                                    c.isAlive ? HalvixTone::success : HalvixTone::neutral, body));
  // The camera's kind in words; a kind this app does not know stays unnamed.
  const QString kind = c.isHardware() ? t.text(tx::camerasTabHalvixCamera)
                       : c.isIp()     ? t.text(tx::camerasTabIpCamera)
                       : c.isLocal()  ? t.text(tx::camerasTabLocal)
                                      : QStringLiteral("\u2014");
  badges->addWidget(new HalvixBadge(t.text(tx::camerasInfoType) + QStringLiteral(": ") + kind, HalvixTone::neutral, body));
  badges->addStretch(1);
  column->addLayout(summary);
  column->addLayout(badges);
  column->addStretch(1);
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);
  // Must come after the box and the size text exist, because it writes to both. The view is not
  // visible yet, so this first layout is measured against the screen.
  relayBox();
}

// The area the box is limited by: the view's own size once it is visible, before that the free
// area of its screen, and a fixed size if there is no screen.
QSize EnlargedCameraView::screenSize() const {
  if (width() > 0 && height() > 0 && isVisible()) return size();
  if (const QScreen* s = screen()) return s->availableSize();
  return QSize(1280, 800);
}

QSize EnlargedCameraView::boxSize() const {
  QSize box = clampBox(m_size, screenSize());
  // The page scrolls up and down only: the box stays inside the column's
  // margins beside the scroll bar, whatever share of the width it may take.
  const int scrollBar = m_scroll ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll->verticalScrollBar()) : 0;
  const int room = screenSize().width() - 2 * columnMargin - scrollBar;
  // The 95% limit leaves 64 px of a 1280 px view for both margins and the scroll bar; where they
  // need more, this narrower room decides. A room below the minimum width is ignored, so the
  // minimum box still holds.
  if (room >= minimumBox.width()) box.setWidth(std::min(box.width(), room));
  return box;
}

void EnlargedCameraView::setStoredSize(QSizeF size) {
  // Stored without a limit, so a preset too large for the view now can reach its full size when
  // the view grows.
  m_size = size;
  relayBox();
}

// Adds a pointer movement to the box as shown. With 1080 stored but 680 shown, dragging up by 10
// gives 670 at once, if the minimum allows it; counted from 1080 it would give 1070 and nothing
// would move.
void EnlargedCameraView::dragBy(QPointF delta) {
  const QSize box = boxSize();
  // The drag starts from what is shown, so the stored size is clamped now.
  m_size = QSizeF(clampBox(QSizeF(box.width() + delta.x(), box.height() + delta.y()), screenSize()));
  relayBox();
}

void EnlargedCameraView::relayBox() {
  const QSize box = boxSize();
  m_box->setFixedSize(box);
  // The text gives the stored size, not the shown one: after the Full HD preset it reads 1920 and
  // 1080 even where the box had to be smaller.
  m_sizeText->setText(AppLocalizations::of(this).text(tx::camerasCurrentSize, 
      QString::number(std::lround(m_size.width())), QString::number(std::lround(m_size.height()))));
}

void EnlargedCameraView::refreshFaces() {
  auto* local = qobject_cast<LocalCameraViewer*>(m_viewer);
  // The cast gives null for a network camera's viewer, which takes no faces.
  if (!local || !m_options.faceRecognitionOn || !m_options.faceResults) return;
  const CameraItem& c = m_options.camera;
  local->setFaces(m_options.faceResults->value().value(c.localDeviceId.value_or(c.id)), true);
}

void EnlargedCameraView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The limits depend on the view's size, so the box is fitted again from the unchanged stored
  // size.
  relayBox();
}

bool EnlargedCameraView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_handle) {
    if (event->type() == QEvent::MouseButtonPress) {
      m_dragging = true;
      // Global coordinates are needed because the handle moves with the box during the drag, which
      // would distort positions measured inside it.
      m_dragFrom = static_cast<QMouseEvent*>(event)->globalPosition();
      return true;
    }
    if (event->type() == QEvent::MouseMove && m_dragging) {
      const QPointF now = static_cast<QMouseEvent*>(event)->globalPosition();
      dragBy(now - m_dragFrom);
      // Each move hands over only the step since the last one, as dragBy adds it to the current
      // box. From 500 to 510 and then 515 the steps are 10 and 5; without this line the second
      // would be 15.
      m_dragFrom = now;
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
      m_dragging = false;
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
