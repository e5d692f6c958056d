// The model inventory: keys, order, default, sharing, loading and the
// folding of the account's host rows into one per machine.

#include "features/ai_host/domain/cloud_provider_defaults.h"
#include "features/ai_host/domain/model_inventory.h"
#include "features/ai_host/domain/model_meta.h"
#include "features/ai_host/services/model_inventory_service.h"

#include "core/shared/services/storage/preferences.h"
#include "l10n/app_localizations.h"
#include "support/run_task.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The one name fills both the model and its label, so a test can predict the key: ollama with phi3
// gives ollama::phi3. The two trailing optionals stay empty, which means no memory or context
// figure is known.
InventoryModel invModel(ModelEngine engine, const QString& name, bool loaded = false) {
  return InventoryModel{engine, name, name, loaded, std::nullopt, std::nullopt};
}

// The download address ends in the id plus .task, and the installed set in the on-device test uses
// that same file name: gemma pairs with gemma.task. The display name gets a suffix so that a label
// can't be mistaken for the id.
ModelEntry invEntry(const QString& id, QList<ModelTask> tasks, CatalogModelType type = CatalogModelType::file) {
  ModelEntry e;
  e.id = id;
  e.name = id + QStringLiteral(" name");
  e.url = QStringLiteral("https://models.example/") + id + QStringLiteral(".task");
  e.modelType = type;
  e.tasks = std::move(tasks);
  return e;
}

AiHost invHost(const QString& id, const QString& name, bool online = true) {
  AiHost h;
  h.deviceId = id;
  h.name = name;
  h.online = online;
  return h;
}

// Holds the data behind the service's sources. The source lambdas capture this fixture by pointer,
// so a changed member shows up at the next call, even in a service built earlier, and no service
// may outlive the fixture.
class InventoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    // An assertion failure here leaves SetUp at once, before a store is opened under a path that
    // doesn't exist.
    ASSERT_TRUE(dir.isValid());
    // GoogleTest builds a new fixture for each test, so each one starts with its own directory and
    // an empty preference file. Without this, a saved order or default would leak into the next
    // test.
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.db"))));
  }
  // TearDown runs before the fixture's members are destroyed, so the store is let go while its
  // temporary directory still exists.
  void TearDown() override { Preferences::setInstance(nullptr); }

  // Builds a new service on each call over the same fixture data. Whatever one service saves in
  // the preferences, the next one reads back, and the reorder test relies on that.
  ModelInventoryService service() {
    ModelInventoryService::Sources s;
    s.catalogue = [this] {
      // The flag is read at call time, so a test can make the catalogue fail halfway through.
      if (catalogueFails) throw std::runtime_error("offline");
      return catalogue;
    };
    s.installedFilenames = [this]() -> QCoro::Task<QSet<QString>> {
      QSet<QString> names = installed;
      co_return names;
    };
    s.modelsByBackend = [this] { return byBackend; };
    s.activeModelFor = [this](const QString& e) -> std::optional<QString> {
      // An engine missing from the map gives no value at all, which stays distinct from an engine
      // whose active name is empty.
      if (!active.contains(e)) return std::nullopt;
      return active.value(e);
    };
    // The strings come in by value, so the coroutine owns its copies. Each call leaves one
    // readable line, such as "ollama phi3 off", for the test to compare.
    s.keepLoaded = [this](QString e, QString m, bool on) -> QCoro::Task<> {
      kept << QStringLiteral("%1 %2 %3").arg(e, m, on ? QStringLiteral("on") : QStringLiteral("off"));
      co_return;
    };
    return ModelInventoryService(s);
  }
  static Preferences& prefs() { return Preferences::instance(); }
  QStringList keysOf(const ModelInventory& inv) const { return inv.orderKeys(); }

  QTemporaryDir dir;
  QList<ModelEntry> catalogue;
  QSet<QString> installed;
  bool catalogueFails = false;
  QMap<QString, QStringList> byBackend;
  QHash<QString, QString> active;
  QStringList kept;
};

}  // namespace

