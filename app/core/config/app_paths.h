#pragma once

// The application's private folders. Never the user's own Documents: clearing
// app data must not touch the user's files.

#include <QString>

namespace AppPaths {
QString dataRoot();      // app data location (tests may point it elsewhere)
QString documentsDir();  // <data>/documents
QString supportDir();    // <data>/support
QString cacheDir();      // the app's cache location
QString databasesDir();  // <data>/databases
// Moves every folder under `root` (empty restores the platform's).
void setRoot(const QString& root);
}  // namespace AppPaths
