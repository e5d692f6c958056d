#pragma once

// Plain, wrapped text with a line height, for long documents: the text is
// shaped once and only broken into lines again when the width changes, so
// a page of many paragraphs lays out and paints quickly.

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextLayout>
#include <QVarLengthArray>
#include <QWidget>

#include <utility>

class LegalText final : public QWidget {
  Q_OBJECT
public:
  explicit LegalText(QString text, QWidget* parent = nullptr);

  const QString& text() const { return m_text; }
  // `lineHeight` times the font's pixel size from one line to the next.
  void setLook(const QFont& font, const QColor& color, qreal lineHeight);

  // A guessed text answers a height it does not know yet from how far its
  // characters advance, without shaping it: a long document shapes the
  // text its first screen shows, and the rest once it is on screen. Painted
  // or told otherwise, it is measured as any other.
  void setGuessed(bool guessed);
  bool guessed() const { return m_guessed; }
  // The height a guess gives at `width`: about the fewest lines the text
  // can take at that width.
  int guessedHeight(int width) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void breakLines(int width) const;
  qreal lineStep() const;
  qreal advance() const;

  QString m_text;
  QColor m_color;
  qreal m_lineHeight = 1.0;
  bool m_guessed = false;
  mutable qreal m_advance = -1;
  mutable QTextLayout m_layout;
  mutable int m_width = -1;
  mutable int m_height = 0;
  // The heights found for the last few widths: the column and the scroll
  // area ask for the same handful of widths over and over before the page
  // shows, and each new width breaks the whole text.
  mutable QVarLengthArray<std::pair<int, int>, 6> m_heights;
};
