#include "features/cameras/presentation/widgets/face_label_chip.h"

#include "core/app_root/account_kept.h"
#include "core/app_root/account_session.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/runtime/async.h"
#include "l10n/keys/common.h"
#include "core/runtime/background_pool.h"

#include <QCache>
#include <QDebug>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// The account's decoded face pictures and their cut-out faces.
struct FacePicturesKept {
  QCache<QString, QImage> full{FaceImageCaches::capacityBytes};
  QCache<QString, QImage> crops{FaceImageCaches::capacityBytes};
  // Decodes under way, so chips showing one picture share one decode.
  QHash<QString, std::shared_ptr<Completer<QImage>>> decoding;
  // Bumped by every clearing, so a decode that began before it keeps nothing.
  quint64 generation = 0;
};

FacePicturesKept& facePicturesKept() { return AccountKept::current().table<FacePicturesKept>(); }
const FacePicturesKept* facePicturesKeptIfAny() {
  AccountKept* kept = AccountKept::currentIfAny();
  return kept ? kept->find<FacePicturesKept>() : nullptr;
}

int faceChipDecodeCount = 0;

qsizetype faceChipCost(const QImage& image) { return std::max<qsizetype>(1, image.sizeInBytes()); }

QImage faceChipDecode(const QString& base64) {
  const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return {};
  QImage image;
  image.loadFromData(*decoded);
  return image;
}

void faceChipPlaceholder(QPainter& p, const QRect& r, const QColor& background, const QColor& glyph, int size) {
  p.setPen(Qt::NoPen);
  p.setBrush(background);
  p.drawEllipse(r);
  const QPixmap face = HalvixGlyphs::pixmap(HalvixGlyph::person, size, glyph);
  p.drawPixmap(r.center() - QPoint(size / 2, size / 2), face);
}

}  // namespace

QColor parseHexColor(const QString& text) {
  const QColor green(Qt::green);
  QString t = text.trimmed();
  if (t.isEmpty()) return green;
  t.remove(u'#');
  if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) t = t.mid(2);
  if (t.size() != 6 && t.size() != 8) return green;
  bool ok = false;
  const quint32 value = t.toUInt(&ok, 16);
  if (!ok) return green;
  const quint32 argb = t.size() == 6 ? (0xFF000000u | value) : value;
  return QColor::fromRgba(argb);
}

QString FaceImageCaches::fullKey(const PictureItem& picture) {
  return picture.id + u'_' + QString::number(qHash(picture.imageBase64));
}

std::optional<QRect> FaceImageCaches::cropRect(const QList<Point>& points, QSize size) {
  if (points.isEmpty() || size.isEmpty()) return std::nullopt;
  double minX = std::numeric_limits<double>::max(), minY = minX;
  double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
  for (const Point& pt : points) {
    minX = std::min(minX, pt.x);
    minY = std::min(minY, pt.y);
    maxX = std::max(maxX, pt.x);
    maxY = std::max(maxY, pt.y);
  }
  const int x = int(std::clamp(minX, 0.0, double(size.width())));
  const int y = int(std::clamp(minY, 0.0, double(size.height())));
  if (x >= size.width() || y >= size.height()) return std::nullopt;
  const int w = int(std::clamp(maxX - minX, 1.0, double(size.width() - x)));
  const int h = int(std::clamp(maxY - minY, 1.0, double(size.height() - y)));
  return QRect(x, y, w, h);
}

QCoro::Task<QImage> FaceImageCaches::fullImage(PictureItem picture) {
  if (picture.imageBase64.isEmpty()) co_return QImage();
  const QString key = fullKey(picture);
  FacePicturesKept& kept = facePicturesKept();
  if (const QImage* held = kept.full.object(key)) co_return *held;
  if (const auto it = kept.decoding.find(key); it != kept.decoding.end()) {
    const std::shared_ptr<Completer<QImage>> shared = *it;
    co_return co_await shared->future();
  }
  auto done = std::make_shared<Completer<QImage>>();
  kept.decoding.insert(key, done);
  const quint64 generation = kept.generation;
  const SessionGuard session;
  ++faceChipDecodeCount;
  QFuture<QImage> decoding = QtConcurrent::run(&backgroundPool(), faceChipDecode, picture.imageBase64);
  const QImage image = co_await decoding;
  // The account that asked may have gone meanwhile, and its pictures with it.
  if (session) {
    FacePicturesKept& now = facePicturesKept();
    now.decoding.remove(key);
    if (!image.isNull() && generation == now.generation) now.full.insert(key, new QImage(image), faceChipCost(image));
  }
  done->complete(image);
  co_return image;
}