TEST(ModelKeyTest, EnginesAndKeys) {
  // The catch-all engine takes part in the round trip too, so its id has to map back to itself
  // like the rest.
  for (ModelEngine e : {ModelEngine::edge, ModelEngine::ollama, ModelEngine::lmstudio, ModelEngine::vllm,
                        ModelEngine::claudeCli, ModelEngine::codexCli, ModelEngine::other})
    EXPECT_EQ(engineFromId(engineId(e)), e) << engineId(e).toStdString();
  EXPECT_EQ(engineId(ModelEngine::claudeCli), QStringLiteral("claude-cli"));
  // Engine ids are matched with their case: the capitalised form isn't recognised and falls to the
  // catch-all engine.
  EXPECT_EQ(engineFromId(QStringLiteral("Ollama")), ModelEngine::other);
  EXPECT_EQ(engineText(ModelEngine::claudeCli), QStringLiteral("ModelEngine.claudeCli"));

  // Text without the :: separator is no key. An unknown engine before the separator still makes a
  // valid key, under the catch-all engine, and the model name survives.
  EXPECT_EQ(parseModelKey(QStringLiteral("ollama")), std::nullopt);
  EXPECT_EQ(parseModelKey(QStringLiteral("ollama::llama3.2")), std::pair(ModelEngine::ollama, QStringLiteral("llama3.2")));
  EXPECT_EQ(parseModelKey(QStringLiteral("gpt::x")), std::pair(ModelEngine::other, QStringLiteral("x")));
  // Only the first :: splits the key. The rest belongs to the model name, so org::model::v2 comes
  // through whole.
  EXPECT_EQ(parseModelKey(QStringLiteral("vllm::org::model::v2")),
            std::pair(ModelEngine::vllm, QStringLiteral("org::model::v2")));
  EXPECT_EQ(parseModelKey(QStringLiteral("::m")), std::pair(ModelEngine::other, QStringLiteral("m")));

  const AppLocalizationsEn t;
  EXPECT_EQ(engineLabel(t, ModelEngine::edge), QStringLiteral("Edge AI (this device)"));
  EXPECT_EQ(engineLabel(t, ModelEngine::lmstudio), QStringLiteral("LM Studio"));
  EXPECT_EQ(engineLabel(t, ModelEngine::other), QStringLiteral("Other"));
}

TEST(ModelKeyTest, InventoryModelCountsKeyAndLoadedOnly) {
  InventoryModel a = invModel(ModelEngine::ollama, QStringLiteral("phi3"));
  // The copy then gets another label and a memory figure and still has to compare equal. The
  // hashes must agree as well, because a QSet would otherwise hold two equal entries.
  InventoryModel b = a;
  b.label = QStringLiteral("Phi 3");
  b.ramMb = 4000;
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  b.loaded = true;
  EXPECT_NE(a, b);
  EXPECT_EQ(b.toString(), QStringLiteral("InventoryModel(ollama::phi3, loaded: true)"));
  // By now a and b differ in the loaded flag alone. The repeated a folds away, which leaves two
  // entries.
  EXPECT_EQ(QSet<InventoryModel>({a, b, a}).size(), 2);
}

TEST(ModelKeyTest, OrderPreferenceDecoding) {
  using InventoryPrefsCodec::decodeOrder;
  // Whatever isn't a JSON array decodes to an empty order instead of an error: nothing stored, a
  // null string, broken text, an object or a lone string. Inside an array, values that aren't
  // strings are turned into text, so 1 becomes "1" and true becomes "true".
  const QList<std::pair<std::optional<QString>, QStringList>> cases{
      {std::nullopt, {}},
      {QString(), {}},
      {QStringLiteral("not json"), {}},
      {QStringLiteral(R"({"a":"ollama::x"})"), {}},
      {QStringLiteral(R"("ollama::x")"), {}},
      {QStringLiteral(R"(["ollama::x","edge::y"])"), {QStringLiteral("ollama::x"), QStringLiteral("edge::y")}},
      {QStringLiteral(R"([1,true,"a"])"), {QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("a")}},
  };
  for (const auto& [stored, want] : cases) EXPECT_EQ(decodeOrder(stored), want) << stored.value_or("<none>").toStdString();
}

