// Size hints read from names, the Hub discovery with its day-long cache, and
// the catalogue merged from discovery, the shipped asset, a remote catalogue
// and the user's models, against a Hub served over HTTPS on loopback.

#include "local_models/hub_fixture.h"

#include "core/i18n/app_locale.h"
#include "features/local_ai/data/hf_collection_discovery.h"
#include "features/local_ai/data/hf_model_search.h"
#include "features/local_ai/data/model_catalog_repo.h"
#include "features/local_ai/domain/model_meta.h"
#include "features/local_ai/domain/picker_order.h"
#include "features/local_ai/services/local_ai_scope.h"
#include "features/local_ai/services/model_manager.h"
#include "l10n/app_localizations.h"

namespace localai {
namespace {

// Checks how names, file lists and several catalogues end up as the ordered list of models a user
// picks from. The first tests give tables to functions that need no network. The discovery tests
// then let the code ask a fake Hub for collections, their items and each repository's files, and
// the result is kept in Preferences, so an earlier load in a test shapes a later one. The
// catalogue tests merge that result with the shipped, remote and user lists. Where the order of
// answers matters, the test moves the clock itself instead of waiting.
TEST(ModelMetaTest, LabelsFromNamesAndSizes) {
  const auto english = lookupAppLocalizations(AppLocale(QStringLiteral("en")));
  ASSERT_TRUE(english);
  const AppLocalizations& t = *english;
  const struct {
    QString id;
    qint64 sizeMb;
    qint64 minRamMb;
    std::optional<qint64> ram;
    std::optional<qint64> context;
    // RAM comes from the parameter count when no size is given, and these rows fit 700 MB plus 620
    // MB per billion: "3b" gives 700 + 1860 = 2560. A file size counts one and a half times, so
    // 2000 gives 3000, but a stated minimum of 2000 beats the 1500 from a file of 1000. A context
    // read from the name is capped at 131072, which is why "4096k" shows 128K. From 10 GB up the
    // label drops its decimal: 12000 / 1024 = 11.7 reads 12.
    QString label;
  } cases[] = {
      {"gemma-3n-E2B-it-int4", 0, 0, 1940, 8192, "≈1.9 GB RAM · 8K context"},
      {"llama3.2:3b", 0, 0, 2560, 131072, "≈2.5 GB RAM · 128K context"},
      {"qwen2.5:0.5b", 0, 0, 1010, 32768, "≈1010 MB RAM · 32K context"},
      {"smollm2:135m", 0, 0, 784, std::nullopt, "≈784 MB RAM"},
      {"phi-3-mini-4k-instruct", 0, 0, std::nullopt, 4096, "4K context"},
      {"phi-3-4096k", 0, 0, std::nullopt, 131072, "128K context"},
      {"plain", 2000, 0, 3000, std::nullopt, "≈2.9 GB RAM"},
      {"plain", 8000, 0, 12000, std::nullopt, "≈12 GB RAM"},
      {"plain", 1000, 2000, 2000, std::nullopt, "≈2.0 GB RAM"},
      {"plain", 0, 900, 900, std::nullopt, "≈900 MB RAM"},
      {"nothing-here", 0, 0, std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id.toStdString());
    const ModelMeta meta = ModelMeta::forModel(c.id, std::nullopt, c.sizeMb, c.minRamMb);
    EXPECT_EQ(meta.ramMb(), c.ram);
    EXPECT_EQ(meta.contextTokens(), c.context);
    EXPECT_EQ(meta.label(t), c.label);
    // A model with neither figure is empty and has an empty label, so a caller may test either
    // one.
    EXPECT_EQ(meta.isEmpty(), c.label.isEmpty());
  }
  // Below 1024 the plain token count is shown; above it the count is divided by 1024, so 1536
  // reads 1.5K. Zero means unknown and gives no text.
  EXPECT_EQ(formatContext(t, 512), "512 ctx");
  EXPECT_EQ(formatContext(t, 1536), "1.5K context");
  EXPECT_EQ(formatContext(t, 0), "");
  // In the reader's words and decimal sign.
  const auto de = lookupAppLocalizations(AppLocale(QStringLiteral("de")));
  ASSERT_TRUE(de);
  // Built from finished figures, so only the formatting is tried here.
  EXPECT_EQ(ModelMeta(2560, 1536).label(*de), QStringLiteral("≈2,5 GB RAM · 1,5K Kontext"));
  // The 3.2 is a version; only the number followed by "b" is the parameter count.
  EXPECT_EQ(paramsBillionsFromName("llama3.2:3b"), 3.0);
}

TEST(HfDiscoveryPiecesTest, TitlesAndFilePicking) {
  using Files = QJsonArray;
  EXPECT_EQ(HfCollectionDiscovery::platformsForTitle("Gemma 3n Preview"),
            QStringList({"android", "ios", "windows", "macos", "linux"}));
  // A title that matches two rows gets the platforms of one, not of both.
  EXPECT_EQ(HfCollectionDiscovery::platformsForTitle("Android Models and Desktop Models"), QStringList{"android"});
  EXPECT_TRUE(HfCollectionDiscovery::platformsForTitle("Other").isEmpty());

  const struct {
    const char* name;
    Files files;
    // Format is weighed before size: b.litertlm wins with 600 against 500. Within one format the
    // smaller file wins, except that a "_web." file yields to an ordinary one even at 100 against
    // 900. An item whose path or size has the wrong type is skipped, so "c.task" with its size as
    // text loses to "d.task".
    QString chosen;  // empty: none
  } cases[] = {
      {".litertlm over a smaller .task", {hubFile("a.task", 500), hubFile("b.litertlm", 600)}, "b.litertlm"},
      {"the smaller of two .task", {hubFile("a.task", 300), hubFile("b.task", 200)}, "b.task"},
      {"_web. loses to a larger file", {hubFile("a_web.task", 100), hubFile("b.task", 900)}, "b.task"},
      {"-web., .web., size 0 and others never", {hubFile("a-web.task", 1), hubFile("a.web.task", 1),
                                                  hubFile("z.task", 0), hubFile("x.bin", 5),
                                                  hubFile("m.qualcomm.task", 5)}, ""},
      {"wrong types only shrink", {QJsonObject{{"path", 5}, {"size", 10}}, QJsonObject{{"path", "c.task"}, {"size", "9"}},
                                   "junk", hubFile("d.task", 4)}, "d.task"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = HfCollectionDiscovery::pickModelFile(c.files);
    EXPECT_EQ(file ? file->path : QString(), c.chosen);
  }
  // An id without an owner part serves whole as the name and leaves the publisher "unknown". The
  // file was given no digest, so the entry has none either.
  const ModelEntry bare = HfCollectionDiscovery::buildEntry({"m.task", 1, ModelFormat::task}, false, "loner", {},
                                                            "https://hub.example");
  EXPECT_EQ(bare.name, "loner");
  EXPECT_EQ(bare.publisher, "unknown");
  EXPECT_FALSE(bare.sha256);
}

TEST(HfDiscoveryPiecesTest, TheDigestOfAnLfsFileTravelsWithItsEntry) {
  // Exactly 64 digits with one capital, so the first row also shows that the digest is stored in
  // lower case, and left(63) is one digit short.
  const QString hex = QString(63, u'a') + u'B';
  const struct {
    const char* name;
    QJsonObject file;
    std::optional<QString> digest;
  } cases[] = {
      {"an LFS file", hubLfsFile("m.task", 10, hex), hex.toLower()},
      {"a plain file", hubFile("m.task", 10), std::nullopt},
      {"a digest one short", hubLfsFile("m.task", 10, hex.left(63)), std::nullopt},
      {"not hex", hubLfsFile("m.task", 10, QString(64, u'z')), std::nullopt},
      {"an oid of another type", QJsonObject{{"path", "m.task"}, {"size", 10}, {"lfs", QJsonObject{{"oid", 7}}}},
       std::nullopt},
      {"lfs not an object", QJsonObject{{"path", "m.task"}, {"size", 10}, {"lfs", hex}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = HfCollectionDiscovery::pickModelFile(QJsonArray{c.file});
    // A missing or unusable digest costs only the digest; the file itself must still be picked.
    ASSERT_TRUE(file);
    EXPECT_EQ(file->sha256, c.digest);
    EXPECT_EQ(HfCollectionDiscovery::buildEntry(*file, false, "o/m", {}, "https://hub.example").sha256, c.digest);
    // The model search reads file lists through its own function, which has to accept and reject
    // the same digests as the discovery.
    const auto runnable = HfModelSearch::pickRunnable(QJsonArray{c.file});
    ASSERT_TRUE(runnable);
    EXPECT_EQ(runnable->sha256, c.digest);
  }
}

// The id doubles as the name and ends the address, so it is copied where publisher and tasks are
// moved. Entries made with different ids therefore never share an address.
ModelEntry pickerEntry(QString id, QString publisher, qint64 sizeMb, QList<ModelTask> tasks = {ModelTask::chat}) {
  ModelEntry e;
  e.id = id;
  e.name = id;
  e.publisher = std::move(publisher);
  e.sizeMb = sizeMb;
  e.tasks = std::move(tasks);
  e.url = "https://h/" + id;
  return e;
}

TEST(PickerOrderTest, VersionsFitAndOrder) {
  const struct {
    const char* id;
    // The key is the whole part of the version: "qwen2.5-1.5b-q4_0" gives 2, with the parameter
    // count 1.5b and the quantisation q4_0 passed over. A count is recognised across a space too,
    // so "phi 3.5 b" gives 0. Numbers as large as 40 or 2024 are not taken for versions.
    int version;
  } versions[] = {{"gemma-3n-e2b-it-int4", 3}, {"qwen2.5-1.5b-q4_0", 2}, {"gemma3-270m", 3},
                  {"llama-3.2-1b", 3},         {"model-2024", 0},         {"plain", 0},
                  // A count or a quantisation glued into a longer word is neither.
                  {"q4_0x-9", 4},              {"smol-int8b", 8},         {"deepseek r1", 1},
                  {"yi-34b", 0},               {"phi 3.5 b", 0},          {"x-40", 0}};
  for (const auto& v : versions) EXPECT_EQ(versionKeyOf(pickerEntry(v.id, "x", 1)), v.version) << v.id;

  // 2000 MB of file needs 3000 MB of memory.
  EXPECT_TRUE(fitsDeviceMemory(pickerEntry("a", "x", 2000), std::nullopt, std::nullopt)) << "unknown memory fits";
  EXPECT_FALSE(fitsDeviceMemory(pickerEntry("a", "x", 2000), 2999, std::nullopt));
  // The limit is inclusive: a need of 3000 fits a device of exactly 3000.
  EXPECT_TRUE(fitsDeviceMemory(pickerEntry("a", "x", 2000), 3000, std::nullopt));
  EXPECT_TRUE(fitsDeviceMemory(pickerEntry("a", "x", 2000), 2999, 1500)) << "a measured need wins";

  // Each entry differs from its neighbours in one ranking rule. Google comes before
  // litert-community and both before other publishers; within a publisher the higher version comes
  // first, and at equal versions the smaller file, so gemma-3-small at 300 precedes gemma-3-big at
  // 900.
  const QList<ModelEntry> entries = {
      pickerEntry("other-9", "Acme", 100),          pickerEntry("gemma-2", "google", 500),
      pickerEntry("gemma-3-big", "google", 900),    pickerEntry("gemma-3-small", "google", 300),
      pickerEntry("qwen-3", "litert-community", 200), pickerEntry("huge-1", "google", 100000),
      pickerEntry("image-1", "google", 10, {ModelTask::askImage}),
  };
  const auto idsOf = [](const QList<PickerEntry>& list) {
    QStringList out;
    for (const PickerEntry& p : list) out.append(p.entry.id);
    return out;
  };
  // With 8192 MB known, huge-1 is dropped, as its 100000 MB file would need 150000. The entry
  // image-1 is left out because it does not offer chat.
  EXPECT_EQ(idsOf(sortPickerEntries(entries, 8192, std::nullopt, ModelTask::chat)),
            QStringList({"gemma-3-small", "gemma-3-big", "gemma-2", "qwen-3", "other-9"}));
  // With the memory unknown, huge-1 stays in. The entry marked true in the hash goes ahead of
  // every publisher rule, and the extra task lets image-1 in, placed by publisher, version and
  // size like the rest.
  EXPECT_EQ(idsOf(sortPickerEntries(entries, std::nullopt, QHash<QString, bool>{{"other-9", true}}, ModelTask::chat,
                                    {ModelTask::askImage})),
            QStringList({"other-9", "gemma-3-small", "gemma-3-big", "gemma-2", "image-1", "huge-1", "qwen-3"}));
}

class HfDiscoveryTest : public HubWorld {
protected:
  // Each call builds a new discovery object, so whatever a second call remembers has come through
  // Preferences.
  QList<ModelEntry> discover() { return runTask(HfCollectionDiscovery(base()).load(), Millis(10000)).value(); }
  int treeRequests() const {
    int n = 0;
    // The comparison adds 1 or 0. Collection requests do not end in this path and are not counted.
    for (const RecordedRequest& r : hub.requests()) n += r.path.endsWith("/tree/main");
    return n;
  }
};

TEST_F(HfDiscoveryTest, ThreeBatchesGiveTheRegisteredRepositoriesAsEntries) {
  const QList<ModelEntry> entries = discover();
  ASSERT_EQ(entries.size(), 3);
  // The id is the repository's path in lower case with slash and dots turned into hyphens, so
  // "Qwen2.5-1.5B" becomes "qwen2-5-1-5b". The url below keeps the original spelling, which the
  // Hub's path needs.
  EXPECT_EQ(entries[0].id, "hf-litert-community-qwen2-5-1-5b");
  // An entry's platforms are sorted by name, unlike the order platformsForTitle gives.
  EXPECT_EQ(entries[0].platforms, QStringList({"android", "linux", "macos", "windows"}));
  EXPECT_EQ(entries[0].url, base() + "/litert-community/Qwen2.5-1.5B/resolve/main/q.litertlm");
  EXPECT_EQ(entries[0].sizeMb, 600);
  EXPECT_EQ(entries[0].modelType, CatalogModelType::qwen);
  EXPECT_FALSE(entries[0].gated);
  EXPECT_EQ(entries[1].id, "hf-litert-community-only-android");

  const ModelEntry& gemma = entries[2];
  EXPECT_EQ(gemma.id, "hf-google-gemma-3n-e2b-it-litert-preview");
  EXPECT_EQ(gemma.name, "gemma-3n-E2B-it-litert-preview");
  EXPECT_EQ(gemma.publisher, "google");
  EXPECT_TRUE(gemma.gated);
  EXPECT_EQ(gemma.modelType, CatalogModelType::gemmaIt);
  EXPECT_EQ(gemma.tasks, QList<ModelTask>({ModelTask::chat, ModelTask::askImage, ModelTask::audioScribe, ModelTask::promptLab}));
  EXPECT_EQ(gemma.modalities, QList<ModelModality>({ModelModality::text, ModelModality::image}));
  EXPECT_EQ(gemma.platforms, QStringList({"android", "ios", "linux", "macos", "windows"}));
  EXPECT_EQ(gemma.sizeMb, 4) << "3.5 MiB rounds half away from zero";
  EXPECT_EQ(gemma.description, "Auto-discovered from 127.0.0.1/google/gemma-3n-E2B-it-litert-preview.");
  EXPECT_EQ(gemma.licenseName, "See model page");
  EXPECT_EQ(gemma.licenseUrl, base() + "/google/gemma-3n-E2B-it-litert-preview");
  EXPECT_TRUE(hub.requestsTo("/api/models/litert-community/unlisted/tree/main").isEmpty())
      << "a repository of collections without a platform row is not registered";
}

TEST_F(HfDiscoveryTest, TheCacheServesADayAndAMalformedCacheIsFetchedAgain) {
  ASSERT_EQ(discover().size(), 3);
  hub.clearLog();
  clock.advance(std::chrono::hours(23));
  EXPECT_EQ(discover().size(), 3);
  EXPECT_TRUE(hub.requests().isEmpty()) << "within a day no traffic";

  clock.advance(std::chrono::hours(2));
  // Without files the repository yields no entry, so a count of 2 tells a fresh answer from the
  // cached 3.
  tree("litert-community/only-android", {});
  EXPECT_EQ(discover().size(), 2) << "after a day fetched again";

  hub.clearLog();
  // The time stamp was renewed by the load just before, so only the cache's content can cause the
  // new fetch: its id is a number where text belongs.
  Preferences::instance().setString(HfCollectionDiscovery::cacheKey, R"([{"id": 5}])");
  EXPECT_EQ(discover().size(), 2);
  EXPECT_FALSE(hub.requests().isEmpty()) << "a malformed cache counts as none";
}

TEST_F(HfDiscoveryTest, AHubThatIsDownNeitherOverwritesTheCacheNorWaitsADay) {
  ASSERT_EQ(discover().size(), 3);
  // Both values are kept because the failed load must change neither: a new stamp would make the
  // old list look fresh for another day.
  const QString cached = Preferences::instance().getString(HfCollectionDiscovery::cacheKey).value();
  const qint64 stamp = Preferences::instance().getInt(HfCollectionDiscovery::cacheTimeKey).value();
  clock.advance(std::chrono::hours(25));
  hub.on("GET", "/api/collections", FakeReply::raw(503));
  EXPECT_EQ(discover().size(), 3) << "the stale cache is served";
  EXPECT_EQ(Preferences::instance().getString(HfCollectionDiscovery::cacheKey), cached);
  EXPECT_EQ(Preferences::instance().getInt(HfCollectionDiscovery::cacheTimeKey), stamp);

  serveDefaultHub();
  // Emptied again so that a fresh answer gives 2 and the stale cache would give 3. The stamp is
  // still the first load's, so the list counts as out of date and the Hub is asked.
  tree("litert-community/only-android", {});
  clock.advance(std::chrono::minutes(10));
  hub.clearLog();
  EXPECT_EQ(discover().size(), 2) << "the Hub is asked again on the next load";
}

TEST_F(HfDiscoveryTest, CraftedSlugsAndIdsNeverChangeTheRequestedPath) {
  hub.on("GET", "/api/collections", [](const RecordedRequest& r) {
    // The other batches fail with a 500, so this also shows that one good batch is enough for a
    // result.
    if (r.query.queryItemValue("owner") != "google") return FakeReply::raw(500);
    return FakeReply::json(QJsonArray{QJsonObject{{"slug", "google/desk?x=1#y"}, {"title", "Desktop Models"}}});
  });
  // Only the slash between owner and name stays a separator. Sent raw, the ? would start a query
  // and the # a fragment, and another path would be requested.
  hub.on("GET", "/api/collections/google/desk%3Fx%3D1%23y",
         FakeReply::json(QJsonObject{{"items", QJsonArray{QJsonObject{{"type", "model"}, {"id", "evil/x?y"}},
                                                          QJsonObject{{"type", "model"}, {"id", "a/../b"}},
                                                          QJsonObject{{"type", "model"}, {"id", "ok/fine"}}}}}));
  tree("ok/fine", {hubFile("f.task", 2048)});
  const QList<ModelEntry> entries = discover();
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries[0].id, "hf-ok-fine");
  EXPECT_EQ(hub.requestsTo("/api/collections/google/desk%3Fx%3D1%23y").size(), 1) << "the slug's ? and # encoded";
  EXPECT_EQ(treeRequests(), 1) << "ids that are not owner/name are never requested";
}

TEST_F(HfDiscoveryTest, AtMostSixTreeRequestsAtOnce) {
  QStringList ids;
  for (int i = 0; i < 14; ++i) ids.append(QString("litert-community/m%1").arg(i));
  // Fourteen ids are more than twice the limit of six, so a missing limit would show up as
  // fourteen requests waiting at once.
  items("litert-community/desktop-models-2", ids);
  hub.on("GET", "/api/models/*", FakeReply::json(QJsonArray{hubFile("m.task", 10)}).after(Millis(1000)));
  std::optional<QList<ModelEntry>> result;
  // Started without being waited for, because the test has to look on while requests are pending.
  // The base and the result pointer are parameters, so the coroutine's frame holds them; captures
  // would be gone with the temporary lambda once it suspends.
  fireAndForget([](QString base, std::optional<QList<ModelEntry>>* out) -> QCoro::Task<> {
    *out = co_await HfCollectionDiscovery(base).load();
  }(base(), &result), "test");
  // The clock stands still: every tree answer waits, so what came in is what runs at once.
  QTest::qWait(1500);
  int waiting = 0;
  for (const RecordedRequest& r : hub.requests()) waiting += r.path.startsWith("/api/models/litert-community/m");
  EXPECT_LE(waiting, HfCollectionDiscovery::maxTreeRequests);
  EXPECT_GE(waiting, 2) << "the file lists are asked for side by side";
  // Now the clock moves in steps of 100 ms, and the answers delayed by 1000 ms are let go, making
  // room for the requests still queued.
  ASSERT_TRUE(driveUntil(clock, [&] { return result.has_value(); }, kDriveLimitMs, Millis(100)));
  EXPECT_EQ(result->size(), 17) << "the fourteen beside the three of the default Hub";
  // One request per repository, so waiting in the queue neither drops nor repeats one.
  EXPECT_EQ(treeRequests(), 17);
}

class CatalogRepoTest : public HubWorld {
protected:
  QList<ModelEntry> loadWith(ModelCatalogConfig config) {
    std::optional<QList<ModelEntry>> result;
    // The configuration is passed by value and the repo lives inside the coroutine, so both last
    // until load() has finished, however often it suspends.
    fireAndForget([](ModelCatalogConfig config, std::optional<QList<ModelEntry>>* out) -> QCoro::Task<> {
      ModelCatalogRepo repo(config);
      *out = co_await repo.load();
    }(std::move(config), &result), "test");
    EXPECT_TRUE(driveUntil(clock, [&] { return result.has_value(); }, kDriveLimitMs, Millis(50)));
    // Without a result in time the check above has failed already; an empty list lets the test go
    // on instead of throwing.
    return result.value_or(QList<ModelEntry>());
  }
  static QStringList ids(const QList<ModelEntry>& entries) {
    QStringList out;
    for (const ModelEntry& e : entries) out.append(e.id);
    return out;
  }
  // The default platform is linux, so that an entry passes the platform filter where these tests
  // run. A test that wants it dropped names another.
  static ModelEntry entry(QString id, QString url, QStringList platforms = {"linux"}) {
    ModelEntry e;
    e.id = std::move(id);
    e.name = e.id;
    e.url = std::move(url);
    e.tasks = {ModelTask::chat};
    e.platforms = std::move(platforms);
    return e;
  }
  QList<ModelEntry> shipped = bundledCatalog();
};

TEST_F(CatalogRepoTest, MergePrecedenceKeepsPositionsByUrlAndMovesIdOnlyMatches) {
  const QList<ModelEntry> base = {entry("a", "u1"), entry("b", "u2"), entry("c", "u3")};
  const struct {
    const char* name;
    QList<ModelEntry> overlay;
    QStringList ids;
    // An address match takes over the old position; an id match alone removes the old entry and
    // appends the new one. In the last row both happen: the overlay takes the place of "a" by its
    // address u1, and the old "c" goes because its id is now a duplicate.
    QStringList urls;
  } cases[] = {
      {"same url takes the place", {entry("x", "u2")}, {"a", "x", "c"}, {"u1", "u2", "u3"}},
      {"same id only goes to the end", {entry("a", "u9")}, {"b", "c", "a"}, {"u2", "u3", "u9"}},
      {"url of one, id of another", {entry("c", "u1")}, {"c", "b"}, {"u1", "u2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<ModelEntry> merged = ModelCatalogRepo::mergeByUrl(base, c.overlay);
    EXPECT_EQ(ids(merged), c.ids);
    QStringList urls;
    for (const ModelEntry& e : merged) urls.append(e.url);
    EXPECT_EQ(urls, c.urls);
  }
}

TEST_F(CatalogRepoTest, AUserModelReplacesAShippedOneInPlaceAndOtherPlatformsAreDropped) {
  ASSERT_GE(shipped.size(), 2);
  ModelEntry mine = entry("mine", shipped[0].url);
  ModelEntry windowsOnly = entry("win", "https://x.example/w.task", {"windows"});
  ModelEntry broken = entry("broken", "https://x.example/b.task");
  OrderedJson brokenJson = broken.toJson();
  // The size is text, so this entry cannot be read. It is dropped by itself and the user's other
  // models still count.
  brokenJson["sizeMb"] = "big";
  ModelCatalogConfig config;
  config.enableHfDiscovery = false;
  config.userModels = {mine.toJson(), windowsOnly.toJson(), brokenJson};
  const QList<ModelEntry> result = loadWith(config);
  // The whole shipped list is expected back apart from its first id, so neither the Windows entry
  // nor the broken one may appear anywhere.
  QStringList expected = ids(shipped);
  expected[0] = "mine";
  EXPECT_EQ(ids(result), expected);
  EXPECT_TRUE(hub.requests().isEmpty());
}

TEST_F(CatalogRepoTest, AScopesEntriesLetEachUserModelReplaceEveryEarlierOneWithItsIdOrAddress) {
  ASSERT_GE(shipped.size(), 3);
  OrderedJson broken = entry("broken", "https://x.example/b.task").toJson();
  broken["sizeMb"] = "big";
  OrderedJson list = OrderedJson::array();
  // The first entry collides by address, the second by id and the last with an earlier user model.
  // The unreadable one stands between the two named "twice", so it must not end the reading of the
  // list.
  for (const OrderedJson& e : {entry("mine", shipped[0].url).toJson(), entry(shipped[1].id, "https://x.example/one.task").toJson(),
                               entry("twice", "https://x.example/first.task").toJson(), broken,
                               entry("twice", "https://x.example/again.task").toJson()})
    list.push_back(e);
  Preferences::instance().setString(QStringLiteral("local_ai_user_models_v1"), QString::fromUtf8(OrderedJsonIo::toBytes(list)));
  LocalAiScope scope;
  const QList<ModelEntry> entries = scope.catalogueEntries();
  QStringList expected = ids(shipped).mid(2);
  expected << "mine" << shipped[1].id << "twice";
  EXPECT_EQ(ids(entries), expected) << "replaced in place of none: each user model goes to the end";
  QStringList urls;
  // Only the last two addresses are compared: they show that the user's version of a shipped id
  // was kept, and the later of the two named "twice".
  for (const ModelEntry& e : entries.mid(entries.size() - 2)) urls << e.url;
  EXPECT_EQ(urls, (QStringList{"https://x.example/one.task", "https://x.example/again.task"}));

  // Another page's scope reads the same list; the list changed, it reads the new one.
  EXPECT_EQ(ids(LocalAiScope().catalogueEntries()), expected);
  // With "mine" gone nothing replaces the first shipped entry any more, so it returns to the
  // front. This holds only if the merge starts from the untouched shipped list and not from an
  // earlier result.
  list.erase(list.begin());
  Preferences::instance().setString(QStringLiteral("local_ai_user_models_v1"), QString::fromUtf8(OrderedJsonIo::toBytes(list)));
  expected = QStringList{shipped[0].id} + ids(shipped).mid(2);
  expected << shipped[1].id << "twice";
  EXPECT_EQ(ids(LocalAiScope().catalogueEntries()), expected);
}

TEST_F(CatalogRepoTest, ARemoteCatalogueThatFailsContributesNothing) {
  ModelCatalogConfig config;
  config.enableHfDiscovery = false;
  config.remoteCatalogUrl = hub.url("/catalog.json").toString();
  const QJsonObject good = OrderedJsonIo::toQJson(entry("remote", "https://x.example/r.task").toJson()).toObject();
  const struct {
    const char* name;
    FakeReply reply;
    // The stray 5 is passed over, but one object that cannot be read discards the whole remote
    // list, the good entry included. This is stricter than for user models, where only the broken
    // one is lost.
    int added;
  } cases[] = {
      {"good", FakeReply::json(QJsonArray{good, 5}), 1},
      {"404", FakeReply::raw(404), 0},
      {"one malformed object", FakeReply::json(QJsonArray{good, QJsonObject{{"id", 7}}}), 0},
      {"not an array", FakeReply::json(QJsonObject{{"a", 1}}), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hub.on("GET", "/catalog.json", c.reply);
    EXPECT_EQ(loadWith(config).size(), shipped.size() + c.added);
  }
  // Same host and path, only the scheme differs, so the empty request log shows that the address
  // was turned down before any connection.
  config.remoteCatalogUrl = QString(hub.url("/catalog.json").toString()).replace("https:", "http:");
  hub.clearLog();
  EXPECT_EQ(loadWith(config).size(), shipped.size());
  EXPECT_TRUE(hub.requests().isEmpty()) << "a plain-http catalogue is never fetched";
}

TEST_F(CatalogRepoTest, ASlowDiscoveryIsCutOffAndFillsItsCacheForTheNextLoad) {
  hub.on("GET", "/api/collections", [](const RecordedRequest& r) {
    FakeReply reply = FakeReply::json(QJsonArray{QJsonObject{{"slug", "litert-community/desktop-models-2"},
                                                             {"title", "Desktop Models"}}});
    // Google's batch fails at once and the others answer after 10 s, beyond the load's limit of 6
    // s.
    return r.query.queryItemValue("owner") == "google" ? FakeReply::raw(404) : reply.after(Millis(10000));
  });
  ModelCatalogConfig config;
  const QList<ModelEntry> first = loadWith(config);
  EXPECT_EQ(first.size(), shipped.size()) << "the 6 s limit passed first";
  // The load that was cut off has returned, but its discovery keeps running. Its arrival in the
  // cache is awaited here, or the second load could start too early and be cut off as well.
  ASSERT_TRUE(driveUntil(clock, [] { return Preferences::instance().contains(HfCollectionDiscovery::cacheKey); },
                         kDriveLimitMs, Millis(200)));
  const QList<ModelEntry> second = loadWith(config);
  ASSERT_EQ(second.size(), shipped.size() + 1);
  EXPECT_EQ(second[0].id, "hf-litert-community-qwen2-5-1-5b") << "discovery is the weakest, first in order";
}

TEST_F(CatalogRepoTest, TheShippedCatalogueOffersEveryUseCaseOnThisComputer) {
  ModelCatalogConfig config;
  config.enableHfDiscovery = false;
  const QList<ModelEntry> offered = loadWith(config);
  for (ModelTask task : {ModelTask::chat, ModelTask::askImage, ModelTask::audioScribe, ModelTask::promptLab,
                         ModelTask::agentSkills, ModelTask::stt, ModelTask::tts}) {
    // No memory figure is given, so no entry is hidden for its size and an empty list means that
    // the catalogue has nothing for the task.
    const QList<PickerEntry> listed = sortPickerEntries(offered, std::nullopt, std::nullopt, task);
    EXPECT_FALSE(listed.isEmpty()) << nameOf(task).toStdString();
  }
  // The computer's own speech engines and whisper-cli are no downloads:
  // the built-in ones count as installed, whisper-cli follows its setup.
  const struct {
    const char* id;
    EntryKind kind;
  } engines[] = {{"system-speech", EntryKind::platform},
                 {"system-voice", EntryKind::platform},
                 {"whisper-cli", EntryKind::whisperCli},
                 {"sherpa-en-us-amy-low", EntryKind::neuralVoice}};
  for (const auto& e : engines) {
    SCOPED_TRACE(e.id);
    const auto found = std::find_if(offered.begin(), offered.end(), [&](const ModelEntry& m) { return m.id == e.id; });
    // Stops the test here when the id is missing, since the end iterator must not be dereferenced
    // below.
    ASSERT_NE(found, offered.end());
    EXPECT_EQ(ModelManager::kindOf(*found), e.kind);
    if (e.kind == EntryKind::platform) {
      EXPECT_EQ(found->sizeMb, 0);
      const ModelManager manager;
      const ModelEntry builtIn = *found;
      // Compared as an optional, so a task that never finishes fails the check just as an answer
      // of false does.
      EXPECT_EQ(runTask(manager.isInstalled(builtIn)), std::optional<bool>(true));
    }
  }
}

}  // namespace
}  // namespace localai
