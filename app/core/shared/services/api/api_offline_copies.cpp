#include "core/shared/services/api/api_offline_copies.h"

#include "core/config/build_settings.h"
#include "core/observability/app_errors.h"
#include "core/observability/redact_sensitive.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/storage/offline_copy_store.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QUrlQuery>

#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr int kOfflineMaxDepth = 32;
// A copy read again within this time keeps its place; fewer writes on reads.
constexpr qint64 kOfflineTouchMs = 60 * 1000;

QString offlineUserPrefix(const QString& userId) {
  return QString::fromLatin1(AppDataCache::prefix) + userId.trimmed() + QStringLiteral(":resp:");
}

void offlineStore(const QString& full, const QString& text, qint64 usedAt) {
  auto& store = OfflineCopyStore::instance();
  if (!store.write(full, text, usedAt)) return;  // not kept
  store.evictDownTo(ApiOfflineCopies::maxBytes());
}

QCoro::Task<> offlineWriteQuietly(QString key, QString text, qint64 usedAt) {
  try {
    const QString full = co_await AppDataCache::instance().fullKey(key);
    offlineStore(full, text, usedAt);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("api.offline_copy"));
  }
}

QString offlineStoredText(const QJsonObject& stored) {
  return QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact));
}

// A copy kept as the answer's own bytes: "raw <used at>", a line break, then
// the body as it came. Copies kept as one JSON object start with "{".
constexpr QLatin1StringView kOfflineRawMark("raw ");

QString offlineRawText(qint64 usedAt, QStringView body) {
  QString text;
  text.reserve(kOfflineRawMark.size() + 21 + body.size());
  text.append(kOfflineRawMark).append(QString::number(usedAt)).append(u'\n').append(body);
  return text;
}

// The same text made from the answer's bytes, decoded once into place.
QString offlineRawText(qint64 usedAt, QByteArrayView body) {
  const QByteArray head = QByteArray(kOfflineRawMark.data(), kOfflineRawMark.size()) + QByteArray::number(usedAt) + '\n';
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
  QString text(head.size() + decoder.requiredSpace(body.size()), Qt::Uninitialized);
  QChar* out = text.data();
  for (const char c : head) *out++ = QLatin1Char(c);
  out = decoder.appendToBuffer(out, body);
  text.truncate(out - text.constData());
  return text;
}

// The read time and the body of a copy kept as the answer's bytes; nothing
// for a copy kept as one JSON object or one that cannot be read.
std::optional<std::pair<qint64, QStringView>> offlineRawParts(QStringView text) {
  if (!text.startsWith(kOfflineRawMark)) return std::nullopt;
  const qsizetype lineEnd = text.indexOf(u'\n');
  if (lineEnd < 0) return std::nullopt;
  bool ok = false;
  const qint64 usedAt = text.sliced(kOfflineRawMark.size(), lineEnd - kOfflineRawMark.size()).toLongLong(&ok);
  if (!ok) return std::nullopt;
  return std::make_pair(usedAt, text.sliced(lineEnd + 1));
}

// The names an answer's objects were found to hold or not to hold a secret
// under: a list repeats the same few names in every row, and each is judged
// once for the whole answer.
using OfflineJudgedNames = QHash<QString, bool>;

bool offlineTextCarriesSecrets(const QString& text, int depth, OfflineJudgedNames& judged);

bool offlineNameIsSecret(const QString& name, OfflineJudgedNames& judged) {
  const auto known = judged.constFind(name);
  if (known != judged.constEnd()) return *known;
  const bool secret = isSensitiveKey(name);
  judged.insert(name, secret);
  return secret;
}

bool offlineValueCarriesSecrets(const QJsonValue& v, int depth, OfflineJudgedNames& judged) {
  if (depth > kOfflineMaxDepth) return true;  // too deep to inspect: do not keep it
  if (v.isObject()) {
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
      if (offlineNameIsSecret(it.key(), judged)) return true;
      if (offlineValueCarriesSecrets(it.value(), depth + 1, judged)) return true;
    }
  } else if (v.isArray()) {
    for (const QJsonValue& item : v.toArray())
      if (offlineValueCarriesSecrets(item, depth + 1, judged)) return true;
  } else if (v.isString()) {
    return offlineTextCarriesSecrets(v.toString(), depth + 1, judged);
  }
  return false;
}

