#pragma once

// The label components use for text they are given: plain text (never
// auto-detected rich text), aligned to the start edge of the ambient
// direction whatever the script of the text.

#include <QLabel>

class HalvixTextLabel : public QLabel {
public:
  explicit HalvixTextLabel(QWidget* parent = nullptr);
  explicit HalvixTextLabel(const QString& text, QWidget* parent = nullptr);

protected:
  void changeEvent(QEvent* event) override;

private:
  void alignToStart();
};