TEST(ModelKeyTest, NameHelpers) {
  // A size needs a unit after its number: 1b reads as 1.0 and 135m as 135 / 1000 = 0.135 billion.
  // The 3 in phi3 has no unit, so it is no size.
  EXPECT_EQ(paramsBillionsFromName(QStringLiteral("llama3.2:1b")), 1.0);
  EXPECT_EQ(paramsBillionsFromName(QStringLiteral("gemma-3n-e4b-it")), 4.0);
  EXPECT_EQ(paramsBillionsFromName(QStringLiteral("smollm 135m")), 0.135);
  EXPECT_EQ(paramsBillionsFromName(QStringLiteral("phi3")), std::nullopt);
  // Seven billion parameters give 7 * 620 + 700 = 5040 MB. Zero parameters give no estimate, not
  // the bare 700.
  EXPECT_EQ(approxRamMbFromParams(7.0), 7 * 620 + 700);
  EXPECT_EQ(approxRamMbFromParams(0.0), std::nullopt);
  // The suffix counts in units of 1024, so 32k is 32 * 1024 = 32768. The next name has no such
  // suffix and gets its figure from the model family.
  EXPECT_EQ(contextTokensFromName(QStringLiteral("mistral-32k")), 32768);
  EXPECT_EQ(contextTokensFromName(QStringLiteral("qwen2.5:7b")), 32768);
  EXPECT_EQ(contextTokensFromName(QStringLiteral("model-4096k")), std::nullopt) << "out of range, no family";
  // A positive fourth argument is taken as it is. Zero counts as not given, and the figure is then
  // worked out from the third argument, here 1500 from 1000.
  EXPECT_EQ(ModelMeta::forModel(QStringLiteral("x"), std::nullopt, 1000, 2000).ramMb, 2000);
  EXPECT_EQ(ModelMeta::forModel(QStringLiteral("x"), std::nullopt, 1000, 0).ramMb, 1500);
}

TEST_F(InventoryTest, EmptyWithoutModelsOrEngines) {
  // All fixture sources are still at their empty defaults, so this loads from nothing at all.
  const ModelInventory inv = taskResult(service().load());
  EXPECT_TRUE(inv.isEmpty());
  EXPECT_EQ(inv.defaultKey(), std::nullopt);
  EXPECT_EQ(inv.defaultModel(), std::nullopt);
  // With no entries there is no valid index to clamp to, so moving must return an empty list
  // before it touches an element.
  EXPECT_TRUE(inv.reordered(0, 3).isEmpty());
}

TEST_F(InventoryTest, SavedOrderThenTheRestAndAStaleDefault) {
  // The backend also lists an empty name. It must be dropped, since just two keys are expected
  // below.
  byBackend = {{QStringLiteral("ollama"), {QStringLiteral("qwen2.5"), QStringLiteral("phi3"), QString()}}};
  // The saved order names one known model and one that isn't in the inventory. The unknown key is
  // skipped, phi3 moves to the front, and qwen2.5, which the order doesn't mention, follows.
  prefs().setString(QStringLiteral("ai_model_inventory_order_v1"), QStringLiteral(R"(["ollama::phi3","edge::x"])"));
  prefs().setString(QStringLiteral("ai_model_inventory_default_v1"), QStringLiteral("ollama::gone"));
  ModelInventoryService s = service();
  const ModelInventory inv = taskResult(s.load());
  EXPECT_EQ(keysOf(inv), (QStringList{QStringLiteral("ollama::phi3"), QStringLiteral("ollama::qwen2.5")}));
  EXPECT_EQ(inv.defaultKey(), QStringLiteral("ollama::phi3"));
  EXPECT_EQ(s.savedDefaultKey(), QStringLiteral("ollama::gone")) << "the preference stays";
  // Index 1 is qwen2.5. Its name holds no parameter count, so there is no memory estimate, while
  // its family still gives a context size.
  EXPECT_EQ(inv.models()[1].ramMb, std::nullopt);
  EXPECT_EQ(inv.models()[1].contextTokens, 32768);

  // An order stored as an object counts as none.
  prefs().setString(QStringLiteral("ai_model_inventory_order_v1"), QStringLiteral(R"({"0":"ollama::phi3"})"));
  s.setDefault(QStringLiteral("ollama::qwen2.5"));
  const ModelInventory plain = taskResult(s.load());
  EXPECT_EQ(keysOf(plain), (QStringList{QStringLiteral("ollama::qwen2.5"), QStringLiteral("ollama::phi3")}));
  EXPECT_EQ(plain.defaultModel()->model, QStringLiteral("qwen2.5"));
}

