#pragma once

// The top-level window of the program. Qt owns the native window; this class
// keeps the shape the rest of the host relies on: open at a logical origin
// and size, hidden until shown, one embedded child content, quit on close.

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class HostWindow : public QWidget {
public:
  HostWindow();
  ~HostWindow() override;

  // Creates the (hidden) window; false when it cannot be made or OnCreate refuses.
  bool Open(const QString& title, QPoint origin, QSize size);
  void Close();
  void ShowNormal();
  // Closing the window then only hides it and quits the event loop; the
  // content goes when the window is destroyed, after the loop has stopped.
  void SetQuitWhenClosed(bool quitWhenClosed) { m_quitOnClose = quitWhenClosed; }
  void EmbedContent(QWidget* content);
  QRect ClientRect() const { return rect(); }

protected:
  virtual bool OnCreate() { return true; }
  virtual void OnDestroy() {}

  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

private:
  void ApplyTitleBarTheme();
  void FocusContent();

  bool m_quitOnClose = false;
  bool m_open = false;
  QPointer<QWidget> m_child;
};
