#pragma once

// What the voice pages share: laying themselves out anew, and the window
// that pages without a screen of their own open over.

#include "core/shared/navigation/app_navigator.h"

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

// The navigator's window, or null before it is up.
inline QWidget* navigatorWindow() { return dynamic_cast<QWidget*>(AppNavigator::key()); }

}  // namespace VoicePages