TEST_F(InventoryTest, ActiveModelsAndTheOnDeviceFilter) {
  // The names share a prefix on purpose. With llama3.2 active, llama3.2:1b counts as loaded
  // because only a tag follows the name, but llama3.20 is another model, so a plain prefix test
  // would be wrong.
  byBackend = {{QStringLiteral("ollama"), {QStringLiteral("llama3.2"), QStringLiteral("llama3.2:1b"), QStringLiteral("llama3.20")}},
               {QStringLiteral("lmstudio"), {QStringLiteral("llama3.2")}}};
  // Active names belong to one engine: the model of the same name under lmstudio must not show as
  // loaded.
  active = {{QStringLiteral("ollama"), QStringLiteral("llama3.2")}};
  // Apart from gemma, each entry misses one condition for the chat list: whisper has no chat task,
  // builtin is a platform model although its file is in the installed set, and absent has no
  // installed file.
  catalogue = {invEntry(QStringLiteral("gemma"), {ModelTask::chat}), invEntry(QStringLiteral("whisper"), {ModelTask::stt}),
               invEntry(QStringLiteral("builtin"), {ModelTask::chat}, CatalogModelType::platform),
               invEntry(QStringLiteral("absent"), {ModelTask::chat})};
  installed = {QStringLiteral("gemma.task"), QStringLiteral("whisper.task"), QStringLiteral("builtin.task")};
  prefs().setString(QStringLiteral("local_ai_active_model_chat"), QStringLiteral("gemma"));

  const ModelInventory chat = taskResult(service().load());
  QStringList loaded;
  for (const InventoryModel& m : chat.models())
    if (m.loaded) loaded << m.key();
  // On-device models come first. The backends then stand in the sorted order of the QMap keys,
  // lmstudio before ollama, although the data above lists them the other way round.
  EXPECT_EQ(keysOf(chat), (QStringList{QStringLiteral("edge::gemma"), QStringLiteral("lmstudio::llama3.2"),
                                       QStringLiteral("ollama::llama3.2"), QStringLiteral("ollama::llama3.2:1b"),
                                       QStringLiteral("ollama::llama3.20")}));
  EXPECT_EQ(loaded, (QStringList{QStringLiteral("edge::gemma"), QStringLiteral("ollama::llama3.2"),
                                 QStringLiteral("ollama::llama3.2:1b")}));
  EXPECT_EQ(chat.models()[0].label, QStringLiteral("gemma name"));

  ModelInventoryService wide = service();
  // Passing false lifts the chat filter, so the installed speech model shows up as well.
  const ModelInventory everything = taskResult(wide.load(false));
  const QStringList all = keysOf(everything);
  EXPECT_TRUE(all.contains(QStringLiteral("edge::whisper"))) << all.join(u' ').toStdString();

  catalogueFails = true;
  EXPECT_FALSE(keysOf(taskResult(service().load())).contains(QStringLiteral("edge::gemma")))
      << "a failing catalogue leaves out only the on-device models";
  // Five models less edge::gemma leaves the four from the backends, so the exception must not
  // escape from load.
  EXPECT_EQ(taskResult(service().load()).models().size(), 4);
}

