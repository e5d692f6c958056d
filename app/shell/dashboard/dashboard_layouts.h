#pragma once

// Layout helpers of the dashboard chrome.

#include <QLayout>
#include <QWidget>

namespace DashboardLayouts {
// Takes every item out of `layout`; its widgets leave their parent at once
// (so lookups no longer find them) and are deleted later.
inline void clear(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
}
}  // namespace DashboardLayouts
