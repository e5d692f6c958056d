#pragma once

// The picture of an unfinished training drawing, kept between runs in a
// folder of this user's own (0700, the file 0600). Only this one path is
// ever read or deleted, whatever a stored draft names.

#include <QByteArray>
#include <QString>

#include <optional>

namespace TrainingDraftFile {
QString folder();
QString path();
// Written atomically; false when it could not be.
bool write(const QByteArray& bytes);
// The bytes when `storedPath` is our own file and it can be read.
std::optional<QByteArray> readIfOurs(const QString& storedPath);
// Deletes our file when `storedPath` names it; anything else is left alone.
void removeIfOurs(const QString& storedPath);
// Deletes our file whatever is stored (sign-out).
void remove();
}  // namespace TrainingDraftFile
