#pragma once

// Labels of the AI pages whose plain text is drawn from a layout the process
// keeps for each text, font, width and alignment, as QLabel lays it out:
// QLabel shapes its text again on every paint. A label of any other kind
// (rich or selectable text, a picture, a frame, an indent, a buddy, a style
// sheet, a disabled look) is painted by QLabel.

#include "core/design_system/halvix_text_label.h"

#include <QLabel>

#include <algorithm>

class QPaintEvent;

// Paints `label`'s text from its kept layout; false, painting nothing, when
// the label is of another kind.
bool paintKeptText(QLabel& label);

template <typename Label>
class KeptTextLabel final : public Label {
public:
  using Label::Label;

protected:
  void paintEvent(QPaintEvent* event) override {
    if (!paintKeptText(*this)) Label::paintEvent(event);
  }
};

// A wrapped label that asks for its text's whole line. QLabel asks a wrapped
// text for a width of some twenty characters, so a longer title set in a
// row beside a mark, with the row's stretch after it, wrapped with half the
// row empty; this one wraps only when the row is narrower than its line.
template <typename Label>
class WholeLineLabel : public Label {
public:
  using Label::Label;

  QSize sizeHint() const override {
    const QSize hint = Label::sizeHint();
    if (!this->wordWrap() || this->text().isEmpty() || this->text().contains(u'\n')) return hint;
    this->ensurePolished();
    const QMargins m = this->contentsMargins();
    // The box QLabel measures a line in, which a script's glyphs may reach past
    // their advance in.
    const int line = HalvixLabelSize::textBox(this->text(), this->font()).width() + m.left() + m.right() +
                     2 * this->margin();
    const int width = std::max(line, this->minimumSizeHint().width());
    return QSize(width, this->heightForWidth(width));
  }
};
