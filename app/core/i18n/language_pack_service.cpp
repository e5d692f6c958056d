/*
 * Finds, caches and updates packs of translated texts, each known by a key of language and
 * optional script. warmUp() lists the keys on hand, from the bundled manifest and the cache
 * folder; loadPack() then looks in memory, the cache and the bundled assets, in that order, and
 * never uses the network. ensureLatest() does: it compares hashes with the store's manifest and
 * takes a new pack only after its checks pass. The revision tells listeners that the list of
 * available packs may have changed.
 */
#include "core/i18n/language_pack_service.h"

#include "core/config/build_settings.h"
#include "core/runtime/service_owner.h"
#include "core/shared/utils/checked_integer.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <qcoro/qcoronetworkreply.h>

#include <optional>

namespace {

// The slot belongs to the current root, so another root has its own service.
std::unique_ptr<LanguagePackService>& packServiceSlot() {
  return AppRoot::current().slot<LanguagePackService>();
}

QString packSha1Hex(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// A manifest number as a 64-bit integer; nothing outside that range (1e300,
// NaN), where converting it would be undefined.
std::optional<qint64> manifestInteger(double d) { return CheckedInteger::truncated(d); }

// A JSON value in its text form, as the manifest's "hash" is read; a number
// outside the 64-bit range counts as absent.
QString manifestTextForm(const QJsonValue& v) {
  // The hash is compared as text, so a number needs one fixed form: 12.0 gives "12" and 1.5 gives
  // "1.5". An absent hash gives empty text, on which update() stops.
  if (v.isString()) return v.toString();
  if (v.isDouble()) {
    const double d = v.toDouble();
    const auto whole = manifestInteger(d);
    if (!whole) return {};
    return d == double(*whole) ? QString::number(*whole) : QString::number(d, 'g', QLocale::FloatingPointShortest);
  }
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.isNull() || v.isUndefined()) return {};
  return QString::fromUtf8(QJsonDocument(v.isObject() ? QJsonDocument(v.toObject()) : QJsonDocument(v.toArray())).toJson(QJsonDocument::Compact));
}

struct LanguagePackFetch {
  int status = 0;
  QByteArray body;
};

}  // namespace

LanguagePackService::LanguagePackService(QObject* parent) : QObject(parent) {}

LanguagePackService::~LanguagePackService() = default;

LanguagePackService& LanguagePackService::instance() {
  auto& slot = packServiceSlot();
  if (!slot) slot = std::make_unique<LanguagePackService>();
  return *slot;
}

// Replaces and destroys the service held before; after a null one, the next instance() makes a
// fresh service.
void LanguagePackService::setInstance(std::unique_ptr<LanguagePackService> service) { packServiceSlot() = std::move(service); }

// The region is left out, so all regions of a language share a pack: pt_BR gives "pt", and
// zh_Hant_TW gives "zh_Hant".
QString LanguagePackService::packKeyForLocale(const AppLocale& locale) {
  if (!locale.scriptCode().isEmpty()) return locale.languageCode() + u'_' + locale.scriptCode();
  return locale.languageCode();
}

// Reads the second part as a script, as packKeyForLocale writes it. Splitting yields at least one
// part even for an empty key, so the first is there to read.
AppLocale LanguagePackService::localeForPackKey(const QString& key) {
  const QStringList parts = key.split(u'_');
  if (parts.size() >= 2 && !parts[1].isEmpty()) return AppLocale(parts[0], parts[1]);
  return AppLocale(parts[0]);
}

// Keys become file names and part of a URL path, so they are checked before such use. "zh_Hant"
// passes; "../fa" and a single letter do not.
bool LanguagePackService::isValidPackKey(const QString& key) {
  static const QRegularExpression valid(QStringLiteral("^[A-Za-z]{2,8}(_[A-Za-z0-9]{1,8})*$"));
  return valid.match(key).hasMatch();
}

// Tells only that the key is listed, not that its pack can be read.
bool LanguagePackService::hasPackFor(const AppLocale& locale) const { return m_available.contains(packKeyForLocale(locale)); }

void LanguagePackService::addAvailable(const QString& key) {
  if (!m_available.contains(key)) m_available << key;
}

QString LanguagePackService::cacheDir() const {
  if (!m_cacheDir.isEmpty()) return m_cacheDir;
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("l10n_packs"));
}

QUrl LanguagePackService::storeUrl() const {
  if (m_storeUrl.isValid()) return m_storeUrl;
  return QUrl(BuildSettings::instance().string(QStringLiteral("languagePackBaseUrl")));
}

QNetworkAccessManager& LanguagePackService::http() {
  if (!m_http) m_http = new QNetworkAccessManager(this);
  return *m_http;
}

