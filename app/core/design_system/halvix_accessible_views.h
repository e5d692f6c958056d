#pragma once

// Lists and tab bars as assistive technology reads them: their rows and tabs
// are parts (HalvixAccessibleParts) of the widget, so they show, hide and
// take the keyboard with it. Qt's own interfaces report a row or tab as
// showing, and the current one as focused, whatever their widget does: the
// rows of a page that another page covers stayed on a reader's screen.

#include "core/design_system/halvix_accessible.h"

#include <memory>

class QWidget;

namespace HalvixAccessibleViews {
// The parts of `widget` when it is a list view or a tab bar; none otherwise.
std::unique_ptr<HalvixAccessibleParts> partsOf(QWidget* widget);
}  // namespace HalvixAccessibleViews
