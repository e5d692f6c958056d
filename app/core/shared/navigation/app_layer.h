#pragma once

// One of the application-wide layers that wrap the navigator: its child
// fills it, and whatever its subsystem puts on overlay() lies above the
// child. The overlay takes input only where it shows something, and not at
// all while everything it shows is transparent to the mouse.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class AppLayer final : public QWidget {
public:
  AppLayer(const QString& name, QWidget* child, QWidget* parent = nullptr);
  ~AppLayer() override;

  QWidget* child() const { return m_child; }
  QWidget* overlay();
  // A band at the bottom kept for what the overlay docks there: the child
  // ends above it, so nothing of the pages lies under the docked panel.
  void setReservedBottom(int height);
  int reservedBottom() const { return m_reserved; }
  // The controls the layers show now, for every page's Tab order, and then
  // those of the widgets added here while they show.
  static QList<QWidget*> tabStops();
  // A widget above the layers whose controls are on that way too while it
  // shows (the notice bar at the window's foot).
  static void addTabStopsOf(QWidget* holder);
  // Tab (or Shift+Tab) from one of those controls: to the next of them, and
  // past the first or last back to the pages of `from`'s window. False
  // when those pages have no control to take it.
  static bool focusAlongStops(QWidget* from, bool next);

  // The live layer of that name ("global-call-overlay" …), or null.
  static AppLayer* named(const QString& name);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void refreshOverlay();

  QWidget* m_child = nullptr;
  QWidget* m_overlay = nullptr;
  int m_reserved = 0;
};
