// The speech service's order of engines, its stored choices and the family
// descriptions, on engines that only say whether they get ready.

#include "l10n/keys/cloud.h"
#include "l10n/keys/stt.h"
#include "support/test_world.h"

#include "core/design_system/halvix_texts.h"
#include "features/voice_ai/speech/backend_cloud_stt_engine.h"
#include "features/voice_ai/speech/stt_engine_resolver.h"
#include "features/voice_ai/speech/voice_stt_service.h"
#include "features/voice_ai/wake/wake_speech_stt.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using Kinds = std::vector<SttEngineKind>;

// The test sets `ready` and reads the two logs. It is shared because the service may release its
// engines while the test still needs what they recorded.
struct EngineBench {
  std::map<SttEngineKind, bool> ready;
  Kinds built;
  Kinds listened;
};

class BenchSttEngine final : public SttEngine {
public:
  BenchSttEngine(SttEngineKind kind, std::shared_ptr<EngineBench> bench) : m_kind(kind), m_bench(std::move(bench)) {}
  SttEngineKind kind() const override { return m_kind; }
  QCoro::Task<SttReadiness> prepare(QString) override {
    // A kind that is missing from the map is inserted as false, so a test has to name just the
    // kinds that are ready. The value is read at each `prepare`, so a later change also reaches an
    // engine that already exists.
    const bool ready = m_bench->ready[m_kind];
    co_return SttReadiness{ready, ready ? QString() : sttEngineKindName(m_kind) + " is not ready"};
  }
  QCoro::Task<> listen(QString, QStringList, SttResultListener) override {
    // Records the kind and ends at once without calling the listener: these tests ask who was
    // chosen, not what was heard.
    m_bench->listened.push_back(m_kind);
    co_return;
  }
  void stop() override {}

private:
  SttEngineKind m_kind;
  std::shared_ptr<EngineBench> m_bench;
};

// The factory holds its own share of the bench. It logs each construction, so an engine that is
// reused leaves no second entry in `built`.
std::unique_ptr<VoiceSttService> benchService(const std::shared_ptr<EngineBench>& bench) {
  return std::make_unique<VoiceSttService>([bench](SttEngineKind kind) -> std::unique_ptr<SttEngine> {
    bench->built.push_back(kind);
    return std::make_unique<BenchSttEngine>(kind, bench);
  });
}

}  // namespace

class SttServiceTest : public TestWorld {
protected:
  Kinds orderOf(VoiceSttService& stt) { return taskResult(stt.priority()); }
  void storeOrder(const QStringList& names) {
    Preferences::instance().setStringList(VoiceSttService::priorityPreference, names);
  }
  // Reads the preference directly and not through the service, so it shows what was really
  // written. Nullopt means nothing is stored, which differs from an empty list.
  std::optional<QStringList> storedOrder() const {
    return Preferences::instance().getStringList(VoiceSttService::priorityPreference);
  }

  std::shared_ptr<EngineBench> bench = std::make_shared<EngineBench>();
};

TEST_F(SttServiceTest, TheOrderIsTheStoredOneThenTheFamiliesAvailableNow) {
  using K = SttEngineKind;
  struct Case {
    std::optional<QStringList> stored;
    bool signedIn;
    Kinds order;
  };
  // An empty stored list acts like none. In the fourth row the unknown name and the repeated one
  // are dropped, and " system" with its space matches no kind; that leaves whisperCli, after which
  // system and backendCloud are appended as available.
  const Case cases[] = {
      {std::nullopt, false, {K::system, K::whisperCli}},
      {std::nullopt, true, {K::system, K::whisperCli, K::backendCloud}},
      {QStringList{}, true, {K::system, K::whisperCli, K::backendCloud}},
      {QStringList{"whisperCli", "noSuchEngine", "whisperCli", " system"}, true, {K::whisperCli, K::system, K::backendCloud}},
      // Kept while not available: the removed family and the signed-out cloud.
      {QStringList{"whisper", "backendCloud"}, false, {K::whisper, K::backendCloud, K::system, K::whisperCli}},
      {QStringList{"windowsUwp"}, false, {K::windowsUwp, K::system, K::whisperCli}},
  };
  for (const Case& c : cases) {
    if (c.signedIn) signIn();
    if (c.stored)
      storeOrder(*c.stored);
    else
      Preferences::instance().remove(VoiceSttService::priorityPreference);
    // A new service for each row makes it read the order that was just stored.
    const auto stt = benchService(bench);
    EXPECT_EQ(orderOf(*stt), c.order) << c.stored.value_or(QStringList{"(none)"}).join(",").toStdString();
    // Signs out again, or the rows that expect a signed-out user would still find the cloud
    // available.
    runTask(AuthStorage::clear());
  }
}

