#pragma once

// The letter an avatar shows for a name: the first character a reader sees
// (a whole grapheme, so an emoji, a flag or a letter with its marks is never
// cut in two), in upper case.

#include <QString>

// The first grapheme of `text`, as it stands; empty for empty text.
QString firstGrapheme(const QString& text);
// The first grapheme of the trimmed name, upper case; `ifBlank` for a blank name.
QString nameInitial(const QString& name, const QString& ifBlank = QStringLiteral("?"));