// A text that is itself JSON ("payload": "{\"token\":…}") is inspected too.
bool offlineTextCarriesSecrets(const QString& text, int depth, OfflineJudgedNames& judged) {
  const QString t = text.trimmed();
  if (t.size() < 2 || !(t.startsWith(u'{') || t.startsWith(u'['))) return false;
  const QJsonDocument doc = QJsonDocument::fromJson(t.toUtf8());
  if (doc.isObject()) return offlineValueCarriesSecrets(doc.object(), depth, judged);
  if (doc.isArray()) return offlineValueCarriesSecrets(doc.array(), depth, judged);
  return false;
}

// The names of a JSON text read from its bytes, without building the
// document: a list's rows repeat the same few names, each judged once.
// `clean` only when no name in it is a secret's, no name is written with an
// escape, nothing is nested deeper than the tree test looks, and no text in
// it could be JSON of its own (those are left to the tree test, which reads
// them). Anything it does not follow is `unsure` as well.
enum class OfflineScan { clean, unsure };

// Whether a text's value, read from just after its opening quote, starts
// (past blanks) as JSON would: a text the tree test parses again. An escape
// among the leading characters is not followed, so it counts too.
bool offlineTextMayHoldJson(const char* at, const char* end) {
  while (at < end) {
    const uchar c = uchar(*at);
    if (c == '{' || c == '[' || c == '\\') return true;
    if (c < 0x80) {
      if (!QChar::isSpace(c)) return false;
      ++at;
      continue;
    }
    // One UTF-8 sequence; a blank such as U+00A0 is passed over like a space.
    const int length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
    if (length == 1 || end - at < length) return true;
    char32_t point = c & (0x7f >> length);
    for (int i = 1; i < length; ++i) {
      const uchar more = uchar(at[i]);
      if ((more & 0xc0) != 0x80) return true;
      point = (point << 6) | (more & 0x3f);
    }
    if (!QChar::isSpace(point)) return false;
    at += length;
  }
  return false;
}

// The names met so far in one answer, each judged once. A list's rows
// repeat the same names in the same order, so the name that followed the
// one just met last time is tried first, before a look-up.
class OfflineNameTable {
public:
  explicit OfflineNameTable(OfflineJudgedNames& judged) : m_judged(judged) {}

  bool secret(QByteArrayView name) {
    int found = -1;
    if (m_last >= 0) {
      const int guess = m_entries[size_t(m_last)].next;
      if (guess >= 0 && QByteArrayView(m_entries[size_t(guess)].name) == name) found = guess;
    }
    if (found < 0) {
      const auto known = m_index.constFind(QByteArray::fromRawData(name.data(), name.size()));
      if (known != m_index.constEnd()) {
        found = *known;
      } else {
        found = int(m_entries.size());
        m_entries.push_back({name.toByteArray(), offlineNameIsSecret(QString::fromUtf8(name), m_judged), -1});
        m_index.insert(m_entries.back().name, found);
      }
    }
    if (m_last >= 0) m_entries[size_t(m_last)].next = found;
    m_last = found;
    return m_entries[size_t(found)].secret;
  }

private:
  struct Entry {
    QByteArray name;
    bool secret = false;
    int next = -1;  // the name that came after this one last time
  };
  std::vector<Entry> m_entries;
  QHash<QByteArray, int> m_index;
  int m_last = -1;
  OfflineJudgedNames& m_judged;
};

