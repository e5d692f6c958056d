#include "core/services/cameras/runner_python.h"

#include "core/design_system/halvix_texts.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

namespace RunnerPython {

QString pythonPath() {
  const QString chosen = qEnvironmentVariable("HALVIX_PYTHON_PATH").trimmed();
  if (!chosen.isEmpty()) {
    const QFileInfo info(chosen);
    if (info.isFile() && info.isExecutable()) return info.absoluteFilePath();
  }
  const QString found = QStandardPaths::findExecutable(QStringLiteral("python3"));
  if (!found.isEmpty()) return found;
  throw std::runtime_error(HalvixTexts::current().localAiRunnerNoPython().toStdString());
}

QProcessEnvironment environment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
  return env;
}

}  // namespace RunnerPython
