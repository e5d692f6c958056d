#pragma once

// The picture of an unfinished training drawing, kept between runs in a
// folder of this user's own (0700, each file 0600). Each save writes a file
// of its own, so that a draft always names a whole picture of its own save
// whatever a crash or a power loss cuts short. Only our own names in that
// folder are ever read or deleted, whatever a stored draft names.

#include <QByteArray>
#include <QString>

#include <optional>

namespace TrainingDraftFile {
QString folder();
// The one name older builds wrote.
QString path();
// Writes a new picture file, synced with its name; its path, or none when it could not be written.
std::optional<QString> write(const QByteArray& bytes);
// The bytes when `storedPath` is one of our files and it can be read.
std::optional<QByteArray> readIfOurs(const QString& storedPath);
// Deletes the file when `storedPath` names one of ours; anything else is left alone.
void removeIfOurs(const QString& storedPath);
// Deletes our files other than `kept` (none: all of them).
void removeAllBut(const QString& kept);
// Deletes all our files whatever is stored (sign-out).
void remove();
}  // namespace TrainingDraftFile
