#pragma once

// One of the application-wide layers that wrap the navigator: its child
// fills it, and whatever its subsystem puts on overlay() lies above the
// child. The overlay takes input only where it shows something, and not at
// all while everything it shows is transparent to the mouse.

#include <QPointer>
#include <QString>
#include <QWidget>

class AppLayer final : public QWidget {
public:
  AppLayer(const QString& name, QWidget* child, QWidget* parent = nullptr);
  ~AppLayer() override;

  QWidget* child() const { return m_child; }
  QWidget* overlay() const { return m_overlay; }

  // The live layer of that name ("global-call-overlay" …), or null.
  static AppLayer* named(const QString& name);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void refreshOverlay();

  QWidget* m_child = nullptr;
  QWidget* m_overlay = nullptr;
};
