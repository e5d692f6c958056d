#pragma once

// The "Let AI answer" panel over the whole window: a backdrop in black at
// 60 % that closes it when tapped, and at the bottom centre a panel at most
// 560 wide and min(0.85 × height, 560) high with 22 px top corners, holding
// the AI join sheet at its bottom.

#include <QPointer>
#include <QWidget>

#include <functional>

class LetAiAnswerPanel : public QWidget {
  Q_OBJECT
public:
  static constexpr int maxSide = 560;
  static constexpr int cornerRadius = 22;

  LetAiAnswerPanel(QWidget* sheet, std::function<void()> onBackdrop, QWidget* parent = nullptr);
  QWidget* panel() const { return m_panel; }
  QWidget* sheet() const { return m_sheet; }
  // The panel's place in a window of `size`.
  static QRect panelRect(QSize size);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  QWidget* m_panel = nullptr;
  QPointer<QWidget> m_sheet;
  std::function<void()> m_onBackdrop;
};
