#pragma once

// The one e-mail check of the sharing pages: no blanks (Unicode spaces
// included), exactly one "@", and after it a dot with text on both sides.
// The text is trimmed first.

#include <QRegularExpression>
#include <QString>

namespace SharingEmail {

inline bool isValid(const QString& text) {
  static const QRegularExpression shape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"),
                                        QRegularExpression::UseUnicodePropertiesOption);
  return shape.match(text.trimmed()).hasMatch();
}

}  // namespace SharingEmail
