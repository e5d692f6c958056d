#pragma once

// The label components use for text they are given: plain text (never
// auto-detected rich text), aligned to the start edge of the ambient
// direction whatever the script of the text.

#include <QFont>
#include <QLabel>
#include <QSize>
#include <QString>

#include <optional>

class QStaticText;

// The size a label of one unwrapped run of plain text asks for, as QLabel
// works it out. QLabel lays the text out three times for every size it is
// asked after a change; here each text is laid out once in each font, for
// every label that shows it (a form repeats its captions). Labels of any
// other kind (empty, wrapped, rich, a picture, a frame or an indent) are
// measured by QLabel.
class HalvixLabelSize {
public:
  static std::optional<QSize> of(const QLabel& label);
  // The box of `text` on one line in `font`, kept by the process (AppRoot).
  static QSize textBox(const QString& text, const QFont& font);
  // How far `text` advances on one line in `font`, kept the same way.
  static qreal advance(const QString& text, const QFont& font);
  // `text` on one line, cut to `width` with an ellipsis and laid out in
  // `font`, ready to draw; not kept, so a caller that paints it again keeps it.
  static QStaticText elidedLine(const QString& text, const QFont& font, int width);
};

// A QLabel as it stands, whose wrapped plain text keeps its heights and
// sizes (the process measures each text once, as QLabel does), whose one
// line of plain text is measured as HalvixLabelSize measures it, and whose
// plain text paints from a layout the process keeps, as a text label's does.
class HalvixPlainLabel : public QLabel {
public:
  explicit HalvixPlainLabel(QWidget* parent = nullptr);
  explicit HalvixPlainLabel(const QString& text, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;
};

// Plain text labels of components: their text, on one line or wrapped, is
// painted from a layout the process keeps for its text, font and box
// (QLabel shapes it again on every paint).
class HalvixTextLabel : public QLabel {
public:
  explicit HalvixTextLabel(QWidget* parent = nullptr);
  explicit HalvixTextLabel(const QString& text, QWidget* parent = nullptr);

  // Hides QLabel::setText: Arabic-script glyphs reach past the Latin line
  // box of the component fonts, so such text gets a little room above and below.
  void setText(const QString& text);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;

protected:
  void changeEvent(QEvent* event) override;

private:
  void alignToStart();
  void makeRoomForScript();
};
