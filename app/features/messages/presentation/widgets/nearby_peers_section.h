#pragma once

// The inbox's nearby section: the other copies of the app on this network
// while the app works in local-only mode, each with a voice call, a video
// call and a message button. It takes no room outside local-only mode.

#include <QPointer>
#include <QWidget>

class MessagesHomeController;
class QVBoxLayout;

class NearbyPeersSection final : public QWidget {
  Q_OBJECT
public:
  explicit NearbyPeersSection(MessagesHomeController* controller, QWidget* parent = nullptr);

  // Shows what the controller has now.
  void render();

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  QPointer<MessagesHomeController> m_controller;
  QVBoxLayout* m_column = nullptr;
};
