#include "core/services/cameras/detector_runner_args.h"

#include "core/observability/redact_sensitive.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>

namespace DetectorRunnerArgs {

namespace {

bool isSafeChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' || u == '_' ||
         u == '-';
}

const QSet<QString>& platformWords(const QString& platform) {
  static const QSet<QString> windows{"windows", "win", "win32", "win64", "windows-x64", "windows-x86_64",
                                     "windows-amd64", "win-x64"};
  static const QSet<QString> linux{"linux", "linux64", "linux-x64", "linux-x86_64", "linux-amd64"};
  static const QSet<QString> macos{"macos", "darwin", "osx", "mac", "macos-x64", "macos-arm64", "darwin-arm64"};
  static const QSet<QString> none;
  if (platform == QLatin1String("windows")) return windows;
  if (platform == QLatin1String("linux")) return linux;
  if (platform == QLatin1String("macos")) return macos;
  return none;
}

std::optional<QString> resolvePlaceholder(const QString& name, const QString& modelPath, const QString& picturesDir,
                                          const QStringList& sources) {
  const QString key = name.toLower();
  if (key.contains(QLatin1String("model"))) return modelPath;
  if (key.contains(QLatin1String("picture"))) return picturesDir;
  if (!key.startsWith(QLatin1String("camera"))) return std::nullopt;
  if (sources.isEmpty()) return std::nullopt;
  const QString rest = key.mid(6);
  static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
  if (digits.match(rest).hasMatch()) {
    bool ok = false;
    const qlonglong n = rest.toLongLong(&ok);
    if (ok && n >= 1 && n <= sources.size()) return sources.at(static_cast<qsizetype>(n - 1));
  }
  return sources.first();
}

}  // namespace

QString safeName(const QString& name) {
  QString out;
  out.reserve(name.size());
  for (const QChar c : name) out.append(isSafeChar(c) ? c : QLatin1Char('_'));
  return out.isEmpty() ? QStringLiteral("model") : out;
}

std::optional<QString> safeFileName(const QString& name) {
  const QString safe = safeName(name);
  if (safe == QLatin1String(".") || safe == QLatin1String("..")) return std::nullopt;
  return safe;
}

QString fileNameFromUrl(const QString& url, const QString& fallback) {
  const QUrl parsed(url.trimmed(), QUrl::StrictMode);
  if (!parsed.isValid()) return fallback;
  const QString path = parsed.path(QUrl::FullyDecoded);
  const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  if (name.isEmpty()) return fallback;
  const auto decoded = QByteArray::fromBase64Encoding(name.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || name.toLatin1() != name.toUtf8()) return name;
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(*decoded);
  if (utf8.hasError() || (!text.contains(QLatin1Char('|')) && !text.contains(QLatin1Char('/')))) return name;
  const QString last = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
  return last.isEmpty() ? name : last;
}

std::pair<QString, QString> labelInfoFromKey(const QString& key) {
  const QStringList parts = key.split(QStringLiteral("::"));
  if (parts.size() >= 2) return {parts.first(), parts.mid(1).join(QStringLiteral("::"))};
  return {QStringLiteral("unknown"), key};
}

bool osMatches(const QString& os, const QString& platformWord) {
  return platformWords(platformWord).contains(os.trimmed().toLower());
}

QStringList declaredOptions(const QString& scriptText) {
  static const QRegularExpression declaration(QStringLiteral("add_argument\\([^)]*?\\)"));
  static const QRegularExpression option(QStringLiteral("[\"'](--[A-Za-z0-9\\-_]+)[\"']"));
  QStringList options;
  for (auto it = declaration.globalMatch(scriptText); it.hasNext();) {
    const QString inside = it.next().captured(0);
    for (auto o = option.globalMatch(inside); o.hasNext();) {
      const QString name = o.next().captured(1);
      if (!options.contains(name)) options.append(name);
    }
  }
  return options;
}

RunnerArgumentProfile profileOf(const QStringList& options) {
  const auto first = [&options](QLatin1String part) -> std::optional<QString> {
    for (const QString& o : options)
      if (o.contains(part)) return o;
    return std::nullopt;
  };
  return RunnerArgumentProfile{first(QLatin1String("model")), first(QLatin1String("pictures")),
                               first(QLatin1String("camera"))};
}

QStringList splitSample(const QString& sample) {
  static const QRegularExpression token(
      QStringLiteral("(?:\"([^\"\\\\]*(?:\\\\.[^\"\\\\]*)*)\"|'([^'\\\\]*(?:\\\\.[^'\\\\]*)*)'|[^\\s]+)"));
  QStringList tokens;
  for (auto it = token.globalMatch(sample.trimmed()); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (m.capturedStart(1) >= 0)
      tokens << m.captured(1);
    else if (m.capturedStart(2) >= 0)
      tokens << m.captured(2);
    else
      tokens << m.captured(0);
  }
  return tokens;
}

QString replacePlaceholders(const QString& token, const QString& modelPath, const QString& picturesDir,
                            const QStringList& cameraSources) {
  static const QRegularExpression placeholder(QStringLiteral("\\{+([A-Za-z0-9_-]+)\\}+"));
  QString out;
  qsizetype at = 0;
  for (auto it = placeholder.globalMatch(token); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += token.mid(at, m.capturedStart(0) - at);
    const auto value = resolvePlaceholder(m.captured(1), modelPath, picturesDir, cameraSources);
    out += value ? *value : m.captured(0);
    at = m.capturedEnd(0);
  }
  out += token.mid(at);
  return out;
}

QStringList buildArgs(const std::optional<QString>& sample, const RunnerArgumentProfile& profile,
                      const QString& modelPath, const QString& picturesDir, const QStringList& cameraSources) {
  QStringList args;
  if (sample && !sample->trimmed().isEmpty())
    for (const QString& token : splitSample(*sample))
      args << replacePlaceholders(token, modelPath, picturesDir, cameraSources);
  if (profile.modelOption) args << *profile.modelOption << modelPath;
  if (profile.picturesOption) args << *profile.picturesOption << picturesDir;
  const QString cameraOption = profile.cameraOption.value_or(QStringLiteral("--camera"));
  if (!args.contains(cameraOption))
    for (const QString& source : cameraSources) args << cameraOption << source;
  return args;
}

QString shownArgs(const QStringList& args) {
  QStringList shown;
  for (const QString& arg : args) {
    QUrl url(arg, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty() && !url.userInfo().isEmpty()) {
      url.setUserInfo(QString::fromUtf8(kRedacted));
      shown << url.toString();
    } else {
      shown << arg;
    }
  }
  return redactSensitive(shown.join(QLatin1Char(' ')));
}

}  // namespace DetectorRunnerArgs
