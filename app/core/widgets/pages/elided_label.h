#pragma once

#include <QLabel>
#include <QString>

class QEvent;
class QResizeEvent;

// One line of plain text that a narrow row cuts with an ellipsis instead of
// pushing the row's other parts out: a name from outside can be any length.
// It asks for its whole text's width and gives way down to the ellipsis; the
// whole text stays readable as its tool tip.
class ElidedLabel final : public QLabel {
public:
  explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

  const QString& fullText() const { return m_full; }
  void setFullText(const QString& text);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void elide(bool resized = false);
  int chrome() const;
  int fullWidth() const;
  int shownHeight() const;

  QString m_full;
};
