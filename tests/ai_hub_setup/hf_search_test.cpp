// The Hugging Face search against a loopback TLS Hub: one search per pause in
// typing, only the latest answer shown, failures, and adding a found model
// or opening its page. No request to the Hub carries the backend's bearer.

#include "hub_setup_world.h"

#include "support/recording_url_launcher.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/shared/services/storage/preferences.h"
#include "features/local_ai/data/hf_hub.h"
#include "features/local_ai/data/hf_model_search.h"
#include "features/local_ai/data/local_ai_prefs.h"
#include "features/settings/presentation/screens/hf_model_search_screen.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>

namespace {

using localai::HfModelSearch;
using localai::HfRuntime;

// Without a tag, pipeline_tag is still sent, as an empty string; the stats line of bart/gemma-gguf
// further down shows that an empty tag adds neither text nor a separator.
QJsonObject hubModel(const QString& id, qint64 downloads, qint64 likes, const QString& tag = QString()) {
  return {{"id", id}, {"downloads", downloads}, {"likes", likes}, {"pipeline_tag", tag}};
}
// Size is in bytes. A size of 0 matters to the choice of a file: such an entry is passed over.
QJsonObject hubFile(const QString& path, qint64 size) { return {{"type", "file"}, {"path", path}, {"size", size}}; }

// The fixture puts a loopback Hub beside the backend of HubSetupWorld, so requests to the two can
// be told apart. Its default answers cover both outcomes of adding a result: the google model has
// an in-app file, the bart model just a GGUF file for a runner. Tests that need other answers
// register the same path again, and the later registration wins.
class HfSearchTest : public HubSetupWorld {
protected:
  void SetUp() override {
    HubSetupWorld::SetUp();
    // The screen is constructed without an address, so the stored one has to be in place before a
    // test opens it.
    Preferences::instance().setString(localai::HfHub::baseUrlKey, hub.baseUrl().toString());
    auto launcher = std::make_unique<RecordingUrlLauncher>();
    // The raw pointer is taken before the move hands ownership to UrlLauncher. It may be used
    // until TearDown replaces the instance.
    urls = launcher.get();
    UrlLauncher::setInstance(std::move(launcher));
    hub.on("GET", "/api/models", [](const RecordedRequest& r) {
      const QString q = r.query.queryItemValue("search");
      // The short query is answered after 1000 ms and all others after 100 ms, so a "gem" search
      // sent first still answers after a "gemma" search sent later.
      if (q == "gem") return FakeReply::json(QJsonArray{hubModel("acme/gem-old", 10, 1)}).after(Millis(1000));
      // The third entry has no id and must be dropped, which is why the tests wait for two results
      // and not three.
      return FakeReply::json(QJsonArray{hubModel("google/gemma-3n-E2B-it", 2'500'000, 999, "image-text-to-text"),
                                        hubModel("bart/gemma-gguf", 1234, 5), QJsonObject{{"likes", 3}}})
          .after(Millis(100));
    });
    // The runner file comes first and is the largest, and a vendor build precedes m.task. Picking
    // m.task therefore proves that neither list order nor size decides.
    hub.on("GET", "/api/models/google/gemma-3n-E2B-it/tree/main",
           FakeReply::json(QJsonArray{hubFile("m.gguf", 900 * 1048576), hubFile("m.qualcomm.task", 5),
                                      hubFile("m.task", 3 * 1048576)}));
    hub.on("GET", "/api/models/bart/gemma-gguf/tree/main", FakeReply::json(QJsonArray{hubFile("q4.gguf", 1048576)}));
  }
  void TearDown() override {
    // Checked here so that it covers the requests of each test in the fixture, whatever the test
    // itself looks at.
    for (const RecordedRequest& r : hub.requests()) EXPECT_FALSE(r.hasHeader("Authorization")) << r.path.toStdString();
    UrlLauncher::setInstance(nullptr);
    HubSetupWorld::TearDown();
  }
  // Null unless the page opened last is the search screen, so a test calls open() first.
  HfModelSearchScreen* page() const { return qobject_cast<HfModelSearchScreen*>(root()); }
  // The keys come back without the "hf-result:" prefix, so they compare directly with model ids.
  QStringList shownIds() const {
    QStringList ids;
    for (const QString& key : shownKeys(root(), "hf-result:")) ids << key;
    return ids;
  }
  int searches() const { return int(hub.requestsTo("/api/models").size()); }

