#pragma once

// The label components use for text they are given: plain text (never
// auto-detected rich text), aligned to the start edge of the ambient
// direction whatever the script of the text.

#include <QLabel>

class HalvixTextLabel : public QLabel {
public:
  explicit HalvixTextLabel(QWidget* parent = nullptr);
  explicit HalvixTextLabel(const QString& text, QWidget* parent = nullptr);

  // Hides QLabel::setText: Arabic-script glyphs reach past the Latin line
  // box of the component fonts, so such text gets a little room above and below.
  void setText(const QString& text);

protected:
  void changeEvent(QEvent* event) override;

private:
  void alignToStart();
  void makeRoomForScript();
};