TEST_F(SttServiceTest, TheSettersStoreTheOrderAndTheKindAndReleaseTheEngines) {
  using K = SttEngineKind;
  signIn();
  bench->ready = {{K::system, true}, {K::whisperCli, true}, {K::backendCloud, true}};
  const auto stt = benchService(bench);
  ASSERT_EQ(taskResult(stt->ensureReady()), true);
  // The first family was ready, so the search ended there and the other two were not built.
  EXPECT_EQ(bench->built, (Kinds{K::system}));

  // Choosing a kind moves it to the front and keeps the others in their order: system, whisperCli,
  // backendCloud becomes backendCloud, system, whisperCli.
  stt->setEngineKind(K::backendCloud);
  EXPECT_EQ(storedOrder(), (QStringList{"backendCloud", "system", "whisperCli"}));
  EXPECT_EQ(Preferences::instance().getString(VoiceSttService::enginePreference), std::optional<QString>("backendCloud"));
  EXPECT_EQ(orderOf(*stt), (Kinds{K::backendCloud, K::system, K::whisperCli}));
  ASSERT_EQ(taskResult(stt->ensureReady()), true);
  EXPECT_EQ(bench->built.back(), K::backendCloud) << "the engine was released and the new first one built";

  // An order without the system family is used as it is here; a later
  // service appends what is available again.
  stt->setPriority({K::whisperCli});
  EXPECT_EQ(storedOrder(), QStringList{"whisperCli"});
  bench->ready[K::whisperCli] = false;
  // Empties the log so that the next check sees the engines of the coming attempt alone.
  bench->built.clear();
  QString error;
  // System and the cloud are still marked ready, yet the answer is false: a family that was left
  // out of the order set here is not used as a fallback.
  EXPECT_EQ(taskResult(stt->ensureReady([&](const QString& e) { error = e; })), false);
  EXPECT_EQ(bench->built, (Kinds{K::whisperCli})) << "only the listed kinds";
  EXPECT_TRUE(error.contains("whisperCli is not ready")) << error.toStdString();
  const auto later = benchService(bench);
  EXPECT_EQ(orderOf(*later), (Kinds{K::whisperCli, K::system, K::backendCloud}));
}

TEST_F(SttServiceTest, TheWakeWordsEarsNeverBuildTheCloudFamily) {
  using K = SttEngineKind;
  signIn();
  storeOrder({"backendCloud", "system"});
  // The hardest case for the rule: the cloud is first in the order, is the chosen engine and is
  // the single one ready.
  Preferences::instance().setString(VoiceSttService::enginePreference, "backendCloud");
  bench->ready = {{K::system, false}, {K::whisperCli, false}, {K::backendCloud, true}};
  const auto ears = createWakeSpeech(benchService(bench));
  EXPECT_EQ(taskResult(ears->ensureReady()), false) << "the cloud is ready, but always-on audio stays here";
  // Listening must fail as well; an engine picked at this point could otherwise let the cloud in.
  EXPECT_THROW(taskResult(ears->listen([](const QString&) {})), std::runtime_error);
  EXPECT_EQ(std::count(bench->built.begin(), bench->built.end(), K::backendCloud), 0);
  bench->ready[K::whisperCli] = true;
  const auto local = createWakeSpeech(benchService(bench));
  EXPECT_EQ(taskResult(local->ensureReady()), true);
  ASSERT_TRUE(runTask(local->listen([](const QString&) {})));
  // The stored order lacks whisperCli, so it was appended. It is reached because the cloud is left
  // out and system is not ready.
  EXPECT_EQ(bench->listened, (Kinds{K::whisperCli}));
  // Both services log to the same bench, so this count covers the first ears as well.
  EXPECT_EQ(std::count(bench->built.begin(), bench->built.end(), K::backendCloud), 0);
}

