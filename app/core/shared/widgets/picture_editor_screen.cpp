/*
 * Shows a picture on which the user marks a region or a box, and hands the result back as a map
 * through the route that opened the page. The picture is decoded on a background thread; until
 * that ends, the canvas refuses presses. Points are kept in the pixels of the full upright
 * picture, so m_points and m_imageSize belong together and must change together. The canvas turns
 * pointer positions into such points through the tap and drag methods, and paints them back over
 * the contained picture. Drafts, saves and cancels all end in finish(), and coroutines check a
 * shared alive flag after each wait before touching the page.
 */
#include "core/shared/widgets/picture_editor_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/runtime/async.h"
#include "core/runtime/background_pool.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "core/shared/utils/region_colors.h"
#include "core/shared/widgets/training_overlay.h"
#include "l10n/keys/common.h"
#include "l10n/keys/core.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFuture>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Pictures larger than this are refused rather than decoded (about 60 megapixels of RGBA).
constexpr int kEditorAllocationMb = 256;

// Faces can only be marked with a box: the constructor uses this test both to force the shape and
// to lock the shape selector.
bool isFaceType(const QString& type) { return type.compare(QStringLiteral("face"), Qt::CaseInsensitive) == 0; }

}  // namespace

// The picture, contained, with the region over it; pointer input marks.
class PictureEditorScreen::Canvas final : public QWidget {
public:
  explicit Canvas(PictureEditorScreen* owner) : QWidget(owner), m_owner(owner) {
    setObjectName(QStringLiteral("editor-canvas"));
    setMinimumSize(240, 180);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::CrossCursor);
    // Every pixel is painted (the surface is opaque): nothing is filled under it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

protected:
  // The pointer mapping reads m_displaySize, so it has to follow each resize or new points would
  // land beside the cursor.
  void resizeEvent(QResizeEvent*) override { m_owner->m_displaySize = QSizeF(size()); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QSizeF canvas(size());
    const std::optional<QSizeF> image = m_owner->m_imageSize;
    // The surface and the picture change only with the size: drawn once into
    // a layer of the device's resolution, so that a drag repaints only the region over it.
    const qreal dpr = p.device() ? p.device()->devicePixelRatio() : 1.0;
    const QColor surface = hv(this).surfaceAlt;
    const qint64 shownKey = m_owner->m_display.isNull() ? 0 : m_owner->m_display.cacheKey();
    // The layer is rebuilt when the size, pixel ratio, surface colour, picture or coordinate space
    // differs from what it was drawn with. Anything new that is painted into the layer needs its
    // own test here, or stale pixels stay on screen.
    if (m_base.isNull() || m_baseSize != size() || m_baseRatio != dpr || m_baseSurface != surface.rgba() ||
        m_baseFrom != shownKey || m_baseSpace != image) {
      // Allocated in device pixels: a 400 x 300 canvas at ratio 1.5 needs 600 x 450. Setting the
      // ratio on the pixmap lets the painting below keep using logical coordinates.
      m_base = QPixmap((QSizeF(size()) * dpr).toSize());
      m_base.setDevicePixelRatio(dpr);
      QPainter b(&m_base);
      b.fillRect(rect(), surface);
      if (!m_owner->m_display.isNull()) {
        // The layout uses the full picture size, not that of m_display, which may have been
        // decoded smaller. The overlay is given the same space, which keeps the points on the
        // picture.
        const QSizeF space = image.value_or(QSizeF(m_owner->m_display.size()));
        const OverlayMap m = OverlayMap::of(OverlayFit::contain, canvas, space);
        const QRectF shown(m.dx, m.dy, space.width() * m.sx, space.height() * m.sy);
        const QSize want = shown.size().toSize();
        // The smooth scaling has its own key, so a change of surface colour alone redraws the
        // layer without scaling the picture again.
        if (m_scaled.size() != want || m_scaledFrom != shownKey) {
          m_scaled = QPixmap::fromImage(m_owner->m_display.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
          m_scaledFrom = shownKey;
        }
        b.drawPixmap(shown.topLeft(), m_scaled);
      }
      b.end();
      m_baseSize = size();
      m_baseRatio = dpr;
      m_baseSurface = surface.rgba();
      m_baseFrom = shownKey;
      m_baseSpace = image;
    }
    p.drawPixmap(0, 0, m_base);
    OverlayStyle style;
    style.color = m_owner->m_color;
    style.opacity = m_owner->m_opacity;
    style.boxStroke = m_owner->m_thickness;
    style.lineStroke = m_owner->m_thickness;
    style.contrastRing = true;
    TrainingOverlay::paint(p, m_owner->m_shape, m_owner->m_points, image.value_or(QSizeF()), canvas, OverlayFit::contain, style,
                           &m_overlay);
  }
  // A press counts as a tap at once; only later movement turns it into a drag. A refused press
  // leaves m_pressed false, so the moves that follow it are ignored too.
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton || !m_owner->m_ready || m_owner->m_saving) return;
    m_pressAt = e->position();
    m_dragging = false;
    m_pressed = true;
    m_owner->tapDown(e->position());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!m_pressed) return;
    if (!m_dragging) {
      // The horizontal and vertical distances are added up, so 3 across and 4 down count as 7.
      // Below the system's drag distance, a shaky click stays a tap.
      if ((e->position() - m_pressAt).manhattanLength() < QApplication::startDragDistance()) return;
      m_dragging = true;
      // The drag starts from where the button went down, not from where the threshold was passed,
      // so the first corner or point is the one the user aimed at.
      m_owner->dragStart(m_pressAt);
    }
    m_owner->dragUpdate(e->position());
  }
  void mouseReleaseEvent(QMouseEvent*) override { m_pressed = false; }