QCoro::Task<QImage> FaceImageCaches::face(PictureItem picture) {
  // The account that asks; its crops go nowhere once it has gone.
  const SessionGuard session;
  QImage full = co_await fullImage(picture);
  if (full.isNull()) {
    if (!picture.imageBase64.isEmpty())
      qDebug().noquote() << "[CroppedFaceImage] Error cropping: the picture of" << picture.label << "does not decode";
    co_return QImage();
  }
  if (picture.points.isEmpty()) co_return full;
  const std::optional<QRect> rect = cropRect(picture.points, full.size());
  if (!rect) {
    qDebug().noquote() << "[CroppedFaceImage] Error cropping: the region of" << picture.label << "lies outside";
    co_return QImage();
  }
  const QString key = fullKey(picture) + QStringLiteral("_%1_%2_%3_%4").arg(rect->x()).arg(rect->y()).arg(rect->width()).arg(rect->height());
  if (!session) co_return full.copy(*rect);
  if (const QImage* held = facePicturesKept().crops.object(key)) co_return *held;
  const quint64 generation = facePicturesKept().generation;
  const QRect r = *rect;
  QFuture<QImage> cutting = QtConcurrent::run(&backgroundPool(), [full, r] { return full.copy(r); });
  const QImage crop = co_await cutting;
  if (session && !crop.isNull() && generation == facePicturesKept().generation)
    facePicturesKept().crops.insert(key, new QImage(crop), faceChipCost(crop));
  co_return crop;
}

void FaceImageCaches::clear() {
  AccountKept* accountKept = AccountKept::currentIfAny();
  FacePicturesKept* kept = accountKept ? accountKept->find<FacePicturesKept>() : nullptr;
  if (!kept) return;
  ++kept->generation;
  kept->full.clear();
  kept->crops.clear();
}

qint64 FaceImageCaches::bytes() {
  const FacePicturesKept* kept = facePicturesKeptIfAny();
  return kept ? kept->full.totalCost() + kept->crops.totalCost() : 0;
}

int FaceImageCaches::fullEntries() {
  const FacePicturesKept* kept = facePicturesKeptIfAny();
  return kept ? int(kept->full.count()) : 0;
}
int FaceImageCaches::cropEntries() {
  const FacePicturesKept* kept = facePicturesKeptIfAny();
  return kept ? int(kept->crops.count()) : 0;
}
int FaceImageCaches::decodes() { return faceChipDecodeCount; }

std::optional<QRectF> FaceBoundingBoxPainter::boxFor(const QList<Point>& points, QSizeF area, QSizeF pictureSize) {
  if (points.size() < 2 || pictureSize.isEmpty()) return std::nullopt;
  const qreal s = std::min(area.width() / pictureSize.width(), area.height() / pictureSize.height());
  const qreal ox = (area.width() - pictureSize.width() * s) / 2;
  const qreal oy = (area.height() - pictureSize.height() * s) / 2;
  qreal minX = points.first().x, maxX = minX, minY = points.first().y, maxY = minY;
  for (const Point& p : points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  return QRectF(QPointF(minX * s + ox, minY * s + oy), QPointF(maxX * s + ox, maxY * s + oy));
}

void FaceBoundingBoxPainter::paint(QPainter& painter, QSizeF area, const QList<Point>& points, const QColor& color,
                                   qreal opacity, QSizeF pictureSize) {
  const std::optional<QRectF> box = boxFor(points, area, pictureSize);
  if (!box) return;
  QColor fill = color;
  fill.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
  painter.save();
  painter.setPen(QPen(color, 3));
  painter.setBrush(fill);
  painter.drawRect(*box);
  painter.restore();
}

CroppedFaceImage::CroppedFaceImage(PictureItem picture, QWidget* parent)
    : QWidget(parent), m_picture(std::move(picture)) {
  fireAndForget(load(), QStringLiteral("cameras.faceChip.load"));
}

void CroppedFaceImage::setRound(bool round, const QColor& border) {
  m_round = round;
  m_border = border;
  update();
}

QCoro::Task<> CroppedFaceImage::load() {
  QPointer<CroppedFaceImage> self(this);
  PictureItem picture = m_picture;
  const QImage image = co_await FaceImageCaches::face(picture);
  if (!self) co_return;
  m_image = image;
  update();
}

void CroppedFaceImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRect r = rect();
  if (m_round) {
    QPainterPath clip;
    clip.addEllipse(QRectF(r));
    p.setClipPath(clip);
  }
  if (m_image.isNull()) {
    faceChipPlaceholder(p, r, hv(this).surfaceAlt, hv(this).textMuted, 20);
  } else {
    // Cover: the face fills the area, cut at its longer side.
    const QSizeF scaled = QSizeF(m_image.size()).scaled(QSizeF(r.size()), Qt::KeepAspectRatioByExpanding);
    const QRectF target(QPointF(r.center()) - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
    p.drawImage(target, m_image);
  }
  if (m_round && m_border.isValid()) {
    p.setClipping(false);
    p.setPen(QPen(m_border, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(r).adjusted(0.75, 0.75, -0.75, -0.75));
  }
}

namespace {

class FacePictureArea : public QWidget {
public:
  FacePictureArea(QImage image, PictureItem picture, QColor color, QWidget* parent)
      : QWidget(parent), m_image(std::move(image)), m_picture(std::move(picture)), m_color(color) {
    setObjectName(QStringLiteral("face-picture-area"));
    setMinimumSize(200, 200);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    p.drawImage(QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), m_image);
    FaceBoundingBoxPainter::paint(p, QSizeF(size()), m_picture.points, m_color, m_picture.opacity,
                                  FullPictureDialog::pictureSizeOf(m_picture));
  }

private:
  QImage m_image;
  PictureItem m_picture;
  QColor m_color;
};

}  // namespace

QSizeF FullPictureDialog::pictureSizeOf(const PictureItem& picture) {
  const double w = picture.imageWidth.value_or(0) > 0 ? *picture.imageWidth : 224;
  const double h = picture.imageHeight.value_or(0) > 0 ? *picture.imageHeight : 224;
  return QSizeF(w, h);
}

FullPictureDialog::FullPictureDialog(QWidget* parent, const PictureItem& picture, QImage image, QColor color)
    : QDialog(parent) {
  setObjectName(QStringLiteral("face-full-picture"));
  setAttribute(Qt::WA_DeleteOnClose);
  setMaximumSize(700, 700);
  resize(std::min(700, std::max(320, image.width())), std::min(700, std::max(320, image.height() + 56)));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  auto* header = new QHBoxLayout;
  auto* title = new QLabel(picture.label, this);
  QFont f = title->font();
  f.setPointSize(18);
  f.setBold(true);
  title->setFont(f);
  header->addWidget(title, 1);
  auto* close = new QPushButton(this);
  close->setObjectName(QStringLiteral("face-full-picture-close"));
  close->setFlat(true);
  close->setIcon(QIcon(HalvixGlyphs::pixmap(HalvixGlyph::close, 20, hv(this).text)));
  close->setToolTip(AppLocalizations::of(this).text(tx::commonClose));
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  header->addWidget(close);
  column->addLayout(header);
  m_area = new FacePictureArea(std::move(image), picture, color, this);
  column->addWidget(m_area, 1);
}

FullPictureDialog* FullPictureDialog::open(QWidget* parent, const PictureItem& picture) {
  const QImage image = faceChipDecode(picture.imageBase64);
  if (image.isNull()) {
    qDebug().noquote() << "[FaceLabelChip] Error showing full image: the picture of" << picture.label
                       << "does not decode";
    return nullptr;
  }
  auto* dialog = new FullPictureDialog(parent, picture, image, parseHexColor(picture.colorHex));
  dialog->show();
  return dialog;
}

FaceLabelChip::FaceLabelChip(QString label, bool selected, std::optional<PictureItem> preview,
                             std::function<void()> onTap, QWidget* parent)
    : QWidget(parent),
      m_label(std::move(label)),
      m_selected(selected),
      m_preview(std::move(preview)),
      m_onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("face-label-chip"));
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  if (m_preview && !m_preview->imageBase64.isEmpty()) {
    m_face = new CroppedFaceImage(*m_preview, this);
    m_face->setRound(true, m_selected ? QColor(Qt::white) : QColor(0x9E, 0x9E, 0x9E));
    m_face->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_face->setGeometry(faceRect());
  }
  setFixedSize(sizeHint());
}

