#pragma once

// A layer over the whole top-level window that the recording overlays draw
// on. It lets every pointer event through, so the finger holding the record
// button keeps its gesture, and it follows the window's size and stays on top.

#include <QWidget>

class RecordOverlayLayer : public QWidget {
public:
  // The window's layer, made on first use; none for a widget without a window.
  static RecordOverlayLayer* of(QWidget* widget);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  explicit RecordOverlayLayer(QWidget* window);
};
