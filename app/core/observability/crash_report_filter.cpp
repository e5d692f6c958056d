/*
 * Decides whether a crash event is sent by searching its lower-cased text for known phrases.
 * crashEventFilter() drops agent gateway HTTP errors first, then joins the event's texts and
 * leaves the verdict to shouldSendEventText(). Text without a noise phrase is sent; noisy text
 * passes only as a time-out that the app itself reported.
 */
#include "core/observability/crash_report_filter.h"

#include "core/observability/crash_reporter.h"

// Matched as substrings of lower-cased text, so an entry with a capital letter would never match.
const QStringList& CrashNoise::markers() {
  static const QStringList list = {
      mqttNoConnection,
      mqttWebSocketConnection,
      "connection unexpectedly closed",
      "bad file descriptor",
      socketException,
      "connection reset",
      "connection closed",
      "connection refused",
      "software caused connection abort",
      "broken pipe",
      tlsHandshake,
      "operation timed out",
      timeoutException,
      asyncTimeout,
  };
  return list;
}

// Entries must stand in markers() as well: shouldSendEventText() consults this list only for text
// already judged to be noise.
const QStringList& CrashNoise::timeoutMarkers() {
  static const QStringList list = {timeoutException, asyncTimeout, "operation timed out"};
  return list;
}

const QStringList& CrashNoise::selfReferentialSiteWords() {
  static const QStringList list = {"diagnostic", "crash_report", "clientlogs"};
  return list;
}

namespace {
bool noiseContainsAny(const QString& lower, const QStringList& words) {
  for (const auto& w : words) {
    if (lower.contains(w)) return true;
  }
  return false;
}

// Both parts are needed, since "401" alone may be any number in a message.
bool noiseIsUnauthorized(const QString& lower) {
  return lower.contains(QLatin1String("401")) && lower.contains(QLatin1String("unauthorized"));
}
}  // namespace

// The second text comes first: "b" and "a" give "a b". Empty texts are left out, so no stray
// blanks appear.
QString combineEventText(const QString& first, const QString& second, const QStringList& exceptionTexts) {
  QStringList parts;
  if (!second.isEmpty()) parts << second;
  if (!first.isEmpty()) parts << first;
  for (const auto& t : exceptionTexts) {
    if (!t.isEmpty()) parts << t;
  }
  return parts.join(QLatin1Char(' '));
}

bool isExpectedNoiseEvent(const QString& text) {
  const QString lower = text.toLower();
  if (noiseContainsAny(lower, CrashNoise::markers())) return true;
  if (noiseIsUnauthorized(lower)) return true;
  if (lower.contains(QLatin1String("missing refresh token"))) return true;
  return lower.contains(QLatin1String("apiexception(0)")) || lower.contains(QLatin1String("network error"));
}

bool isSelfReferentialWhereTag(const QString& site) {
  if (site.isEmpty()) return false;
  // Matches inside longer names too, so "upload_diagnostics" counts.
  return noiseContainsAny(site.toLower(), CrashNoise::selfReferentialSiteWords());
}

bool isAgentGatewayHttpNoise(bool appReported, const QString& exceptionType, const QString& mechanismType,
                             const QString& url) {
  if (appReported) return false;
  if (mechanismType.toLower() == QLatin1String(CrashNoise::httpClientMechanism) ||
      exceptionType.toLower() == QLatin1String(CrashNoise::httpClientErrorType)) {
    const QString lower = url.toLower();
    // An event without an address is not dropped here, as nothing ties it to the gateway.
    return !lower.isEmpty() && lower.contains(QLatin1String(CrashNoise::agentGatewayPath));
  }
  return false;
}

bool shouldSendEventText(const QString& text, bool appReported, const QString& site) {
  if (!isExpectedNoiseEvent(text)) return true;
  if (!appReported) return false;
  if (isSelfReferentialWhereTag(site)) return false;
  const QString lower = text.toLower();
  if (!noiseContainsAny(lower, CrashNoise::timeoutMarkers())) return false;
  for (const auto& m : CrashNoise::markers()) {
    // Looks for any marker that is not a time-out: "operation timed out: connection reset" is held
    // back because of its second half.
    if (!CrashNoise::timeoutMarkers().contains(m) && lower.contains(m)) return false;
  }
  if (noiseIsUnauthorized(lower)) return false;
  if (lower.contains(QLatin1String("missing refresh token"))) return false;
  // An app-reported time-out that is not also a connection or auth failure.
  return true;
}

bool crashEventFilter(const CrashEvent& event) {
  const bool appReported = event.tags.value(QStringLiteral("app_reported")) == QLatin1String("true");
  QString exceptionType;
  QString mechanismType;
  // Type and mechanism come from the first exception alone, while the texts of all exceptions are
  // searched below.
  if (!event.exceptions.isEmpty()) {
    exceptionType = event.exceptions.first().type;
    mechanismType = event.exceptions.first().mechanism;
  }
  // The request's own address wins; the url tag is used only when that is empty.
  const QString url = !event.requestUrl.isEmpty() ? event.requestUrl : event.tags.value(QStringLiteral("url"));
  if (isAgentGatewayHttpNoise(appReported, exceptionType, mechanismType, url)) return false;
  QStringList exceptionTexts;
  for (const auto& e : event.exceptions) exceptionTexts << e.type + QLatin1Char(' ') + e.value;
  const QString text = combineEventText(event.message, event.thrownError, exceptionTexts);
  return shouldSendEventText(text, appReported, event.tags.value(QStringLiteral("where")));
}
