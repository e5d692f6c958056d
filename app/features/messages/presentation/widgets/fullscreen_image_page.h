#pragma once

// A received or sent picture on a black page: contained in the screen, the
// wheel magnifies it up to five times and a drag then moves it within its
// edges; a tap, a swipe down, Escape or the close button leaves, and the
// menu (button or long press) offers the message's actions and, for a
// usable local copy, saving and a sticker. The owner passes `close`, which
// leaves the page.

#include "features/messages/presentation/widgets/media_action_menu.h"

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;

class FullscreenImagePage : public QWidget {
public:
  FullscreenImagePage(QImage image, QString semanticLabel, std::optional<QString> localPath,
                      std::optional<ChatMediaActions> actions, std::function<void()> close, QWidget* parent = nullptr);

  static constexpr qreal maxZoom = 5.0;

  bool canSave() const;
  void openMenu();
  qreal zoom() const { return m_zoom; }
  QPointF pan() const { return m_pan; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  QSizeF shownSize() const;
  void clampPan();
  QCoro::Task<> showMenu();
  QCoro::Task<> save();
  QCoro::Task<> createSticker();

  QImage m_image;
  std::optional<QString> m_localPath;
  std::optional<ChatMediaActions> m_actions;
  std::function<void()> m_close;
  QToolButton* m_menuButton = nullptr;
  QToolButton* m_closeButton = nullptr;
  qint64 m_pressedAt = -1;
  QPointF m_pressPoint, m_lastPoint;
  bool m_moved = false;
  qreal m_zoom = 1.0;
  QPointF m_pan;
};