private:
  PictureEditorScreen* m_owner;
  QPixmap m_scaled;
  qint64 m_scaledFrom = 0;
  OverlayCache m_overlay;
  QPixmap m_base;
  // This and the four fields after it record what m_base was drawn from; paintEvent compares them
  // and writes them back together.
  QSize m_baseSize;
  qreal m_baseRatio = 0;
  QRgb m_baseSurface = 0;
  qint64 m_baseFrom = -1;
  std::optional<QSizeF> m_baseSpace;
  QPointF m_pressAt;
  bool m_pressed = false;
  bool m_dragging = false;
};

// Pushes the page and waits until its route is popped. An empty map means that nothing was chosen:
// cancel pops an invalid QVariant, and toMap() turns that into an empty map.
QCoro::Task<QVariantMap> PictureEditorScreen::open(Navigator& navigator, PictureEditorRequest request) {
  auto route = std::make_unique<Route>(
      RouteSettings{},
      [request](Route&) -> QWidget* {
        auto* screen = new PictureEditorScreen(request);
        QPointer<PictureEditorScreen> held(screen);
        connect(screen, &PictureEditorScreen::finished, screen, [held](QVariantMap answer) {
          Route* r = held ? Route::of(held) : nullptr;
          Navigator* n = r ? r->navigator() : nullptr;
          // Popping removes the top page, so it is done only while this route is the current one;
          // otherwise a page opened above it would be closed instead.
          if (n && r->isCurrent()) n->pop(answer.isEmpty() ? QVariant() : QVariant(answer));
        });
        return screen;
      },
      Route::Kind::page, RouteTransition::fade());
  route->setTypeName(QStringLiteral("PictureEditorScreen"));
  const QVariant answer = co_await navigator.pushRoute(std::move(route));
  co_return answer.toMap();
}

// Uses no state of the page, which lets it run on a pool thread. It gives nothing when the size
// cannot be read up front or when decoding fails, including for a picture over the allocation
// limit.
std::optional<EditorPicture> PictureEditorScreen::decodePicture(const QByteArray& bytes, int displayEdge) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  // The limit is a static setting of QImageReader, so it also applies to other readers in the
  // process.
  reader.setAllocationLimit(kEditorAllocationMb);
  QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return std::nullopt;
  // A quarter turn in the EXIF orientation swaps the sides, for the picture
  // and for every point measured on it.
  const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
  // The quarter-turn flag is a bit that the 270 degree and mirrored turns contain as well, so the
  // test covers them all. A picture stored as 4000 x 3000 is from here on 3000 x 4000.
  if (turned) size.transpose();
  // Pictures are only ever reduced: with an edge of 2000, 4000 x 3000 gets scale 0.5 and is read
  // as 2000 x 1500. The floor of 1 below keeps a very thin picture from rounding to an empty size.
  const double scale = std::min(1.0, static_cast<double>(displayEdge) / std::max(size.width(), size.height()));
  if (scale < 1.0) {
    QSize scaled(std::max(1, static_cast<int>(std::lround(size.width() * scale))),
                 std::max(1, static_cast<int>(std::lround(size.height() * scale))));
    // The reader scales before it turns: ask for the unturned shape.
    if (turned) scaled.transpose();
    reader.setScaledSize(scaled);
  }
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  // The size returned is the full upright one, even when the image itself was read smaller,
  // because points are measured on it.
  return EditorPicture{size, std::move(image)};
}