// A file that cannot be opened gives nothing, while an empty file gives empty text.
std::optional<QString> LanguagePackService::readAsset(const QString& name) const {
  QFile f(QDir(m_assetDir).filePath(name));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return QString::fromUtf8(f.readAll());
}

std::optional<LanguagePack> LanguagePackService::parsePack(const QString& text) {
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  LanguagePack pack;
  const QJsonObject o = doc.object();
  // Values that are not text are dropped, so the pack may be smaller than the object; "{}" gives
  // an empty pack, not a failure.
  for (auto it = o.begin(); it != o.end(); ++it)
    if (it.value().isString()) pack.insert(it.key(), it.value().toString());
  return pack;
}

QStringList LanguagePackService::listCachedPackKeys() const {
  QStringList keys;
  QDir dir(cacheDir());
  // Creates the folder when it is missing, so a first run lists no keys.
  if (!dir.mkpath(QStringLiteral("."))) return keys;
  const QFileInfoList entries = dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
  for (const QFileInfo& info : entries) {
    if (info.isSymLink()) continue;
    // Cuts off ".json": "fa.json" gives "fa".
    const QString key = info.fileName().chopped(5);
    if (isValidPackKey(key)) keys << key;
  }
  return keys;
}

std::optional<QString> LanguagePackService::readCachedPack(const QString& key) const {
  if (!isValidPackKey(key)) return std::nullopt;
  QFile f(QDir(cacheDir()).filePath(key + QStringLiteral(".json")));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return QString::fromUtf8(f.readAll());
}

bool LanguagePackService::writeCachedPack(const QString& key, const QString& text) const {
  if (!isValidPackKey(key)) return false;
  QDir dir(cacheDir());
  if (!dir.mkpath(QStringLiteral("."))) return false;
  // QSaveFile writes a temporary file of its own beside the target and renames
  // it over the target on commit, so concurrent writers never share one.
  QSaveFile f(dir.filePath(key + QStringLiteral(".json")));
  if (!f.open(QIODevice::WriteOnly)) return false;
  const QByteArray bytes = text.toUtf8();
  // A short write is abandoned before commit, so the pack cached earlier stays in place.
  if (f.write(bytes) != bytes.size()) {
    f.cancelWriting();
    return false;
  }
  return f.commit();
}

QCoro::Task<> LanguagePackService::warmUp() {
  if (m_warmedUp) co_return;
  // Set before the work, so a repeated call neither reads the files again nor moves the revision.
  m_warmedUp = true;
  if (const auto manifest = readAsset(QStringLiteral("manifest.json"))) {
    const QJsonDocument doc = QJsonDocument::fromJson(manifest->toUtf8());
    if (doc.isObject()) {
      m_manifestAsset = doc.object();
      const QJsonValue locales = m_manifestAsset->value(QStringLiteral("locales"));
      if (locales.isObject()) {
        const QJsonObject o = locales.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
          if (isValidPackKey(it.key())) addAvailable(it.key());
      }
    }
  }
  for (const QString& key : listCachedPackKeys()) addAvailable(key);
  // Moves even when no pack was found, so listeners hear that the warm-up ended.
  m_revision.setValue(m_revision.value() + 1);
}

QCoro::Task<std::shared_ptr<const LanguagePack>> LanguagePackService::loadPack(AppLocale locale) {
  const QString key = packKeyForLocale(locale);
  // Packs are shared and constant, so a caller still holding one keeps its texts when an update
  // puts another under the key.
  if (auto it = m_packs.constFind(key); it != m_packs.constEnd()) co_return *it;
  if (!isValidPackKey(key)) co_return std::shared_ptr<const LanguagePack>();
  if (const auto cached = readCachedPack(key)) {
    auto pack = parsePack(*cached);
    // An unreadable or empty cached pack falls through to the bundled one.
    if (pack && !pack->isEmpty()) {
      auto shared = std::make_shared<const LanguagePack>(std::move(*pack));
      m_packs.insert(key, shared);
      addAvailable(key);
      co_return shared;
    }
    qDebug().noquote() << "[LanguagePackService] cached load failed for" << key + u':' << "not a non-empty pack";
  }
  if (const auto asset = readAsset(key + QStringLiteral(".json"))) {
    if (auto pack = parsePack(*asset)) {
      auto shared = std::make_shared<const LanguagePack>(std::move(*pack));
      m_packs.insert(key, shared);
      addAvailable(key);
      co_return shared;
    }
  }
  // A miss is not remembered, so a later call looks again.
  co_return std::shared_ptr<const LanguagePack>();
}

