#pragma once

// The Train Model page ("/dashboard/upload"): labels as chips, the chosen
// label's stored pictures with their regions, the 16:9 drawing area, and
// the queue with its uploads, a progress bar and a Cancel.

#include "features/misc/presentation/controller/uploads_controller.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QWidget>

#include <functional>

class QVBoxLayout;
class QLineEdit;
class QComboBox;

class UploadsScreen : public QWidget {
  Q_OBJECT
public:
  explicit UploadsScreen(UploadsPorts ports = {}, QWidget* parent = nullptr);
  ~UploadsScreen() override;
  UploadsController* controller() const { return m_controller; }

  static void registerRoute();

private:
  UploadsPorts fillPorts(UploadsPorts ports);
  void render();
  QWidget* thumb(const QByteArray& bytes, const QString& url, const QList<Point>& points, const QString& shape,
                 const QColor& color, double opacity, QSizeF space, QSize size, double boxStroke, double lineStroke,
                 bool filled, const char* name);

  UploadsController* m_controller = nullptr;
  QVBoxLayout* m_body = nullptr;
  QLineEdit* m_newLabel = nullptr;
  QComboBox* m_newType = nullptr;
  bool m_renderQueued = false;
  std::function<QCoro::Task<std::optional<QByteArray>>(QUrl)> m_fetchImage;
  // Pictures the server gave by address, fetched once per page.
  QHash<QString, QImage> m_fetched;
  QSet<QString> m_fetching;
};