QRect FaceLabelChip::faceRect() const {
  const int x = layoutDirection() == Qt::RightToLeft ? width() - 6 - 32 : 6;
  return QRect(x, (height() - 32) / 2, 32, 32);
}

QSize FaceLabelChip::sizeHint() const {
  QFont f = font();
  f.setPointSize(13);
  f.setWeight(QFont::Medium);
  const int text = QFontMetrics(f).horizontalAdvance(m_label);
  return QSize(6 + 32 + 6 + text + (m_selected ? 4 + 16 : 0) + 12, 42);
}

void FaceLabelChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const HalvixColors c = hv(this);
  const QColor fill = m_selected ? QColor(0x2E, 0x7D, 0x32) : c.surfaceAlt;
  const QColor border = m_selected ? QColor(0x1B, 0x5E, 0x20) : c.border;
  const QColor ink = m_selected ? QColor(Qt::white) : c.text;
  p.setPen(QPen(border, 1.5));
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 20, 20);
  if (m_face) {
    m_face->setGeometry(faceRect());
  } else {
    faceChipPlaceholder(p, faceRect(), m_selected ? QColor(255, 255, 255, 70) : c.surface,
                        m_selected ? QColor(Qt::white) : c.textMuted, 18);
  }
  QFont f = font();
  f.setPointSize(13);
  f.setWeight(QFont::Medium);
  p.setFont(f);
  p.setPen(ink);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int textStart = 6 + 32 + 6;
  const int textWidth = QFontMetrics(f).horizontalAdvance(m_label);
  QRect textRect(rtl ? width() - textStart - textWidth : textStart, 0, textWidth, height());
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, m_label);
  if (m_selected) {
    const int x = rtl ? textRect.left() - 4 - 16 : textRect.right() + 4;
    p.drawPixmap(x, (height() - 16) / 2, HalvixGlyphs::pixmap(HalvixGlyph::checkCircle, 16, Qt::white));
  }
}

void FaceLabelChip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  if (m_face && faceRect().contains(event->position().toPoint())) {
    (void)FullPictureDialog::open(window(), *m_preview);
    return;
  }
  if (m_onTap) m_onTap();
}
