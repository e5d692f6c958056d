// Language-pack downloads against the TLS fake backend: verified, cached,
// reused offline, and refused when corrupt, short or miscounted.

#include "support/fake_backend.h"
#include "support/run_task.h"

#include "core/i18n/language_pack_service.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Builds a pack with `entries` + 1 texts: key0 and onwards, plus navSettings. The number and the
// nested object are there to be skipped by the reader, so packJson(60) counts as 61 entries
// although the object has 63 members.
QByteArray packJson(int entries, const QString& prefix = "Texto") {
  QJsonObject o;
  // The first arg() fills %1 with the prefix and the second fills %2 with the index, so i = 3
  // gives "key3": "Texto 3".
  for (int i = 0; i < entries; ++i) o.insert(QStringLiteral("key%1").arg(i), QStringLiteral("%1 %2").arg(prefix).arg(i));
  o.insert("navSettings", prefix + " ajustes");
  o.insert("notAnEntry", 42);
  o.insert("alsoNot", QJsonObject{{"a", "b"}});
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// toHex() writes lower-case digits, the form a manifest hash must have; a test below turns them to
// upper case to get a refusal.
QString sha1(const QByteArray& b) { return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha1).toHex()); }

// `hash` is a QJsonValue so that a test can also put a number there. Without `keys` the member is
// left out altogether, which means that no count is promised, not a count of zero.
QJsonObject manifest(const QString& key, const QJsonValue& hash, std::optional<int> keys = std::nullopt) {
  QJsonObject entry{{"hash", hash}};
  if (keys) entry.insert("keys", *keys);
  return QJsonObject{{"locales", QJsonObject{{key, entry}}}};
}

// Runs the real service against a local fake backend, with cache and assets in a temporary folder.
// The folder outlives a single service, so a test can call makeService() again and see what
// survives a restart.
class PackDownload : public ::testing::Test {
protected:
  void SetUp() override {
    makeService();
  }
  void TearDown() override { LanguagePackService::setInstance(nullptr); }

  // A fresh service, as after a restart, over the same folders.
  LanguagePackService& makeService() {
    auto s = std::make_unique<LanguagePackService>();
    s->setCacheDir(dir.filePath("l10n_packs"));
    s->setAssetDir(dir.filePath("assets"));
    // Replaces the installed service, so a reference taken from an earlier call must not be used
    // afterwards.
    LanguagePackService::setInstance(std::move(s));
    return LanguagePackService::instance();
  }

  // Runs ensureLatest; true when onUpdating was called.
  bool update(const AppLocale& locale) {
    bool updating = false;
    // This only checks that the task finished within ten seconds. A refused pack passes here too,
    // so callers have to look at the cache or the loaded pack for the outcome.
    EXPECT_TRUE(runTask(LanguagePackService::instance().ensureLatest(locale, [&] { updating = true; }), Millis(10000)));
    return updating;
  }

  QString cachedFile(const QString& key) const { return dir.filePath("l10n_packs/" + key + ".json"); }

  QTemporaryDir dir;
  FakeBackend backend;
  // Built from `backend`, so it must stay declared after it; members are constructed in this order
  // and destroyed in reverse.
  ScopedBackendSettings settings{backend};
};

