#pragma once

// Tapping anywhere outside the focused field takes the focus away, which
// closes an on-screen keyboard. Sees presses meant for any widget inside it.

#include <QPointer>
#include <QWidget>

class KeyboardDismisser final : public QWidget {
public:
  explicit KeyboardDismisser(QWidget* child, QWidget* parent = nullptr);
  ~KeyboardDismisser() override;

  QWidget* child() const { return m_child; }
  // Clears the application's focus widget, when there is one.
  static void dismiss();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  QWidget* m_child = nullptr;
  // Where the last press stopped and when it was made: the same press at a
  // parent of that widget is on its way up.
  QPointer<QWidget> m_lastPressTarget;
  quint64 m_lastPressTime = 0;
};