// The cached pack's own text is hashed first, since it may be newer than the bundled manifest.
// With neither to go by there is no hash, and the store's pack counts as new.
std::optional<QString> LanguagePackService::currentHash(const QString& key) const {
  if (const auto cached = readCachedPack(key)) return packSha1Hex(*cached);
  if (m_manifestAsset) {
    const QJsonValue entry = m_manifestAsset->value(QStringLiteral("locales")).toObject().value(key);
    if (entry.isObject() && entry.toObject().contains(QStringLiteral("hash"))) return manifestTextForm(entry.toObject().value(QStringLiteral("hash")));
  }
  return std::nullopt;
}

QCoro::Task<> LanguagePackService::ensureLatest(AppLocale locale, std::function<void()> onUpdating) {
  const QString key = packKeyForLocale(locale);
  if (!isValidPackKey(key)) co_return;
  if (auto it = m_inFlight.find(key); it != m_inFlight.end()) {
    // One download per pack: a second caller waits for the first.
    const Completer<bool> running = *it;
    co_await running.future();
    co_return;
  }
  Completer<bool> done;
  // Entered before the first wait, so that a call arriving during the download finds it.
  m_inFlight.insert(key, done);
  QPointer<LanguagePackService> self(this);
  try {
    co_await update(key, std::move(onUpdating));
  } catch (...) {
    // Any failure leaves the current pack as it was.
  }
  // The service may have gone during the wait, so its map is touched only while it lives. The
  // entry goes before completion, so a resumed waiter that asks again starts a new check; the
  // completer is local and completes either way.
  if (self) self->m_inFlight.remove(key);
  done.complete(true);
}

QCoro::Task<> LanguagePackService::update(QString key, std::function<void()> onUpdating) {
  QPointer<LanguagePackService> self(this);
  const QUrl base = storeUrl();
  // A store address without https, an empty one included, ends the update before any request.
  if (base.scheme() != QLatin1String("https")) co_return;
  auto get = [this](QUrl url) -> QCoro::Task<LanguagePackFetch> {
    QNetworkRequest request(url);
    request.setTransferTimeout(int(m_timeout.count()));
    std::unique_ptr<QNetworkReply> reply(http().get(request));
    co_await reply.get();
    LanguagePackFetch out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A body is read only on status 200; a request that got no HTTP answer leaves the status at 0,
    // and callers stop there.
    if (out.status == 200) out.body = reply->readAll();
    co_return out;
  };
  QUrl manifestUrl = base;
  manifestUrl.setPath(base.path() + QStringLiteral("/manifest.json"));
  const LanguagePackFetch manifest = co_await get(manifestUrl);
  if (!self || manifest.status != 200) co_return;
  const QJsonDocument doc = QJsonDocument::fromJson(manifest.body);
  if (!doc.isObject()) co_return;
  const QJsonValue locales = doc.object().value(QStringLiteral("locales"));
  if (!locales.isObject()) co_return;
  const QJsonValue entryValue = locales.toObject().value(key);
  if (!entryValue.isObject()) co_return;
  const QJsonObject entry = entryValue.toObject();
  const QString hash = manifestTextForm(entry.value(QStringLiteral("hash")));
  if (hash.isEmpty()) co_return;
  std::optional<qint64> expectedCount;
  if (entry.value(QStringLiteral("keys")).isDouble()) expectedCount = manifestInteger(entry.value(QStringLiteral("keys")).toDouble());
  // The same hash means the pack is current, so neither the callback nor the download follows.
  if (hash == currentHash(key)) co_return;

  if (onUpdating) onUpdating();
  // The callback is the caller's code and may have destroyed the service.
  if (!self) co_return;

  QUrl packUrl = base;
  packUrl.setPath(base.path() + u'/' + key + QStringLiteral(".json"));
  const LanguagePackFetch fetched = co_await get(packUrl);
  if (!self || fetched.status != 200) co_return;
  const QString text = QString::fromUtf8(fetched.body);
  // The text is hashed after decoding, just as currentHash() does with the cached copy, so the two
  // can be compared on the next check. The digits are in lower case and must match exactly.
  if (packSha1Hex(text) != hash) co_return;
  auto pack = parsePack(text);
  // A pack of 49 texts is refused and one of 50 goes on.
  if (!pack || pack->size() < 50) co_return;
  // Counts the texts kept by parsePack, so an entry dropped there makes the count differ and the
  // pack is refused.
  if (expectedCount && *expectedCount != pack->size()) co_return;
  // Written to disk before memory changes: when the write fails, the old pack stays in use in both
  // places.
  if (!writeCachedPack(key, text)) co_return;

  m_packs.insert(key, std::make_shared<const LanguagePack>(std::move(*pack)));
  // Only a key new to the list moves the revision; a replaced pack is served from the next
  // loadPack().
  if (!m_available.contains(key)) {
    m_available << key;
    m_revision.setValue(m_revision.value() + 1);
  }
}
