/*
 * Turns a JSON list of ICE servers into the URL strings GStreamer takes, and masks their
 * credentials in text. Each address goes through gstreamerUrl(), where an empty result means it is
 * left out. Converting a TURN address also stores its credential in a list under a mutex, which
 * redact() later searches for, so a bare credential is masked only once it has passed through a
 * conversion.
 */
#include "platform/webrtc/webrtc_ice_urls.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QUrl>

#include <mutex>

namespace WebRtcIceUrls {

namespace {

// Reserved characters must not end the user part of a URL early: "a:b@c" becomes "a%3Ab%40c".
QString encoded(const QString& part) { return QString::fromLatin1(QUrl::toPercentEncoding(part)); }

// Takes `urls` as one string or as an array, skipping entries that are not strings. `url` is read
// only when `urls` is missing or null, not when it is an empty array.
QStringList urlsOf(const QJsonObject& server) {
  QJsonValue urls = server.value(QLatin1String("urls"));
  if (urls.isUndefined() || urls.isNull()) urls = server.value(QLatin1String("url"));
  QStringList out;
  if (urls.isString()) out << urls.toString();
  for (const QJsonValue& u : urls.toArray())
    if (u.isString()) out << u.toString();
  return out;
}

// The credentials handed to the engine, raw and percent-encoded: libnice
// and GLib print them on their own, outside any URL. Read from GStreamer's
// and GLib's threads.
struct Secrets {
  std::mutex lock;
  QStringList texts;
};

Secrets& secrets() {
  static Secrets held;
  return held;
}

void remember(const QString& credential) {
  // Shorter texts would hide ordinary words of the log.
  if (credential.size() < 6) return;
  Secrets& held = secrets();
  std::lock_guard<std::mutex> hold(held.lock);
  // A credential with nothing to encode has two equal forms and takes one place; otherwise it
  // takes two, so the 64 places may hold as few as 32 credentials.
  for (const QString& form : {credential, encoded(credential)}) {
    if (held.texts.contains(form)) continue;
    held.texts.append(form);
    // The backend hands out a fresh credential per call; old ones expire.
    constexpr qsizetype kept = 64;
    while (held.texts.size() > kept) held.texts.removeFirst();
  }
}

}  // namespace

QString gstreamerUrl(const QString& url, const QString& username, const QString& credential) {
  const QString trimmed = url.trimmed();
  const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
  if (colon <= 0) return {};
  const QString scheme = trimmed.left(colon).toLower();
  if (scheme != QLatin1String("stun") && scheme != QLatin1String("turn") && scheme != QLatin1String("turns"))
    return {};
  QString rest = trimmed.mid(colon + 1);
  while (rest.startsWith(QLatin1Char('/'))) rest.remove(0, 1);
  QString query;
  if (const qsizetype q = rest.indexOf(QLatin1Char('?')); q >= 0) {
    query = rest.mid(q);
    rest.truncate(q);
  }
  // A host, with a port unless the scheme's own is meant; IPv6 in brackets.
  static const QRegularExpression hostPort(QStringLiteral(R"(^(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9.\-]+)(?::(\d{1,5}))?$)"));
  const QRegularExpressionMatch m = hostPort.match(rest);
  if (!m.hasMatch()) return {};
  QString port = m.captured(2);
  if (port.isEmpty()) port = scheme == QLatin1String("turns") ? QStringLiteral("5349") : QStringLiteral("3478");
  const QString host = m.captured(1) + QLatin1Char(':') + port;
  // STUN needs no login, so credentials and query are left out here, before the check that TURN
  // must pass.
  if (scheme == QLatin1String("stun")) return QStringLiteral("stun://") + host;
  if (username.isEmpty() || credential.isEmpty()) return {};
  remember(credential);
  static const QRegularExpression transport(QStringLiteral(R"(^\?transport=(udp|tcp)$)"),
                                            QRegularExpression::CaseInsensitiveOption);
  // Any other query is dropped while the address itself is kept.
  const QString kept = transport.match(query).hasMatch() ? query.toLower() : QString();
  return scheme + QStringLiteral("://") + encoded(username) + QLatin1Char(':') + encoded(credential) +
         QLatin1Char('@') + host + kept;
}

GstIceServers toGstreamer(const QJsonArray& iceServers) {
  GstIceServers out;
  for (const QJsonValue& s : iceServers) {
    const QJsonObject server = s.toObject();
    const QString username = server.value(QLatin1String("username")).toString();
    const QString credential = server.value(QLatin1String("credential")).toString();
    for (const QString& url : urlsOf(server)) {
      const QString converted = gstreamerUrl(url, username, credential);
      if (converted.isEmpty()) continue;
      if (converted.startsWith(QLatin1String("stun://"))) {
        // The first usable STUN server wins and later ones are ignored, whereas TURN servers are
        // all kept in order, without duplicates.
        if (out.stunServer.isEmpty()) out.stunServer = converted;
      } else if (!out.turnServers.contains(converted)) {
        out.turnServers << converted;
      }
    }
  }
  return out;
}

QString redact(const QString& text) {
  static const QRegularExpression credentials(QStringLiteral(R"(((?:turns?)://)[^@\s"'<>]*@)"),
                                              QRegularExpression::CaseInsensitiveOption);
  QString out = text;
  out.replace(credentials, QStringLiteral("\\1***@"));
  Secrets& held = secrets();
  // Held through the replacements, since remember() may add or remove texts on another thread.
  std::lock_guard<std::mutex> hold(held.lock);
  for (const QString& secret : std::as_const(held.texts)) out.replace(secret, QStringLiteral("***"));
  return out;
}

}  // namespace WebRtcIceUrls