OfflineScan offlineScanNames(QByteArrayView json, OfflineJudgedNames& judgedNames) {
  OfflineNameTable names(judgedNames);
  const char* at = json.data();
  const char* const end = at + json.size();
  while (at < end && (*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t')) ++at;
  if (at == end || (*at != '{' && *at != '[')) return OfflineScan::unsure;
  int depth = 0;
  while (at < end) {
    const char c = *at;
    if (c == '{' || c == '[') {
      // The tree test's depth counts each object and list, and the document itself.
      if (++depth > kOfflineMaxDepth) return OfflineScan::unsure;
      ++at;
    } else if (c == '}' || c == ']') {
      if (--depth < 0) return OfflineScan::unsure;
      ++at;
    } else if (c == '"') {
      const char* const first = ++at;
      bool escaped = false;
      // To the closing quote, past any escaped one.
      for (;;) {
        const auto* quote = static_cast<const char*>(std::memchr(at, '"', size_t(end - at)));
        if (!quote) return OfflineScan::unsure;
        const auto* slash = static_cast<const char*>(std::memchr(at, '\\', size_t(quote - at)));
        if (!slash) {
          at = quote;
          break;
        }
        escaped = true;
        at = slash + 2;
        if (at >= end) return OfflineScan::unsure;
      }
      const char* const last = at++;
      const char* next = at;
      while (next < end && (*next == ' ' || *next == '\n' || *next == '\r' || *next == '\t')) ++next;
      if (next < end && *next == ':') {
        if (escaped) return OfflineScan::unsure;
        if (names.secret(QByteArrayView(first, last - first))) return OfflineScan::unsure;
      } else if (offlineTextMayHoldJson(first, last)) {
        return OfflineScan::unsure;
      }
    } else if (c == ',' || c == ':' || c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '-' || c == '+' ||
               c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      ++at;
    } else {
      return OfflineScan::unsure;
    }
  }
  return depth == 0 ? OfflineScan::clean : OfflineScan::unsure;
}

void offlineWriteTree(const QString& key, const ApiResponse& response, qint64 now);
QCoro::Task<> offlineWriteRaw(QString key, ApiResponse response, qint64 now);

}  // namespace

qint64 ApiOfflineCopies::maxBytes() {
  bool ok = false;
  const qint64 v = BuildSettings::instance().string(QString::fromLatin1(maxBytesSetting)).toLongLong(&ok);
  return ok && v >= 0 ? v : defaultMaxBytes;
}

qint64 ApiOfflineCopies::keptBytes() { return OfflineCopyStore::instance().totalBytes(); }

QString ApiOfflineCopies::keyFor(const QString& userId, const QUrl& url) {
  return QStringLiteral("resp:") + userId + u':' + url.toString(QUrl::FullyEncoded);
}

QCoro::Task<std::optional<ApiResponse>> ApiOfflineCopies::read(QString key) {
  std::optional<QJsonObject> stored;
  std::optional<ApiResponse> raw;
  qint64 usedAt = 0;
  QStringView body;
  std::optional<QString> text;
  try {
    const QString full = co_await AppDataCache::instance().fullKey(key);
    text = OfflineCopyStore::instance().read(full);
    if (!text || text->isEmpty()) co_return std::nullopt;
    if (text->startsWith(kOfflineRawMark)) {
      const std::optional<std::pair<qint64, QStringView>> parts = offlineRawParts(*text);
      if (!parts) co_return std::nullopt;
      usedAt = parts->first;
      body = parts->second;
      // Read as the answer was when it came; what an offline copy never carries is left out.
      ApiResponse r = ApiResponse::fromHttp(200, body.toUtf8());
      r.status = 0;
      r.body.clear();
      r.code.reset();
      raw = std::move(r);
    } else {
      const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
      if (doc.isObject()) stored = doc.object();
      if (stored) usedAt = stored->value(QLatin1String("usedAt")).toInteger();
    }
  } catch (...) {
    // A copy that cannot be read is no copy: the caller gets the network's failure.
    co_return std::nullopt;
  }
  if (!stored && !raw) co_return std::nullopt;
  // A copy that is read moves to the back of the eviction order.
  // Compared without subtracting the stored time: a damaged copy's time
  // (the least 64-bit integer) would overflow.
  const qint64 now = Clock::instance().nowMsSinceEpoch();
  const bool touch = usedAt <= now - kOfflineTouchMs;
  if (raw) {
    if (touch)
      fireAndForget(offlineWriteQuietly(key, offlineRawText(now, body), now), QStringLiteral("api.cache_touch"));
    co_return raw;
  }
  ApiResponse r;
  r.success = stored->value(QLatin1String("success")).toBool(false);
  r.message = stored->value(QLatin1String("message")).toString();
  const QJsonValue data = stored->value(QLatin1String("data"));
  if (data.isObject()) r.data = data.toObject();
  if (touch) {
    stored->insert(QStringLiteral("usedAt"), now);
    fireAndForget(offlineWriteQuietly(key, offlineStoredText(*stored), now), QStringLiteral("api.cache_touch"));
  }
  co_return r;
}

void ApiOfflineCopies::write(const QString& key, const ApiResponse& response, const QByteArray& contentType) {
  const qint64 now = Clock::instance().nowMsSinceEpoch();
  // The answer's own bytes, when they can be told from their bytes to hold
  // no secret: serialising a long list again costs more than reading it.
  if (response.data && !response.body.isEmpty() && ApiText::readsAsUtf8(contentType)) {
    fireAndForget(offlineWriteRaw(key, response, now), QStringLiteral("api.cache_write"));
    return;
  }
  offlineWriteTree(key, response, now);
}

namespace {

void offlineWriteTree(const QString& key, const ApiResponse& response, qint64 now) {
  if (response.data && ApiOfflineCopies::carriesSecrets(*response.data)) return;
  const QJsonObject stored{{QStringLiteral("success"), response.success},
                           {QStringLiteral("message"), response.message},
                           {QStringLiteral("data"), response.data ? QJsonValue(*response.data) : QJsonValue()},
                           {QStringLiteral("usedAt"), now}};
  fireAndForget(offlineWriteQuietly(key, offlineStoredText(stored), now), QStringLiteral("api.cache_write"));
}

QCoro::Task<> offlineWriteRaw(QString key, ApiResponse response, qint64 now) {
  try {
    const QString full = co_await AppDataCache::instance().fullKey(key);
    QString text = offlineRawText(now, response.body);
    const std::optional<std::pair<qint64, QStringView>> made = offlineRawParts(text);
    if (!made) co_return;
    // The same bytes kept and read lately: the copy is already what a read
    // would give, and keeps its place (as a read within this time does).
    // Answers read again and again (a page opened anew) then cost a read
    // of the copy instead of a write.
    const std::optional<QString> kept = OfflineCopyStore::instance().read(full);
    if (kept) {
      const std::optional<std::pair<qint64, QStringView>> was = offlineRawParts(*kept);
      if (was && was->first > now - kOfflineTouchMs && was->first <= now && was->second == made->second) co_return;
    }
    OfflineJudgedNames judged;
    if (offlineScanNames(response.body, judged) == OfflineScan::clean) {
      offlineStore(full, text, now);
      co_return;
    }
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("api.offline_copy"));
    co_return;
  }
  offlineWriteTree(key, response, now);
}

}  // namespace

void ApiOfflineCopies::clearForUser(const QString& userId) {
  if (userId.trimmed().isEmpty()) return;
  try {
    OfflineCopyStore::instance().removeWithPrefix(offlineUserPrefix(userId));
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("api.offline_copy"));
  }
}

bool ApiOfflineCopies::carriesSecrets(const QJsonObject& data) {
  OfflineJudgedNames judged;
  return offlineValueCarriesSecrets(data, 0, judged);
}

bool ApiOfflineCopies::carriesSecrets(const QUrl& url) {
  const QUrlQuery query(url);
  OfflineJudgedNames judged;
  for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
    if (offlineNameIsSecret(name, judged)) return true;
    // "filter={\"token\":…}" and the like.
    if (offlineTextCarriesSecrets(value, 1, judged)) return true;
  }
  return false;
}