TEST_F(SttServiceTest, TheLocaleInEffectIsTheStoredOneElseThePlatformsTag) {
  const auto stt = benchService(bench);
  // The spaces are cut before storing, so the effective locale and the preference hold the same
  // tag.
  stt->setPreferredLocale(QStringLiteral("  fa-IR "));
  EXPECT_EQ(stt->effectiveLocaleId(), "fa-IR");
  EXPECT_EQ(Preferences::instance().getString(VoiceSttService::localePreference), std::optional<QString>("fa-IR"));
  // A blank locale removes the preference instead of storing an empty one, which hands the choice
  // back to the platform.
  stt->setPreferredLocale(QStringLiteral("   "));
  EXPECT_EQ(Preferences::instance().getString(VoiceSttService::localePreference), std::nullopt);
  const QString platform = QLocale::system().bcp47Name();
  // "C" names no language, so in that case the service gives an empty id.
  EXPECT_EQ(stt->effectiveLocaleId(), platform == "C" ? QString() : platform);
}

TEST_F(SttServiceTest, TheFamiliesAreDescribedInTheUsersLanguageAndTheCloudFollowsSignIn) {
  using K = SttEngineKind;
  const AppLocalizations& t = HalvixTexts::current();
  // The sign-in state is static and outlives a single test, so it is refreshed while signed out
  // before the families are described.
  runTask(BackendCloudSttEngine::refreshSignedIn());
  std::vector<SttEngineDescriptor> all = describeAllEngines();
  // Must stop the test on a mismatch, since the rows below are indexed by the size of this list.
  ASSERT_EQ(all.size(), 5u);
  Kinds kinds;
  for (const auto& d : all) kinds.push_back(d.kind);
  EXPECT_EQ(kinds, (Kinds{K::system, K::whisper, K::whisperCli, K::backendCloud, K::windowsUwp}));
  struct Row {
    bool available;
    bool listed;
    bool hasReason;
    bool hasLanguages;
  };
  // In the order of the kinds above. A reason is present exactly where a family is not available.
  // The signed-out cloud is unavailable but still listed, so the user can see that signing in
  // would help, while the removed whisper and the modern Windows family are not listed.
  const Row rows[] = {{true, true, false, true}, {false, false, true, true}, {true, true, false, true},
                      {false, true, true, true}, {false, false, true, false}};
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(sttEngineKindText(all[i].kind).toStdString());
    EXPECT_FALSE(all[i].title.isEmpty());
    EXPECT_FALSE(all[i].description.isEmpty());
    EXPECT_EQ(all[i].available, rows[i].available);
    EXPECT_EQ(all[i].listed, rows[i].listed);
    EXPECT_EQ(all[i].unavailableReason.has_value(), rows[i].hasReason);
    EXPECT_EQ(all[i].languages.has_value(), rows[i].hasLanguages);
  }
  EXPECT_EQ(all[1].unavailableReason, t.text(tx::sttWhisperRemoved));
  EXPECT_EQ(all[3].unavailableReason, t.text(tx::cloudSttSignIn));
  EXPECT_EQ(all[3].title, t.text(tx::sttFamilyCloudTitle));

  signIn();
  // The description uses the remembered state, so the sign-in does not show until
  // `refreshSignedIn` has run.
  EXPECT_FALSE(describeAllEngines()[3].available) << "describing does not ask again";
  runTask(BackendCloudSttEngine::refreshSignedIn());
  all = describeAllEngines();
  EXPECT_TRUE(all[3].available);
  EXPECT_EQ(all[3].unavailableReason, std::nullopt);

  EXPECT_EQ(buildEngine(K::windowsUwp)->kind(), K::system) << "the modern Windows family is only described";
  EXPECT_EQ(buildEngine(K::backendCloud)->kind(), K::backendCloud);
  // A removed family still builds an engine; its `prepare` carries the reason, so an old stored
  // choice ends in a message and not in a null pointer.
  const SttReadiness removed = taskResult(buildEngine(K::whisper)->prepare(QString()));
  EXPECT_EQ(removed.error, t.text(tx::sttWhisperRemoved));
  // Stored orders hold these names, so each kind must survive the way to its name and back.
  for (K kind : kAllSttEngineKinds) EXPECT_EQ(sttEngineKindFromName(sttEngineKindName(kind)), kind);
  EXPECT_EQ(sttEngineKindText(K::backendCloud), "SttEngineKind.backendCloud");
  // Names are matched exactly, without trimming, which is why " system" was dropped from the
  // stored order in the first test.
  EXPECT_EQ(sttEngineKindFromName(" system"), std::nullopt);
}
