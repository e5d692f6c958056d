#include "core/services/cameras/runner_python.h"

#include "core/config/build_settings.h"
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
  // A build that trusts an extra authority (a loopback backend) hands it to
  // Python's TLS too; a certificate file chosen by the user stays.
  const QString extraCa = BuildSettings::instance().string(QStringLiteral("extraCaCertificates")).trimmed();
  if (!extraCa.isEmpty() && !env.contains(QStringLiteral("SSL_CERT_FILE")))
    env.insert(QStringLiteral("SSL_CERT_FILE"), extraCa);
  return env;
}

}  // namespace RunnerPython
