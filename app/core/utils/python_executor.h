#pragma once

// Finds the Python interpreter that runs the app's Python scripts and starts
// them with a prepared environment. The search, kept once it succeeds for
// the rest of the run: the HALVIX_PYTHON_PATH override (an existing
// executable file), the interpreter shipped in the program's folder
// ({program}/python/bin/python3), in development builds only the one of a
// development tree above the program (python_runtime/linux/python-3.11),
// then the distribution's /usr/bin/python3, then python3 on PATH. The
// distribution's comes first because the helpers' OpenCV and NumPy are its
// packages, which a pyenv or virtualenv python3 earlier on PATH lacks.
// A development tree is never searched in a release:
// a writable folder above the installation must not be able to plant an
// interpreter.

#include "core/runtime/child_process.h"

#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

// Why a script could not be started; the text is for the log.
class PythonError : public std::runtime_error {
public:
  explicit PythonError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
  const QString& message() const { return m_message; }

private:
  QString m_message;
};

// Where the interpreter is looked for.
struct PythonSearch {
  QString overridePath;  // the HALVIX_PYTHON_PATH value
  QString programDir;
  bool developmentBuild = false;
  bool useSystem = true;  // the distribution's interpreter, then python3 on PATH
  QString distributionInterpreter = QStringLiteral("/usr/bin/python3");
};

class PythonExecutor {
public:
  // Throws PythonError with the three-line "Python runtime not found." text.
  static QString getPythonPath();
  // The interpreter answers --version with exit code 0 (within 10 s).
  static QCoro::Task<bool> isPythonAvailable();
  // {home}/.halvix/python_packages, made when missing.
  static QString getUserPythonBase();
  // Starts the interpreter on `scriptPath` with `args`; `environment` adds
  // to (and replaces entries of) the prepared environment. Throws PythonError.
  static QCoro::Task<std::unique_ptr<ChildProcess>> startProcess(QString scriptPath, QStringList args = QStringList(),
                                                                 QMap<QString, QString> environment = QMap<QString, QString>());

  // The environment a script gets: PYTHONPATH (bundled site-packages when
  // present, then the user's, joined with ":"), PATH, then `extra`.
  static QProcessEnvironment environmentFor(const QString& interpreter, const QMap<QString, QString>& extra);

  // One search, without keeping its answer.
  static std::optional<QString> findInterpreter(const PythonSearch& search);
  // The search of this run: the environment, the program's folder and the
  // build, unless one was set.
  static PythonSearch currentSearch();
  // Replaces the search of this run (and forgets a found interpreter); unset
  // puts the usual one back.
  static void setSearch(std::optional<PythonSearch> search);
  // The folder (that one or up to nine above it) holding "python_runtime".
  static std::optional<QString> findProjectRoot(const QString& start);
  // The three-line text of a missing interpreter.
  static QString notFoundMessage();
};