// Moves points from one picture size to another, each axis on its own: from 800 x 600 to 4000 x
// 3000 both factors are 5, so (100, 50) becomes (500, 250). With an unknown or empty source size
// the points come back unchanged.
QList<Point> PictureEditorScreen::scalePoints(const QList<Point>& points, const std::optional<QSizeF>& from, const QSizeF& to) {
  if (!from || !(from->width() > 0) || !(from->height() > 0)) return points;
  const double sx = to.width() / from->width();
  const double sy = to.height() / from->height();
  if (std::abs(sx - 1) < 0.0001 && std::abs(sy - 1) < 0.0001) return points;
  QList<Point> out;
  out.reserve(points.size());
  for (const Point& p : points) out.append(Point{p.x * sx, p.y * sy});
  return out;
}

// Reverses the contained placement used for painting, so the two must agree. A 4000 x 3000 picture
// in an 800 x 800 canvas has scale 0.2 and starts 100 down, so (400, 400) maps to (2000, 1500). A
// position in the empty band, such as (400, 50), gives y -250 and is clamped to the edge at 0.
// Without a picture size the position is returned as it is.
Point PictureEditorScreen::toOriginal(const QPointF& position, const QSizeF& display, const std::optional<QSizeF>& image) {
  if (!image || !(image->width() > 0) || !(image->height() > 0)) return Point{position.x(), position.y()};
  const double s = std::min(display.width() / image->width(), display.height() / image->height());
  if (!(s > 0)) return Point{position.x(), position.y()};
  const double x = (position.x() - (display.width() - image->width() * s) / 2) / s;
  const double y = (position.y() - (display.height() - image->height() * s) / 2) / s;
  return Point{std::clamp(x, 0.0, image->width()), std::clamp(y, 0.0, image->height())};
}

