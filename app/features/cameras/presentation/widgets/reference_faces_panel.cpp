#include "features/cameras/presentation/widgets/reference_faces_panel.h"

#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "l10n/keys/cameras.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int kThumbSize = 30;
constexpr int kRowWidth = 120;

QPixmap thumbPixmap(ReferenceFacesPanel::Thumb kind, const QImage& picture, qreal dpr) {
  QPixmap px(QSize(kThumbSize, kThumbSize) * dpr);
  px.setDevicePixelRatio(dpr);
  px.fill(Qt::transparent);
  QPainter p(&px);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath square;
  square.addRoundedRect(QRectF(0, 0, kThumbSize, kThumbSize), 4, 4);
  if (kind == ReferenceFacesPanel::Thumb::picture) {
    // Cropped to fill the square.
    const QSizeF scaled = QSizeF(picture.size()).scaled(QSizeF(kThumbSize, kThumbSize), Qt::KeepAspectRatioByExpanding);
    p.setClipPath(square);
    p.drawImage(QRectF((kThumbSize - scaled.width()) / 2, (kThumbSize - scaled.height()) / 2, scaled.width(), scaled.height()),
                picture);
    return px;
  }
  p.fillPath(square, QColor(0x9E, 0x9E, 0x9E));
  const QString icon = kind == ReferenceFacesPanel::Thumb::face        ? QStringLiteral("assets/icons/smile.svg")
                       : kind == ReferenceFacesPanel::Thumb::unreadable ? QStringLiteral("assets/icons/error.svg")
                                                                        : QStringLiteral("assets/icons/image-off.svg");
  p.drawPixmap(QPointF(5, 5), HalvixGlyphs::svg(icon, kThumbSize - 10, Qt::white, dpr));
  return px;
}

QImage decodePreview(const QString& base64) {
  // A data address or the bare Base64 text.
  const qsizetype comma = base64.indexOf(u',');
  const QString payload = base64.startsWith(QLatin1String("data:")) && comma > 0 ? base64.mid(comma + 1) : base64;
  return QImage::fromData(QByteArray::fromBase64(payload.toLatin1()));
}

}  // namespace

ReferenceFacesPanel::Thumb ReferenceFacesPanel::thumbFor(const QString& label, const Previews& previews, QImage* decoded) {
  const auto it = previews.constFind(label);
  if (it == previews.constEnd()) return Thumb::face;
  if (!it->has_value() || (*it)->imageBase64.isEmpty()) return Thumb::noPicture;
  const QImage image = decodePreview((*it)->imageBase64);
  if (image.isNull()) return Thumb::unreadable;
  if (decoded) *decoded = image;
  return Thumb::picture;
}

ReferenceFacesPanel* ReferenceFacesPanel::build(const QStringList& labels, const Previews& previews, QWidget* parent) {
  if (labels.isEmpty()) return nullptr;
  return new ReferenceFacesPanel(labels, previews, parent);
}

ReferenceFacesPanel::ReferenceFacesPanel(const QStringList& labels, const Previews& previews, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("camera-reference-faces"));
  setAttribute(Qt::WA_TranslucentBackground);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 6, 8, 6);
  column->setSpacing(4);
  auto* title = new QLabel(AppLocalizations::of(this).text(tx::camerasReferenceFaces));
  title->setObjectName(QStringLiteral("camera-reference-faces-title"));
  HalvixPaint::styleLabel(title, HalvixPaint::font(QStringLiteral("Inter"), 700, 11), Qt::white);
  column->addWidget(title);
  const QFont nameFont = HalvixPaint::font(QStringLiteral("Inter"), 700, 11);
  for (const QString& label : labels) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("camera-reference-face:") + label);
    row->setMaximumWidth(kRowWidth);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    QImage picture;
    const Thumb kind = thumbFor(label, previews, &picture);
    auto* thumb = new QLabel;
    thumb->setObjectName(QStringLiteral("camera-reference-face-thumb"));
    thumb->setFixedSize(kThumbSize, kThumbSize);
    thumb->setProperty("thumb", int(kind));
    thumb->setPixmap(thumbPixmap(kind, picture, devicePixelRatioF()));
    line->addWidget(thumb);
    auto* name = new QLabel;
    name->setObjectName(QStringLiteral("camera-reference-face-name"));
    HalvixPaint::styleLabel(name, nameFont, Qt::white);
    name->setText(QFontMetrics(nameFont).elidedText(label, Qt::ElideRight, kRowWidth - kThumbSize - 6));
    name->setToolTip(label);
    line->addWidget(name, 1);
    column->addWidget(row);
  }
}

void ReferenceFacesPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 8, 8);
  p.fillPath(shape, QColor(0, 0, 0, 0x8A));
}
