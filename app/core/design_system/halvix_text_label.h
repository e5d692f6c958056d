#pragma once

// The label components use for text they are given: plain text (never
// auto-detected rich text), aligned to the start edge of the ambient
// direction whatever the script of the text.

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QSize>
#include <QString>

#include <array>
#include <optional>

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
};

// The heights a wrapped plain-text label gave for the last few widths it was
// asked. Nested layouts ask the same widths again and again while a page is
// built, shown and painted, and QLabel lays its whole text out for every
// answer. The heights are kept while everything QLabel's measure depends on
// stays the same; a label of another kind is measured by QLabel each time.
// A QLabel subclass keeps one and answers heightForWidth through it.
class HalvixWrapHeights {
public:
  template <typename Measure>
  int of(const QLabel& label, int width, Measure&& measure) {
    if (!remembers(label)) return measure(width);
    for (const QSize& known : m_widthHeight)
      if (known.width() == width && known.height() >= 0) return known.height();
    const int height = measure(width);
    m_widthHeight[m_next] = QSize(width, height);
    m_next = (m_next + 1) % int(m_widthHeight.size());
    return height;
  }

private:
  struct Inputs {
    QString text;
    QFont font;
    int alignment = 0;
    QMargins contents;
    int margin = 0;
    QSize minimum;
    int maximumWidth = 0;
    bool operator==(const Inputs&) const = default;
  };
  // False for a label QLabel does not measure from its plain text alone;
  // forgets the heights when the label changed.
  bool remembers(const QLabel& label);

  Inputs m_inputs;
  std::array<QSize, 4> m_widthHeight{};  // width and height; an empty slot's height is -1
  int m_next = 0;
};

// A QLabel as it stands, whose wrapped plain text keeps its heights and
// sizes (the process measures each text once, as QLabel does), and whose one
// line of plain text is measured as HalvixLabelSize measures it.
class HalvixPlainLabel : public QLabel {
public:
  explicit HalvixPlainLabel(QWidget* parent = nullptr) : QLabel(parent) {}
  explicit HalvixPlainLabel(const QString& text, QWidget* parent = nullptr) : QLabel(text, parent) {}
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;

private:
  mutable HalvixWrapHeights m_heights;
};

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

  mutable HalvixWrapHeights m_heights;
};
