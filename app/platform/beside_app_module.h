#pragma once

// Modules that the app loads when it first needs them (Qt 3D, Qt
// Multimedia), kept beside the library that holds the app's code: the app's
// library in the program, the test or benchmark itself, which hold the app's
// code, in their folders. A module reaches nothing of the app: it sees Qt and
// the interfaces it implements, and hands back objects made by a factory.

#include <QFunctionPointer>
#include <QString>

namespace BesideAppModule {

// `symbol` of the module `name` (no suffix) beside the app's code, loaded
// once and kept loaded; null when the module or its symbol is missing, which
// is told on the log. Call it once per symbol and keep the answer.
QFunctionPointer resolve(const QString& name, const char* symbol);

}  // namespace BesideAppModule