TEST_F(InventoryTest, ReorderClampsItsIndices) {
  byBackend = {{QStringLiteral("ollama"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}}};
  const ModelInventory inv = taskResult(service().load());
  // The source index 5 is clamped to 2, so c moves to the front.
  EXPECT_EQ(inv.reordered(5, 0), (QStringList{QStringLiteral("ollama::c"), QStringLiteral("ollama::a"), QStringLiteral("ollama::b")}));
  // The target counts positions after the moved key is taken out. Removing a leaves b and c, and 9
  // is clamped to the end of those two.
  EXPECT_EQ(inv.reordered(0, 9), (QStringList{QStringLiteral("ollama::b"), QStringLiteral("ollama::c"), QStringLiteral("ollama::a")}));
  EXPECT_EQ(inv.reordered(-3, 1), (QStringList{QStringLiteral("ollama::b"), QStringLiteral("ollama::a"), QStringLiteral("ollama::c")}));
  EXPECT_EQ(inv.orderKeys().first(), QStringLiteral("ollama::a")) << "the inventory itself is unchanged";

  // The order is saved through one service and read by another, so it has to pass through the
  // preferences.
  service().saveOrder(inv.reordered(5, 0));
  EXPECT_EQ(keysOf(taskResult(service().load())).first(), QStringLiteral("ollama::c"));
}

TEST_F(InventoryTest, SharingKeepsEachKeyOnce) {
  ModelInventoryService s = service();
  // Adding a key a second time changes nothing, and the list keeps the order in which keys were
  // first added.
  s.setSharedToAccount(QStringLiteral("ollama::a"), true);
  s.setSharedToAccount(QStringLiteral("ollama::a"), true);
  s.setSharedToAccount(QStringLiteral("edge::b"), true);
  EXPECT_EQ(s.sharedToAccountKeys(), (QStringList{QStringLiteral("ollama::a"), QStringLiteral("edge::b")}));
  s.setSharedToAccount(QStringLiteral("ollama::a"), false);
  s.setSharedToAccount(QStringLiteral("edge::b"), false);
  // Taking out the last key stores an empty array and doesn't remove the preference.
  EXPECT_EQ(prefs().getString(QStringLiteral("ai_model_shared_to_account_v1")), QStringLiteral("[]"));

  // A broken stored list reads as empty, and the next change replaces it with valid JSON.
  prefs().setString(QStringLiteral("ai_model_shared_to_account_v1"), QStringLiteral("{broken"));
  s.setSharedToAccount(QStringLiteral("x::y"), true);
  EXPECT_EQ(s.sharedToAccountKeys(), QStringList{QStringLiteral("x::y")});
}

TEST_F(InventoryTest, LoadingByEngine) {
  ModelInventoryService s = service();
  // This engine can't be loaded from here: the result is false and the keepLoaded source must not
  // be called.
  EXPECT_FALSE(taskResult(s.setLoaded(invModel(ModelEngine::lmstudio, QStringLiteral("m")), true)));
  EXPECT_TRUE(kept.isEmpty());
  // The result tells whether the request was handled, not whether the model is now loaded, so a
  // successful unload also gives true.
  EXPECT_TRUE(taskResult(s.setLoaded(invModel(ModelEngine::ollama, QStringLiteral("phi3")), false)));
  EXPECT_EQ(kept, QStringList{QStringLiteral("ollama phi3 off")});

  // On-device models don't go through keepLoaded. Loading one stores it as the active chat model,
  // and unloading clears that entry only if it names the same model.
  EXPECT_TRUE(taskResult(s.setLoaded(invModel(ModelEngine::edge, QStringLiteral("gemma")), true)));
  EXPECT_EQ(LocalAiPrefs::getActiveModel(QStringLiteral("chat")), QStringLiteral("gemma"));
  (void)taskResult(s.setLoaded(invModel(ModelEngine::edge, QStringLiteral("other")), false));
  EXPECT_EQ(LocalAiPrefs::getActiveModel(QStringLiteral("chat")), QStringLiteral("gemma")) << "not the active one";
  (void)taskResult(s.setLoaded(invModel(ModelEngine::edge, QStringLiteral("gemma")), false));
  EXPECT_EQ(LocalAiPrefs::getActiveModel(QStringLiteral("chat")), std::nullopt);

  // Choosing an on-device model as default has two side effects: it becomes the active chat model,
  // and on-device AI is switched on.
  s.setDefault(QStringLiteral("edge::phi"));
  EXPECT_EQ(LocalAiPrefs::getActiveModel(QStringLiteral("chat")), QStringLiteral("phi"));
  EXPECT_EQ(prefs().getBool(QStringLiteral("on_device_ai_enabled")), true);
}

