#pragma once

// The eye of a password field: open while the password is hidden (pressing
// it shows the text), struck through while the text is shown.

#include <QColor>
#include <QIcon>

QIcon passwordEyeIcon(const QColor& color, bool struck);
