#include "core/services/cameras/runner_python.h"

#include "core/config/build_settings.h"
#include "core/design_system/halvix_texts.h"
#include "core/utils/python_executor.h"
#include "l10n/keys/local.h"

#include <QDebug>
#include <QMap>

#include <stdexcept>

namespace RunnerPython {

QString pythonPath() {
  try {
    return PythonExecutor::getPythonPath();
  } catch (const PythonError& e) {
    qDebug().noquote() << "[RunnerPython]" << e.message();
    throw std::runtime_error(HalvixTexts::current().text(tx::localAiRunnerNoPython).toStdString());
  }
}

QProcessEnvironment environment(const QString& python) {
  QMap<QString, QString> extra{{QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1")}};
  // A build that trusts an extra authority (a loopback backend) hands it to
  // Python's TLS too; a certificate file chosen by the user stays.
  const QString extraCa = BuildSettings::instance().string(QStringLiteral("extraCaCertificates")).trimmed();
  if (!extraCa.isEmpty() && !qEnvironmentVariableIsSet("SSL_CERT_FILE"))
    extra.insert(QStringLiteral("SSL_CERT_FILE"), extraCa);
  return PythonExecutor::environmentFor(python, extra);
}

}  // namespace RunnerPython
