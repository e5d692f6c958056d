#include "features/ai_host/services/engine_detection.h"

#include <QDir>

QString EngineDetection::homeFolder() { return qEnvironmentVariable("HOME", qEnvironmentVariable("USERPROFILE")); }

QString EngineDetection::vllmVenvDir(const QString& home) {
  if (home.isEmpty()) return {};
  return QDir(home).filePath(QStringLiteral(".halvix/vllm-venv"));
}

QString EngineDetection::vllmPip(const QString& home) {
  const QString venv = vllmVenvDir(home);
  return venv.isEmpty() ? QString() : QDir(venv).filePath(QStringLiteral("bin/pip"));
}

QStringList EngineDetection::lmStudioDiskCandidates(const QString& home) {
  if (home.isEmpty()) return {};
  const QDir dir(home);
  return {dir.filePath(QStringLiteral(".lmstudio")), dir.filePath(QStringLiteral(".cache/lm-studio"))};
}

QStringList EngineDetection::programFallbacks(const QString& program, const QString& home) {
  if (program == u"npm")
    return {QStringLiteral("/usr/local/bin/npm"), QStringLiteral("/opt/homebrew/bin/npm"), QStringLiteral("/usr/bin/npm")};
  if (program == u"python3")
    return {QStringLiteral("/usr/local/bin/python3"), QStringLiteral("/opt/homebrew/bin/python3"),
            QStringLiteral("/usr/bin/python3")};
  if (program == u"lms") {
    QStringList out{QStringLiteral("/usr/local/bin/lms")};
    if (!home.isEmpty()) out << QDir(home).filePath(QStringLiteral(".lmstudio/bin/lms"));
    return out;
  }
  return {};
}