PictureEditorScreen::PictureEditorScreen(PictureEditorRequest request, QWidget* parent)
    : QWidget(parent), m_request(std::move(request)) {
  setObjectName(QStringLiteral("picture-editor"));
  m_points = m_request.points;
  m_imageSize = m_request.imageSize;
  // A face overrides the requested shape, and any name other than "box" falls back to "region", so
  // the rest of the class deals with two values only.
  m_shape = isFaceType(m_request.type) ? QStringLiteral("box") : m_request.shape;
  if (m_shape != u"box") m_shape = QStringLiteral("region");
  m_color = m_request.color.isValid() ? m_request.color : RegionColors::kMaterialGreen;
  // The same range as the opacity slider, so the starting value has a position on it.
  m_opacity = std::clamp(m_request.opacity, 0.1, 0.9);
  m_thickness = m_request.strokeWidth;

  const AppLocalizations& t = AppLocalizations::of(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(12);

  auto* bar = new QHBoxLayout;
  auto* title = new QLabel(m_request.editingId.isNull() ? t.text(tx::coreNewPicture) : t.text(tx::coreEditRegion), this);
  title->setObjectName(QStringLiteral("editor-title"));
  title->setTextFormat(Qt::PlainText);
  QFont titleFont = title->font();
  titleFont.setPixelSize(18);
  titleFont.setBold(true);
  title->setFont(titleFont);
  bar->addWidget(title, 1);
  // Only an existing region can be updated in place, so a new picture has no save button;
  // setSaving() allows for that.
  if (!m_request.editingId.isEmpty()) {
    m_save = new HalvixButton(t.text(tx::commonSave), [this] { fireAndForget(save(), QStringLiteral("pictureEditor.save")); },
                              HalvixButtonVariant::ghost, HalvixButtonSize::sm, this);
    m_save->setObjectName(QStringLiteral("editor-save"));
    bar->addWidget(m_save);
  }
  column->addLayout(bar);

  // The controls row wraps on narrow windows.
  auto* controls = new QWidget(this);
  controls->setObjectName(QStringLiteral("editor-controls"));
  auto* flow = new HalvixFlowLayout(12, 12, controls);
  auto* shape = new QComboBox(controls);
  shape->setObjectName(QStringLiteral("editor-shape"));
  if (isFaceType(m_request.type)) {
    shape->addItem(t.text(tx::coreBox), QStringLiteral("box"));
    shape->setEnabled(false);
  } else {
    shape->addItem(t.text(tx::coreRegion), QStringLiteral("region"));
    shape->addItem(t.text(tx::coreBox), QStringLiteral("box"));
    shape->setCurrentIndex(std::max(0, shape->findData(m_shape)));
  }
  // Connected after the items and the index are set, since those changes also emit the signal and
  // the handler uses m_canvas, which is created further down. Switching the shape keeps the points
  // already drawn.
  connect(shape, &QComboBox::currentIndexChanged, this, [this, shape](int) {
    const QString chosen = shape->currentData().toString();
    m_shape = chosen.isEmpty() ? QStringLiteral("region") : chosen;
    m_canvas->update();
  });
  flow->addWidget(shape);
  auto* colorRow = new QWidget(controls);
  auto* colorLayout = new QHBoxLayout(colorRow);
  colorLayout->setContentsMargins(0, 0, 0, 0);
  colorLayout->addWidget(new QLabel(t.text(tx::coreColor), colorRow));
  for (qsizetype i = 0; i < RegionColors::swatches().size(); ++i) {
    const QColor c = RegionColors::swatches()[i];
    auto* swatch = new QToolButton(colorRow);
    swatch->setObjectName(QStringLiteral("editor-color-%1").arg(i));
    swatch->setFixedSize(20, 20);
    swatch->setStyleSheet(QStringLiteral("QToolButton{background:%1;border-radius:10px;border:none;}").arg(c.name()));
    connect(swatch, &QToolButton::clicked, this, [this, c] {
      m_color = c;
      m_canvas->update();
    });
    colorLayout->addWidget(swatch);
  }
  flow->addWidget(colorRow);
  // Builds one captioned slider. The outer lambda may capture by reference because it runs only
  // inside the constructor; the handler it connects outlives the constructor and so copies what it
  // needs. It is connected after the range and value are set, as the canvas does not exist yet.
  auto slider = [&](const QString& caption, const char* name, int lo, int hi, int value, auto onChange, auto valueText) {
    auto* box = new QWidget(controls);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(caption, box));
    auto* s = new QSlider(Qt::Horizontal, box);
    s->setObjectName(QString::fromLatin1(name));
    // Named by its caption; the value as shown beside it (a reader would
    // say the raw step).
    s->setAccessibleName(caption);
    s->setAccessibleDescription(valueText(value));
    s->setFixedWidth(160);
    s->setRange(lo, hi);
    s->setValue(value);
    auto* shown = new QLabel(valueText(value), box);
    row->addWidget(s);
    row->addWidget(shown);
    connect(s, &QSlider::valueChanged, this, [this, s, shown, onChange, valueText](int v) {
      onChange(v);
      shown->setText(valueText(v));
      s->setAccessibleDescription(valueText(v));
      m_canvas->update();
    });
    flow->addWidget(box);
  };
  // Opacity 0.1 to 0.9 in 8 steps; thickness 2 to 30 in steps of 2.
  slider(t.text(tx::coreOpacity), "editor-opacity", 1, 9, static_cast<int>(std::lround(m_opacity * 10)),
         [this](int v) { m_opacity = v / 10.0; }, [](int v) { return QString::number(v / 10.0, 'f', 1); });
  // Sliders hold whole steps, so a step stands for two units of thickness. A stroke width of 7
  // starts at step 4, shown as 8, while m_thickness stays 7 until the slider is moved.
  slider(t.text(tx::coreThickness), "editor-thickness", 1, 15, std::clamp(static_cast<int>(std::lround(m_thickness / 2)), 1, 15),
         [this](int v) { m_thickness = v * 2.0; }, [](int v) { return QString::number(v * 2); });
  column->addWidget(controls);

  m_canvas = new Canvas(this);
  column->addWidget(m_canvas, 1);

  auto* bottom = new QHBoxLayout;
  m_cancel = new HalvixButton(t.text(tx::commonCancel), [this] { cancel(); }, HalvixButtonVariant::secondary, HalvixButtonSize::md, this);
  m_cancel->setObjectName(QStringLiteral("editor-cancel"));
  m_draft = new HalvixButton(t.text(tx::coreSaveAsDraft), [this] { saveDraft(); }, HalvixButtonVariant::primary, HalvixButtonSize::md, this);
  m_draft->setObjectName(QStringLiteral("editor-save-draft"));
  bottom->addWidget(m_cancel, 1);
  bottom->addWidget(m_draft, 1);
  column->addLayout(bottom);

  // Started last, because the coroutine updates the canvas when decoding ends.
  fireAndForget(resolveImageSize(), QStringLiteral("pictureEditor.decode"));
}

