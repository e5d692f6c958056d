#include "features/ai_host/domain/install_output.h"

#include "core/observability/redact_sensitive.h"

#include <QLatin1String>

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <initializer_list>

namespace {

const QString& installRedacted() {
  static const QString text = QString::fromUtf8(kRedacted);
  return text;
}

QRegularExpression installPattern(const char* pattern, bool caseless = false) {
  QRegularExpression e(QString::fromUtf8(pattern),
                       caseless ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption);
  e.optimize();
  return e;
}

bool installHasAny(const QString& lower, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (lower.contains(QLatin1String(w))) return true;
  return false;
}

// The longest run of characters a key, a token or base64 is made of.
qsizetype installLongestRun(const QString& line) {
  qsizetype best = 0, run = 0;
  for (const QChar c : line) {
    const char16_t u = c.unicode();
    const bool part = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'+' ||
                      u == u'/' || u == u'_' || u == u'-';
    run = part ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

// Words that name a secret; the value after one of them goes.
constexpr std::initializer_list<const char*> installSecretWords = {"token", "secret", "passw", "pwd", "key", "auth",
                                                                   "credential", "session", "cookie"};

}  // namespace

// Cheap tests first: most installer lines hold nothing that looks like a
// secret, and pip prints thousands of them.
QString InstallOutput::redact(const QString& line) {
  const QString& r = installRedacted();
  const QString lower = line.toLower();
  QString out = line;
  if (lower.contains(QLatin1String("://")) && line.contains(u'@')) {
    static const QRegularExpression userInfo = installPattern("([a-z][a-z0-9+.-]*://)[^/\\s@]+@", true);
    out.replace(userInfo, QStringLiteral("\\1") + r + u'@');
  }
  if (installHasAny(lower, {"_auth", "_password"})) {
    static const QRegularExpression npm = installPattern("(_authToken|_auth|_password)(\\s*=\\s*)\\S+", true);
    out.replace(npm, QStringLiteral("\\1\\2") + r);
  }
  const bool secretWord = installHasAny(lower, installSecretWords);
  if (line.contains(u'=') && (secretWord || lower.contains(QLatin1String("code=")))) {
    static const QRegularExpression parameter = installPattern(
        "((?:^|[?&;\\s-])(?:token|access_token|id_token|refresh_token|code|key|api_key|apikey|secret|password|passwd|pwd)=)(?!=)"
        "[^&\\s\"']+",
        true);
    out.replace(parameter, QStringLiteral("\\1") + r);
  }
  if (lower.contains(QLatin1String("bearer"))) {
    static const QRegularExpression bearer = installPattern("\\b(bearer\\s+)[A-Za-z0-9._~+/=-]+", true);
    out.replace(bearer, QStringLiteral("\\1") + r);
  }
  if (line.contains(QLatin1String("eyJ"))) {
    static const QRegularExpression jwt = installPattern("\\beyJ[A-Za-z0-9_-]{5,}\\.[A-Za-z0-9_-]{5,}\\.[A-Za-z0-9_-]*");
    out.replace(jwt, r);
  }
  if (installLongestRun(line) >= 19) {
    // Provider keys (sk-…, sk-ant-…, ghp_…, xoxb-…, glpat-…), long hex, long base64 with letters and digits.
    static const QRegularExpression providerKey = installPattern("\\b(?:sk|rk|pk)-[A-Za-z0-9_-]{16,}");
    static const QRegularExpression providerToken =
        installPattern("\\b(?:gh[pousr]|github_pat|glpat|xox[abprs]|npm)_[A-Za-z0-9_-]{16,}");
    static const QRegularExpression hex = installPattern("\\b[0-9a-fA-F]{32,}\\b");
    static const QRegularExpression base64 = installPattern(
        "(?<![A-Za-z0-9+/_-])(?=[A-Za-z0-9+/_-]*[0-9])(?=[A-Za-z0-9+/_-]*[A-Za-z])[A-Za-z0-9+/_-]{40,}={0,2}");
    out.replace(providerKey, r);
    out.replace(providerToken, r);
    out.replace(hex, r);
    out.replace(base64, r);
  }
  if (secretWord) {
    // A name that ends in a secret's word: "password: x", "\"token\": \"y\"", "OPENAI_API_KEY=z",
    // "Authorization: Bearer w"; "authenticate: https://…" or "tokenizers==0.21" are none.
    static const QRegularExpression keyValue = installPattern(
        "(\\b[A-Za-z0-9_.-]*(?:token|secret|passw(?:or)?d|pwd|key|auth|authorization|credential|session|cookie)s?"
        "[\"']?\\s*[:=](?!=)\\s*[\"']?(?:bearer\\s+|basic\\s+)?)([^\\s\"'&,;]+)",
        true);
    out.replace(keyValue, QStringLiteral("\\1") + r);
  }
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
