#pragma once

// The Python interpreter that the camera runners are started with, and the
// environment they get: the app's interpreter and script environment
// (PythonExecutor), with what a runner needs on top.

#include <QProcessEnvironment>
#include <QString>

namespace RunnerPython {
// The app's Python interpreter. Throws std::runtime_error with a text for
// the user when there is none.
QString pythonPath();
// The app's script environment for `python`, with unbuffered output, so each
// line reaches the log as it is printed, and the build's extra certificate
// authority as Python's certificate file when one is set.
QProcessEnvironment environment(const QString& python);
}  // namespace RunnerPython
