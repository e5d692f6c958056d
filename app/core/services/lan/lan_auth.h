#pragma once

// The signature of every request, beacon and stream request on the local
// network: HMAC-SHA256 with the account's LAN key over a canonical text of
// method, path, time, nonce and body, sent as "keyId:ts:nonce:mac".

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct LanSignature {
  QString keyId;
  qint64 ts = 0;
  QString nonce;
  QString mac;
};

class LanAuth {
public:
  // A signature is good for this many seconds either side of the verifier's clock.
  static constexpr qint64 maxSkewSeconds = 30;

  // Five lines joined by "\n": METHOD, path, ts, nonce, body; no final line feed.
  static QString canonical(const QString& body, const QString& method, const QString& nonce, const QString& path,
                           qint64 ts);
  // Standard padded Base64 of the HMAC; empty when the key is not Base64.
  static QString mac(const QString& body, const QString& method, const QString& nonce, const QString& path,
                     const QString& key, qint64 ts);
  // Empty when the key is not Base64.
  static QString sign(const QString& body, const QString& method, const QString& nonce, const QString& path,
                      const QString& key, const QString& keyId, qint64 ts);
  // Null unless there are four fields, a decimal ts and a nonce of the 12
  // URL-safe Base64 characters that newNonce makes.
  static std::optional<LanSignature> parse(const std::optional<QString>& signature);
  // Key id, time window and MAC only. A request must also pass the replay
  // check, which LanCallAuth adds; this never records anything.
  static bool verify(const QString& body, const std::optional<QString>& signature, const QString& method,
                     const QString& path, const QString& key, const QString& keyId);

  // Trimmed and padded with "=" to a multiple of four.
  static QString normalizeB64(const QString& key);
  // The key's bytes, from the standard or the URL-safe alphabet, padded or not.
  static std::optional<QByteArray> decodeKey(const QString& key);
  // Equal texts, in time that depends only on their length.
  static bool constantTimeEquals(const QByteArray& a, const QByteArray& b);
  // 9 bytes from the system's secure source, URL-safe Base64 (12 characters).
  static QString newNonce();
  static qint64 nowSeconds();
  // |now - ts| <= maxSkewSeconds, for any two times.
  static bool withinWindow(qint64 now, qint64 ts);
};

// Signing and checking of traffic between copies of the app, with the stored
// credential, the current time and one replay cache for the process.
class LanCallAuth {
public:
  static constexpr int replayCapacity = 4096;

  // Null without a stored credential: such traffic is then not sent at all.
  static QCoro::Task<std::optional<QString>> signHeader(QString body, QString method, QString path);
  static QCoro::Task<std::optional<QString>> signBeacon(QString body);
  // False without a stored credential.
  static QCoro::Task<bool> verifyHeader(QString body, std::optional<QString> signature, QString method, QString path);
  static QCoro::Task<bool> verifyBeacon(std::optional<QString> signature, QString body);

  // Records an authenticated (keyId, nonce) signed at `ts`. True when the pair
  // was seen before, or when the cache is full of pairs that are all still
  // inside the time window: then the request is refused, never an entry
  // evicted early.
  static bool consumeNonce(const QString& keyId, const QString& nonce, qint64 ts);
  static int replayCacheSize();
};
