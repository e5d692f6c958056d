// The on-device pages: which curated Ollama models fit this computer, the
// account-default save, the hub probing again after an engine page, the
// on-device models' health and their use, speak and voice actions, and the
// model picker's opening, and a download refused by its digest as the
// models page shows it.

#include "l10n/keys/download.h"
#include "use_ai_world.h"

#include "support/ai_host_fakes.h"
#include "support/fake_ai_engine.h"

#include "support/fetching_engine.h"

#include "core/design_system/halvix_texts.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/local_ai/on_device_ai_gate.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/utils/ordered_json.h"
#include "core/shared/services/tts_voice_standard.h"
#include "features/ai_host/services/device_resource_monitor.h"
#include "features/local_ai/data/hf_hub.h"
#include "features/local_ai/data/local_ai_prefs.h"
#include "features/local_ai/presentation/widgets/model_picker_sheet.h"
#include "features/settings/presentation/screens/edge_ai_models_screen.h"
#include "features/settings/presentation/screens/local_engine_screen.h"
#include "features/settings/presentation/screens/on_device_llm_hub_screen.h"
#include "features/settings/presentation/widgets/on_device_models_status.h"
#include "features/settings/presentation/widgets/use_ai_provider_boxes.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QLabel>

namespace {

// Drives the on-device pages against two fake engines whose ports are handed to the app as
// settings, so probes and model lists come from the test. Plain tests call the static gating and
// health rules with made-up memory and disk figures. Fixture tests open a page, wait with `drive`
// until its asynchronous work shows, then press its buttons or run its tasks and check requests,
// preferences and snack text. Probes, stored preferences and fake replies are put in place before
// the page that reads them is opened.
class EnginePagesTest : public UseAiWorld {
protected:
  // The fakes are members, so they are already constructed when the test framework calls `SetUp`,
  // and their ports can be asked for here. The settings carry the ports as text.
  QJsonObject extraSettings() const override {
    return {{"aiHostOllamaPort", QString::number(ollama.port())}, {"aiHostLmStudioPort", QString::number(lmstudio.port())}};
  }
  void SetUp() override {
    UseAiWorld::SetUp();
    AiHostService::instance().setHostPlatform(std::make_unique<FixedHostPlatform>());
  }
  FakeAiEngine ollama{FakeAiEngine::Flavour::ollama};
  FakeAiEngine lmstudio{FakeAiEngine::Flavour::lmstudio};
};

// An absent figure stays absent, which is how a test says "unknown". A known free space also gets
// a total of twice its size: 500000 MB free gives a disk of 1000000 MB, half full.
DeviceResources machine(std::optional<qint64> ramMb, std::optional<qint64> diskFreeMb) {
  DeviceResources r;
  r.ramTotalMb = ramMb;
  r.diskFreeMb = diskFreeMb;
  if (diskFreeMb) r.diskTotalMb = *diskFreeMb * 2;
  return r;
}

TEST(LocalEngineCuratedTest, TheCuratedModelsFollowMemoryAndDisk) {
  const auto names = [](const QList<std::pair<QString, QString>>& blocked) {
    QStringList out;
    for (const auto& b : blocked) out << b.first;
    return out;
  };
  // 4 GB: only the models that need at most 4000 MB stay.
  const DeviceResources small = machine(4096, 500000);
  // The comparison is of whole lists, so the order of the curated models counts as well as which
  // ones stay. 4096 MB is just above the 4000 MB limit, so the five models at or under it survive.
  EXPECT_EQ(LocalEngineScreen::gatedCurated(OnDeviceProvider::ollama, small),
            (QStringList{"llama3.2", "llama3.2:1b", "phi3", "phi3.5", "gemma2:2b"}));
  const QList<std::pair<QString, QString>> blocked = LocalEngineScreen::blockedCurated(OnDeviceProvider::ollama, small);
  // Kept and blocked together make up the full list: 5 kept here and 12 blocked give the 17 that a
  // 64 GB machine is offered below.
  EXPECT_EQ(blocked.size(), 12);
  EXPECT_TRUE(blocked.first().second.contains("RAM")) << blocked.first().second.toStdString();
  // 64 GB and room on disk: nothing hidden.
  EXPECT_TRUE(LocalEngineScreen::blockedCurated(OnDeviceProvider::ollama, machine(65536, 500000)).isEmpty());
  EXPECT_EQ(LocalEngineScreen::gatedCurated(OnDeviceProvider::ollama, machine(65536, 500000)).size(), 17);
  // 2000 MB free: llama3.2 (2300 with the margin) goes for the disk, the 1b (1495) stays.
  const QStringList byDisk = names(LocalEngineScreen::blockedCurated(OnDeviceProvider::ollama, machine(65536, 2000)));
  EXPECT_TRUE(byDisk.contains("llama3.2"));
  EXPECT_FALSE(byDisk.contains("llama3.2:1b"));
  // Unknown figures and other engines hide nothing.
  EXPECT_TRUE(LocalEngineScreen::blockedCurated(OnDeviceProvider::ollama, DeviceResources{}).isEmpty());
  // The same 4 GB machine that blocks twelve Ollama models blocks none here, so the result turns
  // on the provider and not on the figures.
  EXPECT_TRUE(LocalEngineScreen::blockedCurated(OnDeviceProvider::lmstudio, small).isEmpty());
}

TEST_F(EnginePagesTest, TheEnginePageListsTheHiddenModelsAndSavesItsModelAsTheDefault) {
  // Set before the page opens, so that its first sample already reports 8 GB. The large disk
  // leaves memory as the reason for what is hidden.
  DeviceResourceMonitor::instance().setProbe([]() -> QCoro::Task<DeviceResources> { co_return machine(8192, 500000); });
  ollama.setModels({"llama3.2:1b"});
  LocalEngineScreen* page = openPage<LocalEngineScreen>([] { return new LocalEngineScreen(OnDeviceProvider::ollama); });
  ASSERT_TRUE(page);
  ASSERT_TRUE(drive([&] { return find(page, "local-engine-hidden") != nullptr; }));
  EXPECT_NE(find(page, "local-engine-hidden:qwen2.5:14b"), nullptr);
  EXPECT_NE(find(page, "local-engine-hidden:mistral-nemo"), nullptr);
  EXPECT_NE(find(page, "local-engine-hidden:gemma2"), nullptr);
  EXPECT_EQ(find(page, "local-engine-hidden:llama3.1"), nullptr);
  // The download picker offers what fits, as the hidden list says.
  const auto offered = [page] {
    QStringList names;
    for (QComboBox* picker : page->findChildren<QComboBox*>()) {
      if (!picker->isVisibleTo(page)) continue;
      for (int i = 0; i < picker->count(); ++i) names << picker->itemData(i).toString();
    }
    return names;
  };
  ASSERT_TRUE(drive([&] { return offered().contains("llama3.1"); })) << offered().join(", ").toStdString();
  EXPECT_FALSE(offered().contains("qwen2.5:14b"));
  EXPECT_FALSE(offered().contains("mistral-nemo"));
  EXPECT_FALSE(offered().contains("llama3.2:1b")) << "installed already";

  // Before this computer is registered nothing is sent. The page's own
  // registration names this computer once the engines have been probed, which
  // on a slow machine can come first, so the name is taken away here.
  ASSERT_TRUE(drive([&] { return page->testModel().has_value(); }));
  setThisDevice("");
  // The fallback is true, so a task that gives no result fails this check instead of passing for a
  // refusal.
  EXPECT_FALSE(runTask(page->useForChat(), Millis(5000)).value_or(true));
  EXPECT_EQ(snacks.lastText(), "This computer is still registering — try again in a moment.");
  setThisDevice("own-1");
  EXPECT_TRUE(runTask(page->useForChat(), Millis(10000)).value_or(false));
  // One body in the list also proves that the refused attempt sent no PUT. The text is compared as
  // it stands, so the order of the JSON keys matters too.
  EXPECT_EQ(bodiesTo("/AiProvider/config", "PUT"),
            QStringList{R"({"provider":"local","model":"llama3.2:1b","useDeviceControl":true,"hostDeviceId":"own-1","backend":"ollama"})"});
  EXPECT_TRUE(snacks.lastText().contains("llama3.2:1b"));
  EXPECT_NE(find(page, "local-engine-test"), nullptr);

  // More room on the next sample: the picker follows it.
  DeviceResourceMonitor::instance().setProbe([]() -> QCoro::Task<DeviceResources> { co_return machine(65536, 500000); });
  ASSERT_TRUE(drive([&] { return offered().contains("qwen2.5:14b"); }, 10000)) << offered().join(", ").toStdString();
}

TEST_F(EnginePagesTest, ReturningFromAnEnginePageProbesAgain) {
  OnDeviceLlmHubScreen* hub = openPage<OnDeviceLlmHubScreen>([] { return new OnDeviceLlmHubScreen; });
  ASSERT_TRUE(hub);
  ASSERT_TRUE(drive([&] { return hub->probes() >= 1; }));
  // Taken before the engine page opens. The later check asks for more than this count, not for
  // exactly one more, so an extra probe does no harm.
  const int before = hub->probes();
  // Started without waiting for it to end, so that the test can go on to find the engine page and
  // pop it.
  fireAndForget(hub->openEngine(OnDeviceProvider::lmstudio), "test.open_engine");
  ASSERT_TRUE(drive([&] { return find(nav.get(), "local-engine-screen") != nullptr; }));
  nav->pop();
  ASSERT_TRUE(drive([&] { return hub->probes() > before; }));
  // The fixture runs fakes for Ollama and LM Studio, and none for vllm.
  EXPECT_EQ(hub->statusText("vllm"), "not installed");
}

TEST(OnDeviceHealthTest, MemoryAndInstallDecideTheHealth) {
  // `need`, `total` and `free` are in MB. An empty `total` or `free` means the figure is unknown,
  // and the failure message prints it as -1.
  struct Case {
    qint64 need;
    bool installed;
    std::optional<qint64> total;
    std::optional<qint64> free;
    OnDeviceHealth health;
  };
  // Total memory is judged first: a need of 6000 against 4096 won't run, installed or not. Against
  // 16384 it could run, so the 3000 free decides: installed gives low memory, not installed gives
  // available. With 8000 free the installed model is ready. A need of 0 is ready even with 10 MB
  // free, so it skips the memory checks.
  const std::vector<Case> cases{
      {6000, true, 4096, 3000, OnDeviceHealth::wontRun},   {6000, false, 4096, 3000, OnDeviceHealth::wontRun},
      {6000, true, 16384, 3000, OnDeviceHealth::lowMemory}, {6000, false, 16384, 3000, OnDeviceHealth::available},
      {6000, true, std::nullopt, std::nullopt, OnDeviceHealth::ready},  // RAM unknown
      {0, true, 1024, 10, OnDeviceHealth::ready},                       // need below 1
      {6000, true, 16384, 8000, OnDeviceHealth::ready},
  };
  for (const Case& k : cases)
    EXPECT_EQ(OnDeviceModelsStatus::health(k.need, k.installed, k.total, k.free), k.health)
        << k.need << " " << k.installed << " " << k.total.value_or(-1) << " " << k.free.value_or(-1);
}

// The address ends in the id plus ".bin". That last part is the file name the card test lists as
// installed, so "gemma-s" counts as installed through "gemma-s.bin".
localai::ModelEntry entry(const char* id, const char* name, QList<ModelTask> tasks, qint64 sizeMb) {
  localai::ModelEntry m;
  m.id = id;
  m.name = name;
  m.tasks = std::move(tasks);
  m.sizeMb = sizeMb;
  m.url = QStringLiteral("https://models.test.invalid/%1.bin").arg(QString::fromLatin1(id));
  return m;
}

TEST_F(EnginePagesTest, TheModelsCardSortsByHealthAndItsActionsFitEachModel) {
  // With an engine that runs on-device models in place.
  FetchingEngine::install();
  // Held by a shared pointer, so whichever copy of the speak lambda runs, it appends to the list
  // that the test reads.
  auto spoken = std::make_shared<QStringList>();
  OnDeviceModelsStatus::Sources sources;
  sources.catalogue = [] {
    return QList<localai::ModelEntry>{entry("big-chat", "Big chat", {ModelTask::chat}, 9000),
                                      entry("gemma-s", "Gemma S", {ModelTask::chat}, 500),
                                      entry("sherpa-fa-amir", "Amir", {ModelTask::tts}, 60),
                                      entry("sherpa-en-ljs", "LJ", {ModelTask::tts}, 60),
                                      entry("vision-x", "Vision", {ModelTask::askImage}, 400)};
  };
  sources.installedFilenames = []() -> QCoro::Task<QSet<QString>> {
    co_return QSet<QString>{"big-chat.bin", "gemma-s.bin", "sherpa-fa-amir.bin", "sherpa-en-ljs.bin"};
  };
  // Total first, then free, both in MB.
  sources.ram = [] { return std::make_pair(std::optional<qint64>(8192), std::optional<qint64>(4000)); };
  sources.speak = [spoken](QString voice, QString text) -> QCoro::Task<bool> {
    spoken->append(voice + "|" + text);
    co_return true;
  };
  OnDeviceModelsStatus card(std::nullopt, sources);
  card.resize(460, 900);
  card.show();
  find<UseAiProviderCard>(&card, "on-device-models-card")->setExpanded(true);
  // The installed files are read by a coroutine, and until it ends the card can't tell installed
  // models from the others, so the order is not checked before this.
  ASSERT_TRUE(drive([&] { return card.installedLoaded(); }));
  settle();
  QStringList order;
  for (const localai::ModelEntry& m : card.sortedModels()) order << m.id;
  // Ready first; the uninstalled vision model is available; 13500 MB need is too big for 8 GB.
  EXPECT_EQ(order, (QStringList{"gemma-s", "sherpa-fa-amir", "sherpa-en-ljs", "vision-x", "big-chat"}));
  // Opening the card and letting it settle reads the installed files a single time.
  EXPECT_EQ(card.installedProbes(), 1);

  for (const localai::ModelEntry& m : sources.catalogue())
    if (m.id.startsWith("sherpa-")) {
      ASSERT_TRUE(runTask(card.speak(m), Millis(5000)).value_or(false));
    }
  // The sample sentence follows the language in the voice's id: "fa" gets the Persian one and "en"
  // the English one.
  EXPECT_EQ(*spoken, (QStringList{"sherpa-fa-amir|سلام، من دستیار صوتی هالویکس هستم.",
                                  "sherpa-en-ljs|Hi, I'm your Halvix assistant. This is how I sound."}));
  click(find(&card, "on-device-use-voice:sherpa-fa-amir"));
  // Read straight after the click with no wait, so the voice must be stored within the click
  // itself.
  EXPECT_EQ(Preferences::instance().getString(QLatin1String(TtsVoiceStandard::neuralVoicePreference)), "sherpa-fa-amir");
  EXPECT_EQ(snacks.lastText(), "Amir is now your assistant's voice.");
  EXPECT_EQ(find(&card, "on-device-use:vision-x"), nullptr) << "not installed: no actions";

  click(find(&card, "on-device-use:gemma-s"));
  // Choosing a chat model finishes later than the click, so the test waits for the new default
  // before it looks for the mark.
  ASSERT_TRUE(drive([&] { return card.defaultKey() == QString("edge::gemma-s"); }));
  EXPECT_NE(find(&card, "on-device-in-use:gemma-s"), nullptr);
}

TEST_F(EnginePagesTest, OpeningTheModelsSwitchesOnDeviceAiOnAndStoresThePick) {
  const localai::LocalAiPrefs prefs;
  // Switched off first, so that finding it on afterwards proves that opening the models did it.
  ASSERT_TRUE(runTask(OnDeviceAiGate::setEnabled(false), Millis(5000)));
  ASSERT_TRUE(runTask(prefs.setActiveModel("askImage", "old-vision"), Millis(5000)));
  QWidget page;
  QStringList asked;
  std::optional<QString> pick = QString("new-vision");
  // Stands in for the sheet: it notes what it was asked and returns `pick`. It holds `pick` by
  // reference, so the test can change the answer between the two calls. A missing current model is
  // noted as "-".
  const OnDeviceModelPicker picker = [&](QWidget*, std::optional<QString> current, ModelTask task, QString slot,
                                         QList<ModelTask>) -> QCoro::Task<std::optional<QString>> {
    asked << current.value_or("-") + "|" + ModelTaskKey::of(task) + "|" + slot;
    co_return pick;
  };
  ASSERT_TRUE(runTask(openOnDeviceModels(&page, ModelTask::askImage, "askImage", {}, picker), Millis(5000)));
  EXPECT_TRUE(OnDeviceAiGate::isOn());
  EXPECT_EQ(runTask(prefs.getActiveModel("askImage"), Millis(5000)).value_or(std::nullopt), "new-vision");
  // An empty pick is a sheet closed without a choice. The call still succeeds and the stored model
  // must stay as it was.
  pick.reset();
  ASSERT_TRUE(runTask(openOnDeviceModels(&page, ModelTask::askImage, "askImage", {}, picker), Millis(5000)));
  EXPECT_EQ(runTask(prefs.getActiveModel("askImage"), Millis(5000)).value_or(std::nullopt), "new-vision");
  // The second entry starts with "new-vision", so the first pick was stored and then read back as
  // the current model. The task's key is "ask_image", while the slot keeps the spelling
  // "askImage".
  EXPECT_EQ(asked, (QStringList{"old-vision|ask_image|askImage", "new-vision|ask_image|askImage"}));
}

TEST_F(EnginePagesTest, AModelDownloadRefusedByItsDigestSaysSoOnTheEdgeModelsPage) {
  FakeBackend hub;
  Preferences::instance().setString(localai::HfHub::baseUrlKey, hub.baseUrl().toString());
  // No collections come back, so the row under test comes from the user's own stored models.
  hub.on("GET", "/api/collections", FakeReply::json(QJsonArray{}));
  const QByteArray served(4096, 'x');
  hub.on("GET", "/acme/chat-small/resolve/main/chat-small.task", FakeReply::raw(200, served, "application/octet-stream"));
  localai::ModelEntry entry;
  entry.id = "hfsearch-acme-chat-small";
  entry.name = "chat-small";
  entry.publisher = "acme";
  entry.tasks = {ModelTask::chat};
  entry.url = hub.baseUrl().toString() + "/acme/chat-small/resolve/main/chat-small.task";
  // The digest of other bytes than the 4096 served. The reply is otherwise a complete 200, which
  // leaves the digest as the reason for the refusal.
  entry.sha256 = QString::fromLatin1(QCryptographicHash::hash("the published file", QCryptographicHash::Sha256).toHex());
  entry.sizeMb = 1;
  entry.platforms = {"linux"};
  OrderedJson list = OrderedJson::array();
  list.push_back(entry.toJson());
  // Stored before the page opens, in the JSON list form in which the user's models are kept.
  Preferences::instance().setString("local_ai_user_models_v1", QString::fromUtf8(OrderedJsonIo::toBytes(list)));
  // This build has no on-device engine; one that fetches its files stands in.
  FetchingEngine& engine = FetchingEngine::install();
  localai::ModelPickerScreen::registerRoute();

  EdgeAiModelsScreen* page = openPage<EdgeAiModelsScreen>([] { return new EdgeAiModelsScreen; });
  ASSERT_TRUE(page);
  click(find(page, "edge-ai-browse"));
  // Gives null while the first page is still on top, so it can be polled until the picker has
  // opened. It searches again on each call rather than keep a pointer to a row that may be
  // rebuilt.
  const auto row = [&]() -> QWidget* {
    const Route* top = nav->currentRoute();
    return top && top->page() != page ? find(top->page(), "model-row-" + entry.id) : nullptr;
  };
  ASSERT_TRUE(drive([&] { return row() && find<HalvixButton>(row(), "model-row-download"); }));
  find<HalvixButton>(row(), "model-row-download")->activate();
  ASSERT_TRUE(drive([&] { return row() && find<QLabel>(row(), "model-row-error"); }));
  EXPECT_EQ(find<QLabel>(row(), "model-row-error")->text(), HalvixTexts::current().text(tx::downloadDigestMismatch));
  EXPECT_FALSE(find<HalvixButton>(row(), "model-row-use")) << "a refused file is never offered for use";
  EXPECT_TRUE(find<HalvixButton>(row(), "model-row-retry"));
  // One request in total: the refusal starts no second download on its own.
  EXPECT_EQ(hub.requestsTo("/acme/chat-small/resolve/main/chat-small.task").size(), 1);
  // The refused file did not reach the engine.
  EXPECT_TRUE(engine.files.isEmpty());
  // Route builders are held statically, so the picker's is replaced with an empty one at the end.
  AppRoutes::setScreenBuilder(QString::fromLatin1(localai::ModelPickerScreen::routeName), {});
}

}  // namespace
