#pragma once

// The text field of the model tests: Enter (or the keypad's Enter) sends,
// Shift+Enter starts a new line. One to three lines high.

#include <QPlainTextEdit>

#include <functional>

class EnterToSendField : public QPlainTextEdit {
  Q_OBJECT
public:
  EnterToSendField(std::function<void()> onSend, const QString& label, QWidget* parent = nullptr);

  QString text() const { return toPlainText(); }
  void setText(const QString& text) { setPlainText(text); }

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void fitHeight();

  std::function<void()> m_onSend;
};
