#pragma once

// A one-line label of the energy cards: plain text, cut with an ellipsis
// when its room is too small.

#include <QLabel>

class EnergyRowLabel final : public QLabel {
public:
  EnergyRowLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
  QString fullText() const { return m_full; }
  QSize minimumSizeHint() const override;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void elide();
  QString m_full;
};
