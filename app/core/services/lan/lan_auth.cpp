/*
 * Signs LAN traffic with an HMAC and checks incoming signatures, refusing a nonce that was already
 * used. On the way out, LanCallAuth fetches the stored credential, draws a fresh nonce and has
 * LanAuth build the text and its MAC. On the way in, the signature is parsed, then key id, time
 * window and MAC are checked, and only after that is the nonce recorded. The LanAuth functions
 * keep no state; the record of nonces lives in LanProcessState and is shared by the whole process.
 */
#include "core/services/lan/lan_auth.h"

#include "core/runtime/clock.h"
#include "core/services/lan/lan_credentials.h"
#include "core/services/lan/lan_process_state.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>

#include <array>

namespace {

// Takes an optional minus and 1 to 19 ASCII digits, so "-", "+5" and " 5" are all refused.
bool lanIsDecimal(const QString& text) {
  const qsizetype start = text.startsWith(u'-') ? 1 : 0;
  if (text.size() <= start || text.size() > 19 + start) return false;
  for (qsizetype i = start; i < text.size(); ++i)
    if (text[i] < u'0' || text[i] > u'9') return false;
  return true;
}

// What newNonce makes: 9 bytes in URL-safe Base64. Anything else, a line feed
// above all, would let a nonce take over lines of the canonical text.
bool lanIsNonce(const QString& text) {
  // 9 bytes are 72 bits, which at 6 bits a character make exactly 12 characters without padding.
  if (text.size() != 12) return false;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    const bool ok = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' ||
                    u == u'_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// Pairs seen in the last window, with the time each was signed at. A pair
// leaves only when its time can no longer pass the window check, so no burst
// of requests can push out a pair that is still replayable.
struct LanReplayCache {
  QHash<QString, qint64> seen;

  void prune(qint64 now) {
    // erase already returns the next entry, so the iterator is advanced only when the pair is
    // kept.
    for (auto it = seen.begin(); it != seen.end();) {
      if (!LanAuth::withinWindow(now, it.value())) it = seen.erase(it);
      else ++it;
    }
  }
};

namespace {

LanReplayCache& lanReplayCache() { return LanProcessState::instance().replayCache.get(); }

}  // namespace

QString LanAuth::canonical(const QString& body, const QString& method, const QString& nonce, const QString& path,
                           qint64 ts) {
  // The order here is part of the signature and differs from the parameter order. The body comes
  // last, so line feeds inside it cannot shift the fields before it. Upper-casing makes "post" and
  // "POST" sign alike.
  return QStringList{method.toUpper(), path, QString::number(ts), nonce, body}.join(u'\n');
}

QString LanAuth::normalizeB64(const QString& key) {
  // A 43-character key, for example, gains one "=" and becomes 44 long.
  QString s = key.trimmed();
  while (s.size() % 4 != 0) s += u'=';
  return s;
}

std::optional<QByteArray> LanAuth::decodeKey(const QString& key) {
  QByteArray text = normalizeB64(key).toLatin1();
  // The strict decoding below expects the standard alphabet and would stop at "-" or "_", so these
  // are mapped first.
  text.replace('-', '+').replace('_', '/');
  auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
  // An empty key counts as undecodable, because an HMAC under it would prove nothing about the
  // sender.
  if (!decoded || decoded.decoded.isEmpty()) return std::nullopt;
  return decoded.decoded;
}

QString LanAuth::mac(const QString& body, const QString& method, const QString& nonce, const QString& path,
                     const QString& key, qint64 ts) {
  const auto keyBytes = decodeKey(key);
  // The empty text can serve as the failure mark: a real MAC is 32 bytes, which is 44 Base64
  // characters.
  if (!keyBytes) return {};
  // Keys longer than a block are hashed first, as HMAC prescribes; Qt does that.
  const QByteArray digest = QMessageAuthenticationCode::hash(canonical(body, method, nonce, path, ts).toUtf8(),
                                                             *keyBytes, QCryptographicHash::Sha256);
  return QString::fromLatin1(digest.toBase64());
}

QString LanAuth::sign(const QString& body, const QString& method, const QString& nonce, const QString& path,
                      const QString& key, const QString& keyId, qint64 ts) {
  const QString m = mac(body, method, nonce, path, key, ts);
  if (m.isEmpty()) return {};
  // parse splits at each colon and wants four fields, so a key id must not contain one.
  return keyId + u':' + QString::number(ts) + u':' + nonce + u':' + m;
}

std::optional<LanSignature> LanAuth::parse(const std::optional<QString>& signature) {
  if (!signature) return std::nullopt;
  const QStringList parts = signature->split(u':');
  if (parts.size() != 4) return std::nullopt;
  if (parts[0].isEmpty() || !lanIsNonce(parts[2]) || parts[3].isEmpty() || !lanIsDecimal(parts[1]))
    return std::nullopt;
  bool ok = false;
  const qint64 ts = parts[1].toLongLong(&ok);
  // Nineteen digits can still exceed qint64, as 9999999999999999999 does; toLongLong reports that
  // through ok.
  if (!ok) return std::nullopt;
  return LanSignature{parts[0], ts, parts[2], parts[3]};
}

bool LanAuth::constantTimeEquals(const QByteArray& a, const QByteArray& b) {
  // Equal sizes also keep the index into b within range below.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences are gathered without leaving early, so the time taken does not tell how many
  // leading bytes matched.
  for (qsizetype i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
  return diff == 0;
}

bool LanAuth::verify(const QString& body, const std::optional<QString>& signature, const QString& method,
                     const QString& path, const QString& key, const QString& keyId) {
  const auto parsed = parse(signature);
  if (!parsed) return false;
  if (parsed->keyId != keyId) return false;
  if (!withinWindow(nowSeconds(), parsed->ts)) return false;
  // Time and nonce come from the signature, but body, method and path from the request itself, so
  // a change to any of them gives another MAC.
  const QString expected = mac(body, method, parsed->nonce, path, key, parsed->ts);
  if (expected.isEmpty()) return false;
  return constantTimeEquals(expected.toUtf8(), parsed->mac.toUtf8());
}

QString LanAuth::newNonce() {
  // Three words give 12 random bytes, of which the first 9 are used.
  std::array<quint32, 3> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  const QByteArray bytes(reinterpret_cast<const char*>(words.data()), 9);
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool LanAuth::withinWindow(qint64 now, qint64 ts) {
  // The distance in unsigned arithmetic: a time stamp at either end of the
  // range must not overflow the subtraction.
  const quint64 distance = ts < now ? quint64(now) - quint64(ts) : quint64(ts) - quint64(now);
  // Both ends count: with now at 1000, the times 970 and 1030 pass, while 969 and 1031 fail.
  return distance <= quint64(maxSkewSeconds);
}

qint64 LanAuth::nowSeconds() { return Clock::instance().nowMsSinceEpoch() / 1000; }

// The texts are taken by value because the coroutine may suspend at the credential lookup, when a
// caller's references could already be gone.
QCoro::Task<std::optional<QString>> LanCallAuth::signHeader(QString body, QString method, QString path) {
  const std::optional<LanCredential> credential = co_await LanCredentials::instance().get();
  if (!credential) co_return std::nullopt;
  const QString signature =
      LanAuth::sign(body, method, LanAuth::newNonce(), path, credential->psk, credential->id, LanAuth::nowSeconds());
  if (signature.isEmpty()) co_return std::nullopt;
  co_return signature;
}

// The fixed method and path are part of the signed text, so a beacon's signature does not fit a
// request with another method or path. verifyBeacon must use the same pair.
QCoro::Task<std::optional<QString>> LanCallAuth::signBeacon(QString body) {
  return signHeader(std::move(body), QStringLiteral("BEACON"), QStringLiteral("/call/beacon"));
}

QCoro::Task<bool> LanCallAuth::verifyHeader(QString body, std::optional<QString> signature, QString method,
                                            QString path) {
  const std::optional<LanCredential> credential = co_await LanCredentials::instance().get();
  if (!credential) co_return false;
  // The MAC first: a sender without the key must not be able to use up or
  // crowd out nonces.
  if (!LanAuth::verify(body, signature, method, path, credential->psk, credential->id)) co_return false;
  // verify has parsed this same text successfully, so the result cannot be null here.
  const LanSignature parsed = *LanAuth::parse(signature);
  // consumeNonce answers true for a refusal, hence the negation.
  co_return !consumeNonce(parsed.keyId, parsed.nonce, parsed.ts);
}

QCoro::Task<bool> LanCallAuth::verifyBeacon(std::optional<QString> signature, QString body) {
  return verifyHeader(std::move(body), std::move(signature), QStringLiteral("BEACON"), QStringLiteral("/call/beacon"));
}

bool LanCallAuth::consumeNonce(const QString& keyId, const QString& nonce, qint64 ts) {
  LanReplayCache& cache = lanReplayCache();
  // A nonce that passed parse holds no "|", so two different pairs cannot join into the same key.
  const QString key = keyId + u'|' + nonce;
  if (cache.seen.contains(key)) return true;
  // Expired pairs are cleared only once the cache is full. Until then they merely take up room,
  // since verify already refuses their times.
  if (cache.seen.size() >= replayCapacity) cache.prune(LanAuth::nowSeconds());
  if (cache.seen.size() >= replayCapacity) return true;
  cache.seen.insert(key, ts);
  return false;
}

int LanCallAuth::replayCacheSize() { return static_cast<int>(lanReplayCache().seen.size()); }