  FakeBackend hub;
  RecordingUrlLauncher* urls = nullptr;
};

// Calls the service without a screen, so no typing pause is involved and each count of requests
// follows directly from the calls made here.
TEST_F(HfSearchTest, TheServiceReadsAnswersLenientlyAndRefusesBadIdsBeforeAnyRequest) {
  hub.on("GET", "/api/models",
         FakeReply::json(QJsonArray{hubModel("google/gemma-3n-E2B-it", 2'500'000, 999, "image-text-to-text"),
                                    hubModel("bart/gemma-gguf", 1234, 5), QJsonObject{{"likes", 3}}}));
  const HfModelSearch search(hub.baseUrl().toString());
  // The spaces around the text are trimmed before sending: the query checked below holds
  // "search=gemma".
  const QList<localai::HfSearchResult> found = taskResult(search.search("  gemma "));
  ASSERT_EQ(found.size(), 2);  // the entry without an id is dropped
  EXPECT_EQ(found[0].repo(), "gemma-3n-E2B-it");
  EXPECT_EQ(found[0].publisher(), "google");
  // An id without a slash has no publisher part: the whole id becomes the repo and the publisher
  // falls back to "unknown".
  EXPECT_EQ(localai::HfSearchResult{"solo"}.publisher(), "unknown");
  EXPECT_EQ(localai::HfSearchResult{"solo"}.repo(), "solo");
  const RecordedRequest sent = hub.requestsTo("/api/models").last();
  EXPECT_EQ(sent.query.toString(), "search=gemma&limit=25&sort=downloads&direction=-1&full=false");

  // Blank text gives an empty list without a request, so the count stays at the one search made
  // above.
  EXPECT_TRUE(taskResult(search.search("   ")).isEmpty());
  EXPECT_EQ(searches(), 1);

  // Valid JSON of the wrong shape is a failure, not an empty result: the list must be the
  // top-level value.
  hub.on("GET", "/api/models", FakeReply::json(QJsonObject{{"models", QJsonArray{}}}));
  EXPECT_THROW(taskResult(search.search("x")), localai::HfModelSearchError);
  hub.on("GET", "/api/models", FakeReply::raw(503));
  // A try block instead of EXPECT_THROW, because the message with the status code is checked too.
  try {
    taskResult(search.search("x"));
    ADD_FAILURE() << "no failure";
  } catch (const localai::HfModelSearchError& e) {
    EXPECT_STREQ(e.what(), "Hugging Face search failed (HTTP 503)");
  }

  // Earlier searches are already in the log, so the ids are judged by the count not growing.
  const int before = int(hub.requests().size());
  // An id must be exactly two plain parts. "a" has one and "a/b/c" three; "?", a space or ".."
  // would change the address that is built from it.
  for (const char* id : {"a/b?x", "a/../b", "a/b c", "a", "a/b/c", "../b"}) {
    SCOPED_TRACE(id);
    EXPECT_THROW(runTask(search.resolveRunnable(id)), localai::HfModelSearchError);
  }
  EXPECT_EQ(int(hub.requests().size()), before);
}

// The order is edge, then modelRunner, then pureModel, wherever the files stand in the tree. In
// the first case a.gguf is listed first, yet c.litertlm is picked, also ahead of b.task.
TEST_F(HfSearchTest, TheRunnableFileFollowsTheRuntimeOrder) {
  struct Case {
    const char* name;
    QJsonArray tree;
    // Empty means that nothing may be picked; path is then not compared.
    std::optional<HfRuntime> runtime;
    const char* path;
  };
  const std::vector<Case> cases{
      {"in-app before a runner", {hubFile("a.gguf", 10), hubFile("b.task", 10), hubFile("c.litertlm", 10)},
       HfRuntime::edge, "c.litertlm"},
      {"runner before pure model", {hubFile("a.onnx", 10), hubFile("b.gguf", 10)}, HfRuntime::modelRunner, "b.gguf"},
      {"pure model", {hubFile("model.onnx", 10)}, HfRuntime::pureModel, "model.onnx"},
      {"sizes of 0 and vendor or web builds", {hubFile("a.task", 0), hubFile("b.mediatek.task", 9),
                                               hubFile("c-web.task", 9), hubFile("d.web.litertlm", 9)},
       std::nullopt, ""},
      {"nothing runnable", {hubFile("README.md", 10), QJsonValue("x")}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto picked = HfModelSearch::pickRunnable(c.tree);
    // Stops the test on a mismatch, so both optionals are known to hold a value once the next line
    // is passed.
    ASSERT_EQ(picked.has_value(), c.runtime.has_value());
    if (!picked) continue;
    EXPECT_EQ(picked->runtime, *c.runtime);
    EXPECT_EQ(picked->path, c.path);
  }
  // One decimal is kept and the unit is chosen before rounding: 999,999 is below a million, so it
  // is divided by 1000 and 999.999 rounds to "1000.0k".
  EXPECT_EQ(HfModelSearchScreen::compact(2'500'000), "2.5M");
  EXPECT_EQ(HfModelSearchScreen::compact(1234), "1.2k");
  EXPECT_EQ(HfModelSearchScreen::compact(999'999), "1000.0k");
  EXPECT_EQ(HfModelSearchScreen::compact(999), "999");
}

TEST_F(HfSearchTest, TypingWithinThePauseSendsOneSearchForTheLastText) {
  open([] { return new HfModelSearchScreen; });
  auto* edit = visible<HalvixTextField>(root(), "hf-search-query")->findChild<QLineEdit*>();
  ASSERT_TRUE(edit);
  QTest::keyClicks(edit, "gem");
  // Shorter than the pause, so "gem" is still waiting when "ma" arrives and restarts it. A longer
  // step would send a search for "gem" and make the count 2.
  clock.advance(Millis(300));
  QTest::keyClicks(edit, "ma");
  ASSERT_TRUE(drive([&] { return shownIds().size() == 2; }));
  EXPECT_EQ(searches(), 1);
  EXPECT_EQ(hub.requestsTo("/api/models").first().query.queryItemValue("search"), "gemma");
  EXPECT_EQ(shownIds(), (QStringList{"google/gemma-3n-E2B-it", "bart/gemma-gguf"}));
  QWidget* first = visible(root(), "hf-result:google/gemma-3n-E2B-it");
  EXPECT_EQ(qobject_cast<HfResultCard*>(first)->statsText(), "google · image-text-to-text · ↓2.5M · ♥999");
  EXPECT_EQ(qobject_cast<HfResultCard*>(visible(root(), "hf-result:bart/gemma-gguf"))->statsText(), "bart · ↓1.2k · ♥5");

  // Only spaces: the prompt again, nothing sent.
  edit->clear();
  QTest::keyClicks(edit, "   ");
  ASSERT_TRUE(drive([&] { return visible(root(), "hf-search-prompt") != nullptr; }));
  EXPECT_EQ(searches(), 1);
}

TEST_F(HfSearchTest, TheLatestSearchSetsTheListWhateverAnswersLast) {
  open([] { return new HfModelSearchScreen; });
  page()->onChanged("gem");
  // Ends the pause for "gem" so that its search really goes out.
  clock.advance(HfModelSearchScreen::debounce);
  // The request must have reached the Hub before the next text; otherwise "gemma" would just
  // replace the waiting text and there would be no older answer to ignore.
  ASSERT_TRUE(drive([&] { return searches() == 1; }));
  page()->onChanged("gemma");
  // "gemma" is answered first, the older "gem" after it.
  ASSERT_TRUE(drive([&] { return shownIds().size() == 2; }));
  ASSERT_TRUE(drive([&] { return hub.requests().size() == 2; }));
  // Well past the 1000 ms delay of the "gem" answer, so a late overwrite of the list would show by
  // now.
  clock.advance(Millis(2000));
  settle();
  EXPECT_EQ(shownIds(), (QStringList{"google/gemma-3n-E2B-it", "bart/gemma-gguf"}));
  EXPECT_FALSE(page()->busy());

  hub.on("GET", "/api/models", FakeReply::raw(503));
  page()->onChanged("qwen");
  ASSERT_TRUE(drive([&] { return page()->error().has_value(); }));
  // A label added to a shown page is shown on the next pass of the event loop.
  ASSERT_TRUE(drive([&] { return visible(root(), "hf-search-error") != nullptr; }));
  EXPECT_EQ(visible<QLabel>(root(), "hf-search-error")->text(), "Search failed. Check your connection and try again.");
}

TEST_F(HfSearchTest, AnInAppFileIsAddedForThisPlatformAndARunnerModelOpensItsPage) {
  open([] { return new HfModelSearchScreen; });
  page()->onChanged("gemma");
  ASSERT_TRUE(drive([&] { return shownIds().size() == 2; }));

  // Each card has its own "hf-result-add" button, so the lookup starts from the card and not from
  // the page.
  click(visible(visible(root(), "hf-result:google/gemma-3n-E2B-it"), "hf-result-add"));
  ASSERT_TRUE(drive([&] { return page()->isAdded("google/gemma-3n-E2B-it"); }));
  ASSERT_TRUE(drive([&] { return visible(root(), "hf-result-added") != nullptr; }));
  const QList<OrderedJson> models = taskResult(localai::LocalAiPrefs().getUserModels());
  ASSERT_EQ(models.size(), 1);
  const OrderedJson& m = models.first();
  // The id is a prefix plus the model id in lower case with the slash turned into a dash.
  EXPECT_EQ(m["id"], "hfsearch-google-gemma-3n-e2b-it");
  EXPECT_EQ(m["platforms"], OrderedJson::array({"linux"}));
  // Follows the ending of the picked file, m.task.
  EXPECT_EQ(m["format"], "task");
  EXPECT_EQ(m["gated"], true);
  const QUrl url(QString::fromStdString(m["url"].get<std::string>()));
  EXPECT_EQ(url.host(), hub.baseUrl().host());
  EXPECT_EQ(url.path(), "/google/gemma-3n-E2B-it/resolve/main/m.task");
  EXPECT_EQ(snacks.lastText(),
            "Added \"google/gemma-3n-E2B-it\" under Edge AI — open Language models to download & test it.");
  EXPECT_TRUE(urls->opened.isEmpty());

  click(visible(visible(root(), "hf-result:bart/gemma-gguf"), "hf-result-add"));
  ASSERT_TRUE(drive([&] { return !urls->opened.isEmpty(); }));
  EXPECT_EQ(urls->opened, QList<QUrl>{QUrl(hub.baseUrl().toString() + "/bart/gemma-gguf")});
  EXPECT_EQ(snacks.lastText(), "bart/gemma-gguf runs via Model Runner (Ollama / LM Studio). Opening its page — "
                               "download it there / point that runtime at it.");
  // Still the one entry from before: opening a runner model's page stores nothing.
  EXPECT_EQ(taskResult(localai::LocalAiPrefs().getUserModels()).size(), 1);
}

}  // namespace