TEST_F(PackDownload, AVerifiedPackIsCachedAndServedOfflineAfterARestart) {
  const QByteArray body = packJson(60);  // 61 text entries
  // The hash is taken over exactly the bytes served below, and 61 matches the texts in `body`, so
  // both checks pass.
  backend.on("GET", "/l10n/manifest.json", FakeReply::json(manifest("pt", sha1(body), 61)));
  backend.on("GET", "/l10n/pt.json", FakeReply::raw(200, body, "application/json"));

  QSignalSpy revision(&LanguagePackService::instance().revision(), &ChangeNotifier::changed);
  // Brazilian Portuguese is asked for and the manifest only has "pt": the region plays no part in
  // finding the pack.
  EXPECT_TRUE(update(AppLocale("pt", {}, "BR")));
  EXPECT_EQ(revision.count(), 1);
  EXPECT_TRUE(LanguagePackService::instance().hasPackFor(AppLocale("pt")));
  QFile cached(cachedFile("pt"));
  ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
  // The cache holds the downloaded bytes unchanged rather than JSON written anew, whose hash could
  // differ.
  EXPECT_EQ(cached.readAll(), body);
  // No temporary file is left beside it.
  EXPECT_EQ(QDir(dir.filePath("l10n_packs")).entryList(QDir::Files), QStringList{"pt.json"});

  // The same hash again: nothing is downloaded and nobody is told.
  backend.clearLog();
  EXPECT_FALSE(update(AppLocale("pt")));
  EXPECT_TRUE(backend.requestsTo("/l10n/pt.json").isEmpty());

  // Restart, store unreachable: the cache serves.
  backend.on("GET", "/l10n/manifest.json", FakeReply::raw(503));
  auto& fresh = makeService();
  // A new service knows no packs until warmUp() has looked through the folders.
  ASSERT_TRUE(runTask(fresh.warmUp()));
  EXPECT_EQ(fresh.availablePackKeys(), QStringList{"pt"});
  EXPECT_FALSE(update(AppLocale("pt")));
  auto loaded = runTask(fresh.loadPack(AppLocale("pt", {}, "PT")));
  // Two layers are checked: the optional says that the task finished, the pointer inside it that a
  // pack was found.
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ((*loaded)->size(), 61);
  EXPECT_EQ((*loaded)->value("navSettings"), "Texto ajustes");
}

// A good pack is installed first, then one bad pack after another is offered to the same service.
// Neither the cached file nor the pack in memory may change.
TEST_F(PackDownload, BadPacksAreRefusedAndTheCurrentOneStays) {
  const QByteArray good = packJson(60, "Bom");
  backend.on("GET", "/l10n/manifest.json", FakeReply::json(manifest("pt", sha1(good))));
  backend.on("GET", "/l10n/pt.json", FakeReply::raw(200, good));
  ASSERT_TRUE(update(AppLocale("pt")));

  // Hash and JSON are right for this pack, so only its size can get it refused. Sixty entries are
  // enough, as the end of the test shows.
  const QByteArray fortyNine = packJson(48);  // 49 entries
  const QByteArray sixty = packJson(59);      // 60 entries
  const QByteArray other = packJson(70, "Outro");
  // In most rows a single thing is wrong. For example, "count differs" serves 60 entries with the
  // right hash but a manifest that promises 61, and "corrupt" cuts the last ten bytes off a body
  // whose full hash is announced. The value 1e300 is a valid JSON number that fits no 64-bit
  // integer.
  struct Case {
    const char* what;
    QJsonObject manifest;
    FakeReply pack;
  } cases[] = {
      {"corrupt", manifest("pt", sha1(other)), FakeReply::raw(200, other.left(other.size() - 10))},
      {"hash of other bytes", manifest("pt", sha1(good + " ")), FakeReply::raw(200, other)},
      {"upper-case hash", manifest("pt", sha1(other).toUpper()), FakeReply::raw(200, other)},
      {"49 entries", manifest("pt", sha1(fortyNine)), FakeReply::raw(200, fortyNine)},
      {"count differs", manifest("pt", sha1(sixty), 61), FakeReply::raw(200, sixty)},
      {"not an object", manifest("pt", sha1("[1,2]")), FakeReply::raw(200, "[1,2]")},
      {"pack missing", manifest("pt", sha1(other)), FakeReply::raw(404)},
      {"hash beyond 64 bits", manifest("pt", 1e300), FakeReply::raw(200, other)},
      {"negative hash beyond 64 bits", manifest("pt", -1e300), FakeReply::raw(200, other)},
  };
  for (Case& c : cases) {
    backend.on("GET", "/l10n/manifest.json", FakeReply::json(c.manifest));
    backend.on("GET", "/l10n/pt.json", c.pack);
    // The result is not looked at, since a refusal may come after onUpdating has already been
    // called.
    update(AppLocale("pt"));
    QFile cached(cachedFile("pt"));
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    EXPECT_EQ(cached.readAll(), good) << c.what;
    // The file alone is not enough: a service could leave the cache untouched and still serve the
    // refused texts from memory.
    auto inMemory = runTask(LanguagePackService::instance().loadPack(AppLocale("pt")));
    EXPECT_EQ((*inMemory)->value("navSettings"), "Bom ajustes") << c.what;
  }

  // A key count beyond 64 bits reads as no count at all.
  QJsonObject hostileCount = manifest("pt", sha1(sixty));
  // Written by hand because manifest() takes the count as an int, which cannot hold 1e300.
  hostileCount["locales"] = QJsonObject{{"pt", QJsonObject{{"hash", sha1(sixty)}, {"keys", 1e300}}}};
  backend.on("GET", "/l10n/manifest.json", FakeReply::json(hostileCount));
  backend.on("GET", "/l10n/pt.json", FakeReply::raw(200, sixty));
  update(AppLocale("pt"));
  QFile cached(cachedFile("pt"));
  ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
  // Acceptance is the proof here: had the count been clamped to some integer, it would differ from
  // 60 and the pack would be refused.
  EXPECT_EQ(cached.readAll(), sixty);
}