TEST(HostRowsTest, OneRowPerMachine) {
  struct Case {
    const char* name;
    QList<AiHost> rows;
    QString hostName;
    QString ownId;
    QList<std::pair<QString, QString>> want;  // id, name
  };
  // A row is this machine if it has the own id, the host name or a loopback name. Names are
  // compared without case or outer spaces, and a row with a real name wins over a loopback one. In
  // the last case an empty host name must not match the empty name of row a, or a and c would fold
  // into one.
  const QList<Case> cases{
      {"same id offline then online",
       {invHost("d1", "box", false), invHost("d2", "other"), invHost("d1", "box", true)},
       "desk",
       "me",
       {{"d1", "box"}, {"d2", "other"}}},
      {"loopback and the real host name, both online",
       {invHost("x1", "LOCALHOST "), invHost("x2", "Desk")},
       "desk",
       "me",
       {{"x2", "Desk"}}},
      {"own id under another name", {invHost("me", "laptop"), invHost("x", "localhost")}, "", "me", {{"me", "laptop"}}},
      // Today's rule: a loopback name is this machine whatever its id.
      {"two machines named localhost", {invHost("a", "localhost"), invHost("b", "localhost")}, "desk", "me", {{"a", "localhost"}}},
      {"no host name and no id",
       {invHost("a", ""), invHost("b", "desk"), invHost("c", "::1")},
       "",
       "",
       {{"a", ""}, {"b", "desk"}, {"c", "::1"}}},
  };
  for (const Case& c : cases) {
    const QList<AiHost> out = ModelInventoryService::dedupeHosts(c.rows, c.hostName, c.ownId);
    QList<std::pair<QString, QString>> got;
    // Only id and name are compared here, so which of two rows with the same id was kept needs the
    // separate online check below.
    for (const AiHost& h : out) got << std::pair(h.deviceId, h.name);
    EXPECT_EQ(got, c.want) << c.name;
  }
  // The online row of one machine keeps the first row's place.
  const auto out = ModelInventoryService::dedupeHosts(
      {invHost("d1", "box", false), invHost("d2", "x"), invHost("d1", "box", true)}, "", "");
  EXPECT_TRUE(out[0].online);

  EXPECT_TRUE(isLoopbackDeviceName(QStringLiteral(" IP6-Localhost ")));
  // The whole name has to match; a name that merely starts with localhost is another machine.
  EXPECT_FALSE(isLoopbackDeviceName(QStringLiteral("localhost2")));
}

TEST(CloudProviderDefaultsTest, TheBuiltInProviderJoinsOnlyWhenMissing) {
  const AppLocalizationsEn t;
  const QList<AiProviderInfo> alone = CloudProviderDefaults::merge({}, t);
  // This stops the test before alone[0] could read past an empty list.
  ASSERT_EQ(alone.size(), 1);
  EXPECT_EQ(alone[0].id, "grok");
  EXPECT_EQ(alone[0].defaultModel, "grok-4.3");
  EXPECT_TRUE(alone[0].defaultBaseUrl.startsWith("https://") && alone[0].defaultBaseUrl.endsWith("/v1"));
  EXPECT_TRUE(alone[0].hint.contains("console.x.ai"));
  AiProviderInfo theirs;
  // Ids are compared without case, so this entry counts as the built-in provider. It keeps its own
  // spelling and place, and nothing is added.
  theirs.id = "GROK";
  AiProviderInfo other;
  other.id = "openai";
  const QList<AiProviderInfo> merged = CloudProviderDefaults::merge({other, theirs}, t);
  ASSERT_EQ(merged.size(), 2) << "a capitalised id is the same provider";
  EXPECT_EQ(merged[1].id, "GROK");
  // When the provider is missing, it goes to the end, after the caller's own entries.
  EXPECT_EQ(CloudProviderDefaults::merge({other}, t).last().id, "grok");
}