// Running coroutines hold their own copy of m_alive, so they can still read the flag after the
// page is gone.
PictureEditorScreen::~PictureEditorScreen() { *m_alive = false; }

QCoro::Task<> PictureEditorScreen::resolveImageSize() {
  const auto alive = m_alive;
  const QByteArray bytes = m_request.bytes;
  QFuture<std::optional<EditorPicture>> decoding = QtConcurrent::run(&backgroundPool(), [bytes] { return decodePicture(bytes); });
  const std::optional<EditorPicture> picture = co_await decoding;
  // Must come before any member is used: the page may have been destroyed while the picture was
  // decoding.
  if (!*alive) co_return;
  if (picture) {
    // The points were measured on the size known so far, so they are rescaled from it to the
    // decoded size, and both members are replaced together.
    const std::optional<QSizeF> basis = m_imageSize ? m_imageSize : m_request.imageSize;
    const QList<Point> source = m_points.isEmpty() ? m_request.points : m_points;
    const QSizeF decoded(picture->size);
    m_points = scalePoints(source, basis, decoded);
    m_imageSize = decoded;
    m_display = picture->display;
  } else {
    // A picture that cannot be decoded still makes the page ready: the requested size and points
    // stay, and marking goes on over the plain surface.
    if (!m_imageSize) m_imageSize = m_request.imageSize;
    if (m_points.isEmpty()) m_points = m_request.points;
  }
  m_ready = true;
  m_canvas->update();
  Q_EMIT readyChanged();
}

// For a box, a tap starts again with both corners on the same spot. For a region it adds one
// corner to those already there, so an outline can be built tap by tap.
void PictureEditorScreen::tapDown(const QPointF& at) {
  const Point p = toOriginal(at, m_displaySize, m_imageSize);
  if (m_shape == u"box") {
    m_points = {p, p};
  } else {
    // With no picture size, the canvas size of this moment becomes the coordinate space. The raw
    // position kept in p already fits it, as the scale would be 1 and the offset 0.
    if (!m_imageSize) m_imageSize = m_displaySize;
    m_points.append(p);
  }
  m_canvas->update();
}

// Drops all earlier points, including the one the press has just added, and begins a new stroke. A
// box gets two corners at once, because dragUpdate() moves the last point.
void PictureEditorScreen::dragStart(const QPointF& at) {
  if (!m_imageSize) m_imageSize = m_displaySize;
  const Point p = toOriginal(at, m_displaySize, m_imageSize);
  m_points = {p};
  if (m_shape == u"box") m_points.append(p);
  m_canvas->update();
}

void PictureEditorScreen::dragUpdate(const QPointF& at) {
  const Point p = toOriginal(at, m_displaySize, m_imageSize);
  // The corners are not sorted: dragging up and to the left leaves the first point with the larger
  // coordinates.
  if (m_shape == u"box") {
    if (!m_points.isEmpty()) m_points.last() = p;
  } else {
    m_points.append(p);
  }
  m_canvas->update();
}