TEST_F(PackDownload, ConcurrentUpdatesOfOnePackShareOneDownload) {
  const QByteArray body = packJson(80);
  backend.on("GET", "/l10n/manifest.json", FakeReply::json(manifest("sv", sha1(body))));
  // The delay keeps the first download under way while the second request comes in.
  backend.on("GET", "/l10n/sv.json", FakeReply::raw(200, body).after(Millis(200)));
  auto& service = LanguagePackService::instance();
  int updating = 0;
  // A QCoro task starts running when it is called, not when it is awaited, so both updates are in
  // progress before the first runTask.
  auto first = service.ensureLatest(AppLocale("sv"), [&] { ++updating; });
  auto second = service.ensureLatest(AppLocale("sv"), [&] { ++updating; });
  EXPECT_TRUE(runTask(std::move(first), Millis(10000)));
  EXPECT_TRUE(runTask(std::move(second), Millis(10000)));
  EXPECT_EQ(backend.requestsTo("/l10n/sv.json").size(), 1);
  // The counter is shared by both callbacks, so 1 means that only one of the two callers was told
  // of the download.
  EXPECT_EQ(updating, 1);
  EXPECT_EQ(QDir(dir.filePath("l10n_packs")).entryList(QDir::Files), QStringList{"sv.json"});
}

TEST_F(PackDownload, TheShippedManifestHashCountsAsCurrentWithoutACache) {
  QDir().mkpath(dir.filePath("assets"));
  QFile m(dir.filePath("assets/manifest.json"));
  ASSERT_TRUE(m.open(QIODevice::WriteOnly));
  m.write(QJsonDocument(manifest("sr_Latn", "abc")).toJson());
  // Closing writes the buffered bytes out before the new service reads the file.
  m.close();
  auto& service = makeService();
  ASSERT_TRUE(runTask(service.warmUp()));
  EXPECT_EQ(service.availablePackKeys(), QStringList{"sr_Latn"});
  // Finding packs during warmUp() counts as one change, so listeners learn of them without any
  // download.
  EXPECT_EQ(service.revision().value(), 1);

  // "abc" is no SHA-1 of anything here. It works because the two manifests' hashes are compared
  // with each other and no pack is fetched to be verified.
  backend.on("GET", "/l10n/manifest.json", FakeReply::json(manifest("sr_Latn", "abc")));
  EXPECT_FALSE(update(AppLocale("sr", "Latn")));
  EXPECT_TRUE(backend.requestsTo("/l10n/sr_Latn.json").isEmpty());
}

}  // namespace
