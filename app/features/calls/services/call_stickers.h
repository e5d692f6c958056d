#pragma once

// The stickers a call reaction can be: a fixed set of 32 emoji, in the
// picker's order. A reaction that is none of them is not shown.

#include <QString>
#include <QStringList>

namespace CallStickers {
const QStringList& all();
bool isSticker(const QString& text);
}  // namespace CallStickers
