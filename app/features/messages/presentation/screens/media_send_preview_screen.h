#pragma once

// The black page between picking files and sending them: the current item
// full size, a strip of thumbnails to pick, drag into another place or
// remove (with an add tile for more images), the image quality and a
// caption. It ends with the controller's request, or with nothing.

#include "features/messages/presentation/controller/media_send_preview_controller.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class MediaSendPreviewScreen : public QWidget {
  Q_OBJECT
public:
  MediaSendPreviewScreen(QList<MediaSendItem> items, MediaSendPreviewController::AddMore addMore = {},
                         QString recipientName = {}, QWidget* parent = nullptr);
  ~MediaSendPreviewScreen() override;

  MediaSendPreviewController& controller() { return m_controller; }

protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void rebuild();
  void rebuildStrip();
  void showPreview();

  MediaSendPreviewController m_controller;
  QLabel* m_title = nullptr;
  QToolButton* m_quality = nullptr;
  QLabel* m_preview = nullptr;
  QWidget* m_strip = nullptr;
  QHBoxLayout* m_thumbs = nullptr;
  QPlainTextEdit* m_caption = nullptr;
  QToolButton* m_send = nullptr;
  int m_dragFrom = -1;
};
