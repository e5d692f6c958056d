// Downloads checked against the SHA-256 the Hub or the catalogue states:
// model files through an engine that fetches the way a real one would, and
// neural voices through their own installer. A file that is not what its
// digest names is deleted and the install fails with words that say so;
// it never reads as installed. A token reaches the Hub and no one else.

#include "l10n/keys/download.h"
#include "local_models/hub_fixture.h"

#include "core/design_system/halvix_texts.h"
#include "core/local_ai/verified_download.h"
#include "core/voice_assist/tts/engines/sherpa_tts.h"
#include "features/local_ai/data/hf_model_search.h"
#include "features/local_ai/data/hf_token_storage.h"
#include "features/local_ai/services/install_status.h"
#include "features/local_ai/services/local_ai_bootstrap.h"
#include "features/local_ai/services/model_manager.h"
#include "support/fetching_engine.h"
#include "tts/tts_archives.h"

#include <QDir>
#include <QFile>

namespace localai {
namespace {

// Hidden files are listed too, so a leftover whose name starts with a dot would show, and sorting
// by name lets callers compare the result with a fixed list.
QStringList modelsFolderFiles() {
  return QDir(LocalAiPaths::modelsDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Adds to the loopback Hub an engine that does the fetching and records each request in `asked`.
// The pointer is only for looking at those records.
class CheckedDownloadsTest : public HubWorld {
protected:
  void SetUp() override {
    HubWorld::SetUp();
    engine = &FetchingEngine::install();
  }
  // A stream that fails to close is recorded as a test failure but still returned, so the checks
  // after the call run and show how far it got.
  std::shared_ptr<InstallStream> installAndWait(const ModelEntry& entry) {
    std::shared_ptr<InstallStream> stream = manager.install(entry);
    EXPECT_TRUE(driveUntil(clock, [&] { return stream->isClosed(); }, 400));
    return stream;
  }
  // The entry a search result becomes once its tree is read.
  ModelEntry searched(const QString& repo) {
    // The entry goes through JSON and back instead of being built by hand. A digest dropped while
    // reading the tree, writing the JSON or parsing it would therefore show up in the tests.
    HfModelSearch search(base());
    const std::optional<HfRunnable> runnable = taskResult(search.resolveRunnable(repo)).value();
    EXPECT_TRUE(runnable);
    HfSearchResult result;
    result.id = repo;
    const OrderedJson json = search.toUserModelJson(AppLocalizations::of(nullptr), result, *runnable, {"linux"});
    return ModelEntry::fromJson(json, CatalogSource::remote);
  }

  ModelManager manager;
  FetchingEngine* engine = nullptr;
};

TEST_F(CheckedDownloadsTest, AModelFileIsKeptOnlyWhenItIsTheFileItsDigestNames) {
  const struct {
    const char* repo;
    const char* file;
    bool digestStated;
    bool kept;
  } cases[] = {
      {"litert-community/checked-good", "good.task", true, true},
      {"litert-community/checked-bad", "bad.task", true, false},
      {"litert-community/checked-plain", "plain.task", false, true},
  };
  // The rounds share one models folder, which is why the list after the loop names the two kept
  // files together.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.repo);
    const ModelEntry entry = searched(c.repo);
    EXPECT_EQ(entry.sha256.has_value(), c.digestStated) << "the Hub's digest travels with the entry";
    const auto stream = installAndWait(entry);
    ASSERT_FALSE(engine->asked.isEmpty());
    // Both sides are optionals. For `plain.task` both are empty, so this also shows that no digest
    // was made up for a file whose tree states none.
    EXPECT_EQ(engine->asked.last().sha256, entry.sha256);
    // The default of -1 turns an empty list into a failed comparison instead of a read past the
    // end.
    EXPECT_EQ(stream->values().value(0, -1), 0);
    if (c.kept) {
      EXPECT_FALSE(stream->error()) << stream->error().value_or("").toStdString();
      EXPECT_EQ(stream->values().last(), 100);
      EXPECT_TRUE(modelsFolderFiles().contains(QString::fromLatin1(c.file)));
    } else {
      EXPECT_EQ(stream->error(), HalvixTexts::current().text(tx::downloadDigestMismatch));
      // Progress may have been reported before the digest was checked, so the rule is that 100 is
      // absent, not that nothing followed the 0.
      EXPECT_FALSE(stream->values().contains(100));
      EXPECT_FALSE(engine->files.contains(QString::fromLatin1(c.file)));
    }
  }
  EXPECT_EQ(modelsFolderFiles(), (QStringList{"good.task", "plain.task"})) << "no refused file and no .part left";
  QFile good(QDir(LocalAiPaths::modelsDir()).filePath("good.task"));
  ASSERT_TRUE(good.open(QIODevice::ReadOnly));
  EXPECT_EQ(good.readAll(), goodBytes);
}

TEST_F(CheckedDownloadsTest, ARefusedFileFailsTheRowAndRetryingFetchesAgain) {
  const ModelEntry bad = searched("litert-community/checked-bad");
  InstallStatusNotifier notifier{ModelManager()};
  QList<InstallStatus::State> seen;
  QObject::connect(&notifier, &InstallStatusNotifier::changed, &notifier, [&] { seen.append(notifier.status().state); });
  // The request count tells a real retry from a repeated answer: it must be 1 after the first
  // attempt and 2 after the second. A retry that merely reported the old failure would leave it at
  // 1.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    (void)notifier.install(bad);
    ASSERT_TRUE(driveUntil(clock, [&] { return notifier.status().state == InstallStatus::State::installFailed; }, 400));
    EXPECT_EQ(notifier.status().message, HalvixTexts::current().text(tx::downloadDigestMismatch));
    EXPECT_EQ(hub.requestsTo("/litert-community/checked-bad/resolve/main/bad.task").size(), attempt);
  }
  // `seen` gathers the states of both attempts, so a brief `installed` before either failure would
  // be caught as well.
  EXPECT_FALSE(seen.contains(InstallStatus::State::installed));
  // The failure lasts until a refresh, which replaces it with what the disk shows.
  ASSERT_TRUE(runTask(notifier.refresh(bad)));
  EXPECT_EQ(notifier.status().state, InstallStatus::State::notInstalled) << "nothing of the refused file is on disk";
}

TEST_F(CheckedDownloadsTest, TheTokenGoesToTheHubAndIsLeftBehindWhenItRedirectsElsewhere) {
  store->seed(HfTokenStorage::storageKey, "hf_user");
  const QByteArray bytes(4096, 'm');
  backend.on("GET", "/cdn/m.task", FakeReply::raw(200, bytes, "application/octet-stream"));
  // The Hub answers 302 and points at the backend, which is a separate server, so following the
  // redirect leaves the Hub's origin.
  FakeReply moved = FakeReply::raw(302);
  moved.headers.append({"Location", backend.url("/cdn/m.task").toString().toUtf8()});
  hub.on("GET", "/google/m/resolve/main/m.task", moved);
  ModelEntry gated;
  gated.id = "g";
  gated.url = base() + "/google/m/resolve/main/m.task";
  gated.gated = true;
  // The digest is that of the bytes served after the redirect, so the install can succeed only if
  // the redirect was followed to its end.
  gated.sha256 = sha256Hex(bytes);

  const auto stream = installAndWait(gated);
  EXPECT_FALSE(stream->error()) << stream->error().value_or("").toStdString();
  const QList<RecordedRequest> atHub = hub.requestsTo("/google/m/resolve/main/m.task");
  const QList<RecordedRequest> atCdn = backend.requestsTo("/cdn/m.task");
  ASSERT_EQ(atHub.size(), 1);
  ASSERT_EQ(atCdn.size(), 1);
  EXPECT_EQ(atHub.first().header("authorization"), "Bearer hf_user");
  EXPECT_FALSE(atCdn.first().hasHeader("authorization")) << "another origin never sees the token";
  EXPECT_TRUE(engine->files.contains("m.task"));
}

TEST_F(CheckedDownloadsTest, ANeuralVoiceThatFailsItsDigestSaysSoInsteadOfBlamingTheConnection) {
  const QByteArray archive = writeArchive(ArchiveFormat::tarBz2, {{"vits-en/en.onnx", noise(kMiB + 1)},
                                                                  {"vits-en/tokens.txt", "a 1\n"}});
  hub.on("GET", "/voices/v/resolve/main/en.tar.bz2", FakeReply::raw(200, archive, "application/octet-stream"));
  // Both rounds download the same archive and differ only in the digest stated. The refused round
  // comes first, so it must leave nothing behind that stops the second from installing the same
  // id.
  const struct {
    const char* name;
    QString sha256;
    std::optional<QString> error;
  } cases[] = {
      {"another digest", sha256Hex("another archive"), HalvixTexts::current().text(tx::downloadDigestMismatch)},
      {"its digest", sha256Hex(archive), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelEntry voice;
    voice.id = "sherpa-en-checked";
    voice.url = base() + "/voices/v/resolve/main/en.tar.bz2";
    voice.sha256 = c.sha256;
    const auto stream = installAndWait(voice);
    EXPECT_EQ(stream->error(), c.error);
    // With an error expected, `!c.error` is false and the voice must not count as installed. With
    // none expected it is true.
    EXPECT_EQ(taskResult(manager.isInstalled(voice)), !c.error);
    // The filter lists files and not folders, so the unpacked voice of the second round does not
    // count, while an archive left in the root would.
    EXPECT_EQ(QDir(SherpaTts::rootDir()).entryList(QDir::Files | QDir::Hidden), QStringList()) << "no archive left";
  }
}

}  // namespace
}  // namespace localai
