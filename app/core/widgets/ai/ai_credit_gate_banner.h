#pragma once

// The panel that says the managed-AI credit is used up, with a button to
// the subscription screen. Its hosts show it while the credit gate is on;
// it does not listen to the gate itself. From 340 px across the panel, the
// icon, texts and button share one row; narrower, the button goes below at
// full width.

#include <QMargins>
#include <QWidget>

class HalvixButton;
class QGridLayout;
class QLabel;

class AiCreditGateBanner final : public QWidget {
  Q_OBJECT
public:
  static constexpr int oneRowWidth = 340;
  static QMargins defaultMargins() { return {12, 8, 12, 4}; }

  explicit AiCreditGateBanner(QWidget* parent = nullptr, QMargins margins = defaultMargins());

  // Whether the button sits in the row of the texts.
  bool isOneRow() const { return m_oneRow; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void applyTexts();
  void applyColours();
  void place(bool oneRow);

  QGridLayout* m_grid = nullptr;
  QLabel* m_icon = nullptr;
  QLabel* m_title = nullptr;
  QLabel* m_body = nullptr;
  HalvixButton* m_button = nullptr;
  bool m_oneRow = false;
  bool m_placed = false;
};
