#pragma once

#include <QWidget>

#include <functional>

class QMouseEvent;

// A row or card drawn by its style sheet; a tap runs `onTap` when there is one,
// and without one the press goes on to what lies behind.
class TapRow final : public QWidget {
public:
  explicit TapRow(std::function<void()> onTap, QWidget* parent = nullptr);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  std::function<void()> m_onTap;
};
