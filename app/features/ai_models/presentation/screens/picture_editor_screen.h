#pragma once

// The page on which one region is drawn over a training picture: a box by
// dragging, or an outline by clicking its points. Save sends the region of a
// stored picture straight to the backend and answers {"updated": true};
// for a new picture, and from "Save as draft", it answers {"pending": …}
// with the image, the points in the image's pixel space and that space's
// size. Leaving answers nothing.

#include "features/ai_models/presentation/controller/ai_detector_controller.h"

#include <QImage>
#include <QVariantMap>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class Navigator;
class QLabel;

class PictureEditorScreen : public QWidget {
  Q_OBJECT
public:
  // Pushes the page as a full-screen dialog and answers what it closed with.
  static QCoro::Task<QVariantMap> open(Navigator& navigator, PictureEditorRequest request);

  explicit PictureEditorScreen(PictureEditorRequest request, QWidget* parent = nullptr);
  ~PictureEditorScreen() override;

  const QList<Point>& points() const { return m_points; }
  void setPoints(QList<Point> points);
  QSize imageSize() const { return m_image.size(); }
  // {"pending": …}; empty without a region.
  QVariantMap pendingAnswer() const;
  QCoro::Task<> save();
  void saveAsDraft();
  void cancel();
  QString statusText() const;

Q_SIGNALS:
  void finished(QVariantMap answer);

private:
  class Canvas;
  void finish(QVariantMap answer);
  bool hasRegion() const;

  PictureEditorRequest m_request;
  QImage m_image;
  QList<Point> m_points;
  bool m_finished = false;
  Canvas* m_canvas = nullptr;
  QLabel* m_status = nullptr;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
