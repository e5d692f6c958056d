#pragma once

// The six-digit verification code input: separate digit boxes over one
// hidden text field, so typing, deleting, pasting and autofill behave like
// ordinary text entry.

#include <QLineEdit>
#include <QWidget>

#include <functional>

class HalvixOtpField : public QWidget {
  Q_OBJECT
public:
  explicit HalvixOtpField(int length, std::function<void(const QString&)> onCompleted, QWidget* parent = nullptr);

  // Digits only, cut to the first `length` of them.
  static QString filter(const QString& text, int length);

  QLineEdit* input() const { return m_input; }
  QString code() const { return m_input->text(); }
  // The box the next digit goes into, or -1 (no focus, or all digits typed).
  int activeBox() const;
  QRect boxRect(int index) const;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void onChanged();

  int m_length;
  std::function<void(const QString&)> m_onCompleted;
  QLineEdit* m_input;
  QString m_lastText;
  bool m_focusedOnce = false;
};
