#include "features/ai_host/domain/install_output.h"

#include "core/observability/redact_sensitive.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QString& installRedacted() {
  static const QString text = QString::fromUtf8(kRedacted);
  return text;
}

struct InstallPattern {
  QRegularExpression expression;
  QString replacement;
};

const QList<InstallPattern>& installPatterns() {
  static const QList<InstallPattern> patterns = [] {
    const QString r = installRedacted();
    const auto ci = QRegularExpression::CaseInsensitiveOption;
    QList<InstallPattern> out;
    // User-info of any address: scheme://user:password@host.
    out.append({QRegularExpression(QStringLiteral("([a-z][a-z0-9+.-]*://)[^/\\s@]+@"), ci), QStringLiteral("\\1") + r + u'@'});
    // npm's registry settings: //registry/:_authToken=..., _auth=..., _password=...
    out.append({QRegularExpression(QStringLiteral("(_authToken|_auth|_password)(\\s*=\\s*)\\S+"), ci),
                QStringLiteral("\\1\\2") + r});
    // Query and option parameters that carry a secret.
    out.append({QRegularExpression(QStringLiteral("((?:^|[?&;\\s-])(?:token|access_token|id_token|refresh_token|code|key|api_key|"
                                                  "apikey|secret|password|passwd|pwd)=)[^&\\s\"']+"),
                                   ci),
                QStringLiteral("\\1") + r});
    // Bearer tokens.
    out.append({QRegularExpression(QStringLiteral("\\b(bearer\\s+)[A-Za-z0-9._~+/=-]+"), ci), QStringLiteral("\\1") + r});
    // JSON web tokens.
    out.append({QRegularExpression(QStringLiteral("\\beyJ[A-Za-z0-9_-]{5,}\\.[A-Za-z0-9_-]{5,}\\.[A-Za-z0-9_-]*")), r});
    // Provider keys and tokens: sk-..., sk-ant-..., ghp_..., xoxb-..., glpat-...
    out.append({QRegularExpression(QStringLiteral("\\b(?:sk|rk|pk)-[A-Za-z0-9_-]{16,}")), r});
    out.append({QRegularExpression(QStringLiteral("\\b(?:gh[pousr]|github_pat|glpat|xox[abprs]|npm)_[A-Za-z0-9_-]{16,}")), r});
    // Long hex runs and long base64 runs with letters and digits mixed.
    out.append({QRegularExpression(QStringLiteral("\\b[0-9a-fA-F]{32,}\\b")), r});
    out.append({QRegularExpression(QStringLiteral("(?<![A-Za-z0-9+/_-])(?=[A-Za-z0-9+/_-]*[0-9])(?=[A-Za-z0-9+/_-]*[A-Za-z])"
                                                  "[A-Za-z0-9+/_-]{40,}={0,2}")),
                r});
    return out;
  }();
  return patterns;
}

}  // namespace

QString InstallOutput::redact(const QString& line) {
  QString out = line;
  for (const InstallPattern& p : installPatterns()) out.replace(p.expression, p.replacement);
  // The values written after secret key names ("password: x", "\"token\": \"y\"").
  out = redactSensitive(out);
  return out;
}

std::optional<QString> InstallOutput::signInAddress(const QString& rawLine) {
  static const QRegularExpression address(QStringLiteral("https?://\\S+"), QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = address.match(rawLine);
  if (!m.hasMatch()) return std::nullopt;
  QString text = m.captured(0);
  static const QString trailing = QStringLiteral(".,;:!?)]}>'\"`»");
  while (!text.isEmpty() && trailing.contains(text.back())) text.chop(1);
  // "https://@host" parses without user-info; any "@" before the path counts as one.
  const qsizetype authority = text.indexOf(QStringLiteral("://")) + 3;
  const qsizetype pathAt = text.indexOf(u'/', authority);
  if (text.mid(authority, pathAt < 0 ? -1 : pathAt - authority).contains(u'@')) return std::nullopt;
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().toLower() != u"https" || url.host().isEmpty() || !url.userInfo().isEmpty())
    return std::nullopt;
  return text;
}

bool InstallOutput::isRelayable(const QString& address) {
  const QUrlQuery query{QUrl(address)};
  for (const auto& [name, value] : query.queryItems()) {
    const QString key = name.toLower();
    if (key == u"code" || key == u"token" || key == u"access_token" || key == u"id_token") return false;
  }
  return true;
}
