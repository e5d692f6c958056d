#pragma once

// Callbacks that run once the next frame of the window has been drawn (or on
// the next turn of the event loop while the window is not on screen).

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <vector>

class FrameCallbacks final : public QObject {
  friend class AppRoot;
public:
  static FrameCallbacks& instance();

  // The widget whose window's frames count (the application root).
  void setFrameSource(QWidget* root);
  // Runs `callback` after the next frame while `context` lives.
  void addPostFrameCallback(QObject* context, std::function<void()> callback);
  // Runs `callback` once the root's window has drawn its first frame (on the
  // next turn when there is no root, or when it has drawn one already).
  void addAfterFirstFrame(std::function<void()> callback);
  int pendingCount() const { return int(m_pending.size()); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  FrameCallbacks() = default;
  void schedule();
  void runAll();
  void watchWindow();
  void watchHandle();
  void frameDrawn();

  struct Pending {
    QPointer<QObject> context;
    bool hasContext = false;
    std::function<void()> callback;
  };
  QPointer<QWidget> m_root;
  QPointer<QWidget> m_window;
  QPointer<QWindow> m_handle;
  std::vector<Pending> m_pending;
  std::vector<std::function<void()>> m_afterFirstFrame;
  bool m_framed = false;
  bool m_scheduled = false;
  bool m_waitingForFrame = false;
};
