#pragma once

// AI Studio's microphone: held down it records; released it sends; dragged
// 60 px or more away and off the button it cancels; a lost pointer (the
// grab taken away, a cancelled touch) cancels. It takes every press inside
// its circle, in the primary colour at rest, red while recording and grey
// once a release would cancel, and larger while it records.

#include <QPointer>
#include <QWidget>

class AiStudioController;

class AiStudioMicButton final : public QWidget {
  Q_OBJECT
public:
  explicit AiStudioMicButton(AiStudioController* controller, QWidget* parent = nullptr);

  // Whether a global point lies on the button; its edges count as inside.
  bool containsGlobal(const QPointF& global) const;
  QSize sizeHint() const override;
  // Follows the controller's recording state.
  void refresh();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void cancelPress();

  QPointer<AiStudioController> m_controller;
  bool m_pressed = false;
};
