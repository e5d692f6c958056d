#pragma once

// A face label as a chip of the AI Config tab: the person's face, cut out of
// the label's preview picture along the drawn region, and the label. A tap
// on the face opens the whole picture with its region; a tap elsewhere
// toggles the chip.
//
// Decoded pictures and cut-out faces stay in two caches costed in bytes
// (64 MiB each) for the run of the application; a picture pushed out is
// decoded again when next shown. Decoding and cutting run off the UI
// thread; the chip shows its placeholder meanwhile.

#include "core/services/vision/pictures_service.h"

#include <QColor>
#include <QDialog>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QPainter;

// "#RRGGBB", "0xAARRGGBB" and the like; anything else (or nothing) is green.
QColor parseHexColor(const QString& text);

class FaceImageCaches {
public:
  static constexpr qint64 capacityBytes = 64LL * 1024 * 1024;

  // The picture id, "_" and a hash of its base64 text.
  static QString fullKey(const PictureItem& picture);
  // The crop in picture pixels: nullopt for a region wholly right of or
  // below the picture.
  static std::optional<QRect> cropRect(const QList<Point>& points, QSize pictureSize);
  // The decoded picture; null when the base64 text or the image does not decode.
  static QCoro::Task<QImage> fullImage(PictureItem picture);
  // The face cut out along the region (the whole picture without points);
  // null when it cannot be made.
  static QCoro::Task<QImage> face(PictureItem picture);
  static void clear();
  // What both caches hold, in bytes.
  static qint64 bytes();

  static int fullEntries();
  static int cropEntries();
  static int decodes();
};

// The painter of a picture's region over the picture fitted inside an area.
class FaceBoundingBoxPainter {
public:
  // The rectangle in the area's coordinates; none for fewer than 2 points.
  static std::optional<QRectF> boxFor(const QList<Point>& points, QSizeF area, QSizeF pictureSize);
  static void paint(QPainter& painter, QSizeF area, const QList<Point>& points, const QColor& color, qreal opacity,
                    QSizeF pictureSize);
};

// A picture's face, scaled to cover; a grey face until it is ready, and
// when it cannot be made.
class CroppedFaceImage : public QWidget {
  Q_OBJECT
public:
  explicit CroppedFaceImage(PictureItem picture, QWidget* parent = nullptr);
  bool hasImage() const { return !m_image.isNull(); }
  bool isRound() const { return m_round; }
  void setRound(bool round, const QColor& border = QColor());

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QCoro::Task<> load();
  PictureItem m_picture;
  QImage m_image;
  bool m_round = false;
  QColor m_border;
};

// The whole picture with its region, as the chip's face opens it.
class FullPictureDialog : public QDialog {
  Q_OBJECT
public:
  // Null (logged) when the picture does not decode.
  static FullPictureDialog* open(QWidget* parent, const PictureItem& picture);
  QWidget* pictureArea() const { return m_area; }
  // 224 for a size the picture does not give.
  static QSizeF pictureSizeOf(const PictureItem& picture);

private:
  FullPictureDialog(QWidget* parent, const PictureItem& picture, QImage image, QColor color);
  QWidget* m_area = nullptr;
};

class FaceLabelChip : public QWidget {
  Q_OBJECT
public:
  FaceLabelChip(QString label, bool selected, std::optional<PictureItem> preview, std::function<void()> onTap,
                QWidget* parent = nullptr);
  const QString& label() const { return m_label; }
  bool isSelected() const { return m_selected; }
  // The face in front of the label; null for the plain circle.
  CroppedFaceImage* faceImage() const { return m_face; }
  QRect faceRect() const;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  QString m_label;
  bool m_selected = false;
  std::optional<PictureItem> m_preview;
  std::function<void()> m_onTap;
  CroppedFaceImage* m_face = nullptr;
};
