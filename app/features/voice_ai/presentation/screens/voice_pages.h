#pragma once

// What the voice pages share when they lay themselves out anew.

#include <QLayout>
#include <QLayoutItem>
#include <QWidget>

namespace VoicePages {

// Empties `layout`, deleting its widgets and the rows nested in it.
inline void clear(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) delete widget;
    if (QLayout* nested = item->layout()) clear(nested);
    delete item;
  }
}

}  // namespace VoicePages
