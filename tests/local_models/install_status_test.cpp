// Install states as model rows see them: one fetch for one file however many
// pages ask, refreshes that never override a download, failures that never
// turn into success, deletes mid-download, and the access hints of gated
// models with the links they may open.

#include "local_models/hub_fixture.h"

#include "features/local_ai/services/install_status.h"
#include "features/local_ai/services/local_ai_scope.h"
#include "support/recording_url_launcher.h"

namespace localai {
namespace {

using State = InstallStatus::State;

// The id matters as much as the address: the tests use the `onnxtts-` prefix to get a voice
// install and a plain id to get a model file.
ModelEntry statusEntry(QString id, QString url, CatalogModelType type = CatalogModelType::gemmaIt) {
  ModelEntry e;
  e.id = std::move(id);
  e.url = std::move(url);
  e.modelType = type;
  return e;
}

class InstallStatusTest : public HubWorld {};

// Each scope has its own notifier, and what they share is the running install, found under a key
// made of "id:" and the entry's id.
TEST_F(InstallStatusTest, TwoScopesAskingTwiceShareOneInstall) {
  LocalAiScope first;
  LocalAiScope second;
  const ModelEntry entry = statusEntry("onnxtts-a", "https://h/v.onnx");
  InstallStatusNotifier* a = first.installStatus(entry.id);
  InstallStatusNotifier* b = second.installStatus(entry.id);
  EXPECT_EQ(first.installStatus(entry.id), a) << "one notifier per id in a scope";
  (void)a->install(entry);  // completes at once: the install only starts
  // Holding the shared pointer keeps the stream alive, so the later comparison cannot match a new
  // stream that happens to reuse the same address.
  const std::shared_ptr<InstallStream> running = RunningInstalls::find("id:onnxtts-a");
  ASSERT_TRUE(running);
  (void)a->install(entry);  // completes at once: the install only starts
  (void)b->install(entry);  // completes at once: the install only starts
  EXPECT_EQ(RunningInstalls::find("id:onnxtts-a"), running) << "the second page follows the first install";
  EXPECT_EQ(b->status().state, State::downloading);
  // Only `a` is waited for. That `b` then has an equal status shows that both heard the end of the
  // same stream.
  ASSERT_TRUE(driveUntil(clock, [&] { return a->status().state == State::installFailed; }));
  EXPECT_EQ(b->status(), a->status());
  EXPECT_EQ(a->status().message, "Voice download failed — check your connection.");
  EXPECT_FALSE(RunningInstalls::find("id:onnxtts-a")) << "a closed install is no longer running";
}

TEST_F(InstallStatusTest, AFailedInstallNeverReachesInstalledAndARefreshNeverOverridesADownload) {
  InstallStatusNotifier notifier{ModelManager()};
  const ModelEntry file = statusEntry("gemma", base() + "/o/n/resolve/main/m.task");
  QList<State> seen;
  QObject::connect(&notifier, &InstallStatusNotifier::changed, &notifier, [&] { seen.append(notifier.status().state); });
  (void)notifier.install(file);
  ASSERT_TRUE(driveUntil(clock, [&] { return notifier.status().state == State::installFailed; }));
  EXPECT_FALSE(seen.contains(State::installed));
  EXPECT_EQ(notifier.status().message, OnDeviceAiUnavailableException::userText());

  // The failed install left no file, so the refresh turns `installFailed` into `notInstalled`.
  ASSERT_TRUE(runTask(notifier.refresh(file)));
  EXPECT_EQ(notifier.status().state, State::notInstalled) << "a refresh reads the disk";

  // A refresh that began before a download started leaves the download alone.
  const ModelEntry voice = statusEntry("onnxtts-b", "https://h/v.onnx");
  // The refresh is kept as a task and finished only after the install has started, which puts the
  // download between its beginning and its end.
  auto refreshing = notifier.refresh(voice);
  (void)notifier.install(voice);
  EXPECT_EQ(notifier.status().state, State::downloading);
  ASSERT_TRUE(runTask(std::move(refreshing)));
  // The download may itself have failed while the refresh was being driven, so the check rules out
  // `installed` and does not insist on `downloading`.
  EXPECT_NE(notifier.status().state, State::installed);
}

TEST_F(InstallStatusTest, ADeleteDuringADownloadStopsFollowingIt) {
  InstallStatusNotifier notifier{ModelManager()};
  const ModelEntry voice = statusEntry("onnxtts-c", "https://h/v.onnx");
  (void)notifier.install(voice);
  ASSERT_EQ(notifier.status().state, State::downloading);
  ASSERT_TRUE(runTask(notifier.remove(voice)));
  EXPECT_EQ(notifier.status().state, State::notInstalled);
  // These turns and the clock step give the abandoned download time to report its end. Without
  // them the last check would pass merely because nothing had arrived yet.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  clock.advance(Millis(100));
  EXPECT_EQ(notifier.status().state, State::notInstalled) << "the old stream's end is not heard";
}

TEST_F(InstallStatusTest, AccessHintsAndTheLinksTheyMayOpen) {
  ModelEntry licensed = statusEntry("g", base() + "/g/m/resolve/main/m.task");
  licensed.licenseUrl = base() + "/g/m";
  const ModelEntry unlicensed = statusEntry("g", base() + "/g/m/resolve/main/m.task");
  // The same 403 gives a licence hint only when the entry has a licence address. Wording about the
  // token wins over that: the fine-grained message yields `tokenPermission` even for the licensed
  // entry.
  const struct {
    const char* message;
    const ModelEntry* entry;
    std::optional<AccessHintKind> kind;
  } cases[] = {
      {"HTTP 403 Forbidden", &licensed, AccessHintKind::license},
      {"HTTP 403 Forbidden", &unlicensed, std::nullopt},
      {"403: your fine-grained token lacks that", &licensed, AccessHintKind::tokenPermission},
      {"Please enable access to public gated repositories", &unlicensed, AccessHintKind::tokenPermission},
      {"You must Request Access first", &licensed, AccessHintKind::license},
      {"connection reset", &licensed, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const std::optional<AccessHint> hint = classify403(c.message, *c.entry);
    // A missing hint becomes an empty optional, so cases with and without a hint share one
    // comparison and no empty hint is read.
    EXPECT_EQ(hint ? std::optional(hint->kind) : std::nullopt, c.kind);
    if (hint) {
      EXPECT_EQ(hint->url.toString(),
                hint->kind == AccessHintKind::tokenPermission ? base() + "/settings/tokens" : *licensed.licenseUrl);
    }
  }

  auto launcher = std::make_unique<RecordingUrlLauncher>();
  // The plain pointer is taken before ownership moves to `UrlLauncher`, and it is last read before
  // the launcher is replaced at the end.
  RecordingUrlLauncher* recorded = launcher.get();
  UrlLauncher::setInstance(std::move(launcher));
  for (const char* refused : {"file:///etc/passwd", "smb://host/share", "halvix-x://open", "javascript:alert(1)"})
    EXPECT_FALSE(openModelLink(QUrl(refused))) << refused;
  // This is the Hub page that is accepted one line later, with just the scheme changed. Plain http
  // is still accepted for the licence page on another host.
  EXPECT_FALSE(openModelLink(QUrl(QString(base()).replace("https:", "http:") + "/g/m"))) << "Hub pages over https only";
  EXPECT_TRUE(openModelLink(QUrl(base() + "/g/m")));
  EXPECT_TRUE(openModelLink(QUrl("http://licence.example/terms")));
  // Two addresses were accepted, so a count of 2 also shows that the refused ones did not reach
  // the launcher.
  EXPECT_EQ(recorded->opened.size(), 2);
  // The launcher is shared by the whole process, so the recording one must not stay for later
  // tests.
  UrlLauncher::setInstance(nullptr);
}

}  // namespace
}  // namespace localai