QSizeF PictureEditorScreen::drawSize() const { return m_imageSize.value_or(m_displaySize); }

// The points mean something only relative to drawWidth and drawHeight, so the entry carries both.
// The line thickness is not part of it.
QVariantMap PictureEditorScreen::pendingEntry() const {
  QVariantList points;
  for (const Point& p : m_points) points.append(QVariantMap{{QStringLiteral("x"), p.x}, {QStringLiteral("y"), p.y}});
  const QSizeF size = drawSize();
  QVariantMap entry{{QStringLiteral("bytes"), m_request.bytes},
                    {QStringLiteral("label"), m_request.label},
                    {QStringLiteral("type"), m_request.type},
                    {QStringLiteral("points"), points},
                    {QStringLiteral("drawWidth"), size.width()},
                    {QStringLiteral("drawHeight"), size.height()},
                    {QStringLiteral("shape"), m_shape},
                    {QStringLiteral("colorHex"), RegionColors::toHex(m_color)},
                    {QStringLiteral("opacity"), m_opacity}};
  if (!m_request.editingId.isEmpty()) entry.insert(QStringLiteral("editingId"), m_request.editingId);
  return entry;
}

void PictureEditorScreen::saveDraft() {
  if (m_saving) return;
  if (m_points.isEmpty()) {
    MessageService::show(AppLocalizations::of(this).text(tx::coreDrawRegionFirst));
    return;
  }
  finish(QVariantMap{{QStringLiteral("pending"), pendingEntry()}});
}

// Updates an existing region; without an editingId it falls back to saveDraft(). On failure the
// page stays open with its buttons enabled again, so the user can retry.
QCoro::Task<> PictureEditorScreen::save() {
  if (m_saving) co_return;
  if (m_points.isEmpty()) {
    MessageService::show(AppLocalizations::of(this).text(tx::coreDrawRegionFirst));
    co_return;
  }
  if (m_request.editingId.isEmpty()) {
    saveDraft();
    co_return;
  }
  const auto alive = m_alive;
  // Looked up before the first wait, so the text is ready whatever happens afterwards.
  const QString failed = AppLocalizations::of(this).text(tx::coreUpdateFailed);
  setSaving(true);
  bool ok = false;
  try {
    const AuthSession session = co_await AuthStorage::read();
    if (!*alive) co_return;
    // Copied into the coroutine's frame, where the values last until the update ends, even if the
    // page goes away. The shape, colour and slider controls stay enabled during a save, and
    // changes made there do not reach the update under way.
    const QString userId = session.userId.value_or(QString());
    const QString editingId = m_request.editingId;
    const QList<Point> points = m_points;
    const QString color = RegionColors::toHex(m_color);
    const QString shape = m_shape;
    const QString type = m_request.type;
    const QSizeF size = drawSize();
    const double height = size.height();
    const double width = size.width();
    const double opacity = m_opacity;
    // Height is passed before width; both are doubles, so swapping them would still compile.
    co_await PicturesService::updateBoundingBox(userId, editingId, points, color, shape, type, height, width, opacity);
    ok = true;
  } catch (const std::exception&) {
    // Shown below; the page stays open with the region as it is.
  }
  // Checked again after the try block, since the update can end, or throw, after the page was
  // destroyed.
  if (!*alive) co_return;
  setSaving(false);
  if (!ok) {
    MessageService::show(failed);
    co_return;
  }
  finish(QVariantMap{{QStringLiteral("updated"), true}});
}

// Refused during a save, so the page cannot report a cancel for a change that is still being
// written.
void PictureEditorScreen::cancel() {
  if (!m_saving) finish({});
}

void PictureEditorScreen::setSaving(bool on) {
  m_saving = on;
  // m_save is null for a new picture, hence the test on each button.
  for (HalvixButton* b : {m_cancel, m_draft, m_save})
    if (b) b->setEnabled(!on);
  if (m_save) m_save->setLoading(on);
}

// Emits at most once. A second click while the page is closing would otherwise send a second
// answer to the route.
void PictureEditorScreen::finish(QVariantMap answer) {
  if (m_finished) return;
  m_finished = true;
  Q_EMIT finished(std::move(answer));
}
