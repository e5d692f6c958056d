// Catalogue entries read and written in their one format, the estimate of
// their memory, and the user's choices in the preferences: promotion, the
// user's own models (two additions at once both kept) and the blanks that
// remove a stored value.

#include "support/test_world.h"

#include "core/runtime/async.h"
#include "core/shared/services/storage/preferences.h"
#include "features/local_ai/data/local_ai_prefs.h"
#include "features/local_ai/domain/model_entry.h"

// The tests live beside the code they try, so its names win over the older
// catalogue types of the same names.
namespace localai {

namespace {

// Dereferences the parse result unchecked, so the text has to be valid JSON. Texts meant to be
// broken go to the code under test directly instead.
OrderedJson parsed(const char* text) { return *OrderedJsonIo::parse(QByteArray(text)); }

// Holds just id, name, url and sizeMb, so every other field of an entry read from it shows its
// default. It is also pasted into an array further down to try the catalogue parser.
const char* kMinimal = R"({"id":"m","name":"M","url":"https://h.example/m.task","sizeMb":10})";

}  // namespace

class LocalAiCatalogueTest : public TestWorld {};

// The line between lenient and strict: an unknown word or an explicit null falls back to the
// default, and so does a list field that holds a single text. A plain field of the wrong JSON
// kind, or a missing sizeMb or url, throws ModelEntryFormatError.
TEST_F(LocalAiCatalogueTest, ReadingIsLenientButAWrongTypeIsAnError) {
  const struct {
    const char* name;
    const char* json;
    bool throws;
    // Left empty in the rows that throw. Calling an empty std::function throws as well, so the
    // loop has to leave such a row before it reaches the call.
    std::function<void(const ModelEntry&)> check;
  } cases[] = {
      {"defaults", kMinimal, false,
       [](const ModelEntry& e) {
         EXPECT_EQ(e.tasks, QList<ModelTask>{ModelTask::chat});
         EXPECT_EQ(e.modalities, QList<ModelModality>{ModelModality::text});
         EXPECT_EQ(e.platforms, (QStringList{"android", "ios", "windows", "macos", "linux"}));
         EXPECT_EQ(e.licenseName, "See model card");
         EXPECT_EQ(e.modelType, CatalogModelType::gemmaIt);
         EXPECT_EQ(e.format, ModelFormat::task);
         EXPECT_FALSE(e.sha256);
         EXPECT_FALSE(e.licenseUrl);
       }},
      {"tasks chat, 3 and bogus",
       R"({"id":"m","name":"M","url":"u","sizeMb":1,"tasks":["chat",3,"bogus"]})", false,
       [](const ModelEntry& e) { EXPECT_EQ(e.tasks, (QList<ModelTask>{ModelTask::chat, ModelTask::chat})); }},
      {"tasks as one text", R"({"id":"m","name":"M","url":"u","sizeMb":1,"tasks":"askImage"})", false,
       [](const ModelEntry& e) { EXPECT_EQ(e.tasks, QList<ModelTask>{ModelTask::chat}); }},
      {"platforms as one text", R"({"id":"m","name":"M","url":"u","sizeMb":1,"platforms":"windows"})", false,
       [](const ModelEntry& e) { EXPECT_EQ(e.platforms.size(), 5); }},
      {"platforms without a text", R"({"id":"m","name":"M","url":"u","sizeMb":1,"platforms":[1,null]})", false,
       [](const ModelEntry& e) { EXPECT_TRUE(e.platforms.contains("linux")); }},
      {"size 1536.9", R"({"id":"m","name":"M","url":"u","sizeMb":1536.9,"minRamMb":-0.5})", false,
       [](const ModelEntry& e) {
         // The fraction is cut off, not rounded: 1536.9 gives 1536, not 1537. The cut goes towards
         // zero, so -0.5 below gives 0 and not -1.
         EXPECT_EQ(e.sizeMb, 1536);
         EXPECT_EQ(e.minRamMb, 0);
       }},
      {"blank sha256", R"({"id":"m","name":"M","url":"u","sizeMb":1,"sha256":"   "})", false,
       [](const ModelEntry& e) {
         EXPECT_FALSE(e.sha256);
         // A missing digest is left out of the JSON altogether, while a missing licenseUrl is
         // written as null, as the writing test shows.
         EXPECT_FALSE(e.toJson().contains("sha256"));
       }},
      {"unknown names", R"({"id":"m","name":"M","url":"u","sizeMb":1,"format":"gguf","modelType":"mistral"})", false,
       [](const ModelEntry& e) {
         // A word outside the known names is no error; a number in the same place is, as the row
         // "format a number" shows.
         EXPECT_EQ(e.format, ModelFormat::task);
         EXPECT_EQ(e.modelType, CatalogModelType::gemmaIt);
       }},
      {"explicit nulls", R"({"id":"m","name":"M","url":"u","sizeMb":1,"publisher":null,"gated":null})", false,
       [](const ModelEntry& e) { EXPECT_FALSE(e.gated); }},
      {"size as the text 1536", R"({"id":"m","name":"M","url":"u","sizeMb":"1536"})", true, {}},
      {"no size", R"({"id":"m","name":"M","url":"u"})", true, {}},
      {"id a number", R"({"id":7,"name":"M","url":"u","sizeMb":1})", true, {}},
      {"no url", R"({"id":"m","name":"M","sizeMb":1})", true, {}},
      {"gated as text", R"({"id":"m","name":"M","url":"u","sizeMb":1,"gated":"true"})", true, {}},
      {"format a number", R"({"id":"m","name":"M","url":"u","sizeMb":1,"format":1})", true, {}},
      {"licenseUrl an object", R"({"id":"m","name":"M","url":"u","sizeMb":1,"licenseUrl":{}})", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.throws) {
      EXPECT_THROW((void)ModelEntry::fromJson(parsed(c.json), CatalogSource::bundled), ModelEntryFormatError);
      continue;
    }
    c.check(ModelEntry::fromJson(parsed(c.json), CatalogSource::bundled));
  }
}

TEST_F(LocalAiCatalogueTest, WritingKeepsTheKeyOrderAndReadsBackTheSame) {
  // The keys stand in exactly the reverse of the order they are written in, so a writer that
  // merely kept the input's order would fail. licenseName is left out to show that its default is
  // written too.
  const ModelEntry entry = ModelEntry::fromJson(
      parsed(R"({"licenseUrl":"https://l.example","gated":true,"platforms":["linux"],"modelType":"qwen3",)"
             R"("format":"litertlm","minRamMb":2048,"sizeMb":1024,"sha256":" AB12 ","url":"https://h.example/q.litertlm",)"
             R"("modalities":["text","functionCalling"],"tasks":["agentSkills","chat"],"description":"d",)"
             R"("publisher":"Qwen","name":"Q","id":"q"})"),
      CatalogSource::bundled);
  // Compared as bytes, because key order would be lost in a comparison by key. The lists keep
  // their own order, "agentSkills" before "chat", and the digest " AB12 " has lost its blanks.
  EXPECT_EQ(OrderedJsonIo::toBytes(entry.toJson()),
            QByteArray(R"({"id":"q","name":"Q","publisher":"Qwen","description":"d","tasks":["agentSkills","chat"],)"
                       R"("modalities":["text","functionCalling"],"url":"https://h.example/q.litertlm","sha256":"AB12",)"
                       R"("sizeMb":1024,"minRamMb":2048,"format":"litertlm","modelType":"qwen3","platforms":["linux"],)"
                       R"("gated":true,"licenseName":"See model card","licenseUrl":"https://l.example"})"));
  // The source is not part of the JSON; it comes from the argument. It is therefore set back to
  // the first entry's before the two are compared as a whole.
  ModelEntry back = ModelEntry::fromJson(entry.toJson(), CatalogSource::remote);
  EXPECT_EQ(back.source, CatalogSource::remote);
  back.source = entry.source;
  EXPECT_EQ(back, entry);
  EXPECT_EQ(ModelEntry::fromJson(parsed(kMinimal), CatalogSource::bundled).toJson().at("licenseUrl"), nullptr);
}

// The estimate is the larger of the stated minimum and one and a half times the size, with a half
// going up: size 3 gives 4.5 and so 5, which also beats a minimum of 2. Size 1000 gives 1500, but
// a minimum of 2000 wins. A negative size simply loses to the minimum.
TEST_F(LocalAiCatalogueTest, EstimatedRuntimeMemory) {
  const struct {
    qint64 size, minimum, expected;
  } cases[] = {{0, 900, 900}, {1000, 0, 1500}, {1000, 2000, 2000}, {3, 0, 5}, {3, 2, 5}, {0, 0, 0}, {-4, 300, 300}, {1, 0, 2}};
  for (const auto& c : cases) {
    ModelEntry e;
    e.sizeMb = c.size;
    e.minRamMb = c.minimum;
    EXPECT_EQ(e.estimatedRuntimeMb(), c.expected) << c.size << " / " << c.minimum;
  }
}

TEST_F(LocalAiCatalogueTest, TheShippedCatalogueIsAnArrayOfEntriesOfferedHere) {
  const QList<ModelEntry> bundled = bundledCatalog();
  // An empty catalogue would let the loop below pass without checking anything.
  ASSERT_FALSE(bundled.isEmpty());
  for (const ModelEntry& e : bundled) {
    EXPECT_TRUE(e.platforms.contains("linux")) << e.id.toStdString();
    // Downloads come over HTTPS; the computer's own engines download nothing.
    const bool builtIn = e.modelType == CatalogModelType::platform;
    EXPECT_TRUE(e.url.startsWith(builtIn ? "builtin://" : "https://")) << e.id.toStdString();
    EXPECT_EQ(e.source, CatalogSource::bundled);
  }
  // The top level must be an array. An object is refused even when it holds a list under "models".
  EXPECT_THROW((void)parseCatalog(R"({"models":[]})", CatalogSource::remote), ModelEntryFormatError);
  // Elements that are not objects are skipped, so 1 and "x" go and one entry remains. The sum
  // starts with a QByteArray because two plain C strings cannot be added.
  EXPECT_EQ(parseCatalog(QByteArray("[1, \"x\", ") + kMinimal + "]", CatalogSource::remote).size(), 1);
}

class LocalAiPrefsTest : public TestWorld {
protected:
  // The id is "gemma" whatever the name, so a task slot, which stores the id, can be told from the
  // selected model, which stores the name. The default 2048 MB makes a round 2.0 GB.
  static ModelEntry entryWith(QList<ModelTask> tasks, QString name = QStringLiteral("Gemma"), qint64 sizeMb = 2048) {
    ModelEntry e = ModelEntry::fromJson(parsed(kMinimal), CatalogSource::bundled);
    e.id = QStringLiteral("gemma");
    e.name = std::move(name);
    e.sizeMb = sizeMb;
    e.tasks = std::move(tasks);
    return e;
  }
  // Reads the preferences directly, past LocalAiPrefs, so the tests pin the actual keys and stored
  // texts and not just that reading undoes writing.
  static std::optional<QString> stored(const QString& key) { return Preferences::instance().getString(key); }
  LocalAiPrefs prefs;
};

TEST_F(LocalAiPrefsTest, PromotionFillsOnlyEmptySlotsOfTheEntrysTasks) {
  // Filled beforehand, so that promotion finds one of the entry's three tasks taken. It must stay
  // "other" while the chat and prompt lab slots become "gemma".
  Preferences::instance().setString("local_ai_active_model_ask_image", "other");
  ASSERT_TRUE(runTask(prefs.setActiveModelAndPromote(
      entryWith({ModelTask::chat, ModelTask::askImage, ModelTask::promptLab}), QStringLiteral("chat"))));
  EXPECT_EQ(stored("local_ai_active_model_chat"), "gemma");
  EXPECT_EQ(stored("local_ai_active_model_ask_image"), "other");
  EXPECT_EQ(stored("local_ai_active_model_prompt_lab"), "gemma");
  EXPECT_EQ(stored("halvix.selectedLocalModel"), "Gemma");
  // 2048 MB divided by 1024. value_or(0) turns a missing value into a plain mismatch instead of an
  // exception.
  EXPECT_DOUBLE_EQ(Preferences::instance().getDouble("halvix.selectedLocalModelSizeGb").value_or(0), 2.0);

  // A slot named by the value name still fills the task's own key when empty.
  ASSERT_TRUE(runTask(prefs.setActiveModelAndPromote(entryWith({ModelTask::audioScribe}, "Scribe"), "audioScribe")));
  // The slot name is used in the key as given, here in camel case, while the task's own key is
  // spelt audio_scribe. Both end up with the model.
  EXPECT_EQ(stored("local_ai_active_model_audioScribe"), "gemma");
  EXPECT_EQ(stored("local_ai_active_model_audio_scribe"), "gemma");

  // Speech only: the last chat model's name and size stay.
  ASSERT_TRUE(runTask(prefs.setActiveModelAndPromote(entryWith({ModelTask::stt}, "Whisper", 142), "stt")));
  // The entry named "Whisper" with 142 MB has no task but stt, so it must not replace the name and
  // size stored for "Gemma".
  EXPECT_EQ(stored("halvix.selectedLocalModel"), "Gemma");
  EXPECT_DOUBLE_EQ(Preferences::instance().getDouble("halvix.selectedLocalModelSizeGb").value_or(0), 2.0);

  ASSERT_TRUE(runTask(prefs.clearActiveModel()));
  // Clearing without naming a slot empties the chat slot. The outer value() unwraps runTask's
  // result; the empty optional inside it means no active model.
  EXPECT_EQ(runTask(prefs.getActiveModel("chat")).value(), std::nullopt);
}

// Each addition reads the stored list, changes it and writes it back. Were two of them to
// interleave, both could start from the empty list and the later write would drop the other's
// model.
TEST_F(LocalAiPrefsTest, UserModelsSurviveTwoAdditionsAtOnceAndReplaceById) {
  // Empty until the addition has finished, so they serve as completion flags as well as results.
  std::optional<QList<OrderedJson>> first, second;
  // The preferences and the target are passed as parameters, not captured: the lambda is a
  // temporary that is gone after this statement, while parameters live on in the coroutine's
  // frame.
  fireAndForget([](LocalAiPrefs p, std::optional<QList<OrderedJson>>* out) -> QCoro::Task<> {
    *out = co_await p.addUserModel(parsed(R"({"id":"a","n":1})"));
  }(prefs, &first), "test");
  fireAndForget([](LocalAiPrefs p, std::optional<QList<OrderedJson>>* out) -> QCoro::Task<> {
    *out = co_await p.addUserModel(parsed(R"({"id":"b"})"));
  }(prefs, &second), "test");
  // Runs the event loop until both additions are through. The coroutines write into locals of this
  // test, so it has to wait for them before it goes on.
  ASSERT_TRUE(QTest::qWaitFor([&] { return first && second; }, 3000));
  QList<OrderedJson> models = runTask(prefs.getUserModels()).value();
  ASSERT_EQ(models.size(), 2);
  EXPECT_EQ(models[0].at("id"), "a");
  EXPECT_EQ(models[1].at("id"), "b");

  models = runTask(prefs.addUserModel(parsed(R"({"id":"a","n":2})"))).value();
  ASSERT_EQ(models.size(), 2);
  // Adding a known id removes the old entry and appends the new one: a, b becomes b, a with n = 2.
  // The size stays at two.
  EXPECT_EQ(models[1].at("n"), 2) << "the later one, at the end";
  EXPECT_EQ(stored("local_ai_user_models_v1"), R"([{"id":"b"},{"id":"a","n":2}])");

  // Whatever cannot be read as an array gives an empty list instead of an error: an object, broken
  // text, empty text. In the last text the 1 is skipped and the object kept, and that is the only
  // text containing an "x", which is how the expected count is chosen.
  for (const char* text : {R"({"id":"a"})", "not json", "", R"([1, {"id":"x"}])"}) {
    Preferences::instance().setString("local_ai_user_models_v1", text);
    EXPECT_EQ(runTask(prefs.getUserModels()).value().size(), QString(text).contains("x") ? 1 : 0) << text;
  }
}

TEST_F(LocalAiPrefsTest, BlanksRemoveTheAddressAndThePrompt) {
  ASSERT_TRUE(runTask(prefs.setRemoteCatalogUrl("  https://c.example/local_ai/catalog.json ")));
  EXPECT_EQ(runTask(prefs.getRemoteCatalogUrl()).value(), "https://c.example/local_ai/catalog.json");
  ASSERT_TRUE(runTask(prefs.setRemoteCatalogUrl("   ")));
  // The key itself has to go. A stored blank would still count as present here.
  EXPECT_FALSE(Preferences::instance().contains("local_ai_remote_catalog_url"));
  EXPECT_EQ(runTask(prefs.getRemoteCatalogUrl()).value(), std::nullopt);

  ASSERT_TRUE(runTask(prefs.setDefaultPrompt(ModelTask::askImage, " Be brief. ")));
  // This key uses the task's value name, askImage, unlike the model slot for the same task, which
  // is spelt ask_image.
  EXPECT_EQ(stored("local_ai_default_prompt_askImage"), "Be brief.");
  ASSERT_TRUE(runTask(prefs.setDefaultPrompt(ModelTask::askImage, "\n ")));
  EXPECT_FALSE(Preferences::instance().contains("local_ai_default_prompt_askImage"));
  // A missing prompt reads as empty text, a missing catalogue address as an empty optional;
  // callers have to tell the two apart.
  EXPECT_EQ(runTask(prefs.getDefaultPrompt(ModelTask::askImage)).value(), "");
}

}  // namespace localai
