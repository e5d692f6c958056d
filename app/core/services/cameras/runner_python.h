#pragma once

// The Python interpreter that the camera runners are started with, and the
// environment they get.

#include <QProcessEnvironment>
#include <QString>

namespace RunnerPython {
// "HALVIX_PYTHON_PATH" when it names an executable file, else the first
// python3 on PATH. Throws std::runtime_error with a text for the user when
// there is none.
QString pythonPath();
// The application's environment with unbuffered output, so each line
// reaches the log as it is printed, and the build's extra certificate
// authority as Python's certificate file when one is set.
QProcessEnvironment environment();
}  // namespace RunnerPython
