#pragma once

// A small copy icon beside generated text: a tap puts the text on the
// system clipboard and, while the button is still on screen, says so for 1 s.

#include <QToolButton>

namespace localai {

class CopyButton : public QToolButton {
  Q_OBJECT
public:
  static constexpr int messageMs = 1000;
  explicit CopyButton(QString text, QWidget* parent = nullptr);
  void setText(const QString&) = delete;

private:
  void copy();
  QString m_text;
};

}  // namespace localai
