#pragma once

// Where the voice chat would show the camera to the AI. Live camera vision
// is a phone feature: this page only says so, and opens no camera or
// microphone.

#include <QString>
#include <QWidget>

#include <functional>

class QueuedRebuild;

class LiveVisionScreen final : public QWidget {
public:
  explicit LiveVisionScreen(QWidget* parent = nullptr);

  static QString unavailableMessage() { return QStringLiteral("Live camera vision is available on the phone app."); }
  // Opens the page over `context`'s window.
  static void open(QWidget* context);
  void setOnBack(std::function<void()> back) { m_onBack = std::move(back); }

protected:
  void changeEvent(QEvent* event) override;

private:
  void rebuild();

  QueuedRebuild* m_rebuilds = nullptr;
  std::function<void()> m_onBack;
};
