#pragma once

// A received or sent picture on a black page: contained in the screen, a
// tap or the close button leaves, and the menu (button or long press)
// offers the message's actions and, for a usable local copy, saving and a
// sticker. The owner passes `close`, which leaves the page.

#include "features/messages/presentation/widgets/media_action_menu.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;

class FullscreenImagePage : public QWidget {
public:
  FullscreenImagePage(QImage image, QString semanticLabel, std::optional<QString> localPath,
                      std::optional<ChatMediaActions> actions, std::function<void()> close, QWidget* parent = nullptr);

  bool canSave() const;
  void openMenu();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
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
};
