#pragma once

// Labels of the AI pages whose plain text is drawn from a layout the process
// keeps for each text, font, width and alignment, as QLabel lays it out:
// QLabel shapes its text again on every paint. A label of any other kind
// (rich or selectable text, a picture, a frame, an indent, a buddy, a style
// sheet, a disabled look) is painted by QLabel.

#include <QLabel>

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
