// The model manager: which installer an entry goes to, the progress stream's
// promises (whisper-cli's two files on one scale among them), the gated
// download's token chain, file names that stay names, what each kind's
// delete removes and which failures it keeps to itself, and the adoption
// and relocation of files left by earlier installs.

#include "local_models/hub_fixture.h"

#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/voice_assist/stt/whisper_cli_setup.h"
#include "core/voice_assist/tts/engines/sherpa_tts.h"
#include "core/voice_assist/tts/piper/piper_tts.h"
#include "features/local_ai/data/hf_token_storage.h"
#include "features/local_ai/services/local_ai_bootstrap.h"
#include "features/local_ai/services/model_manager.h"

#include "tts/tts_archives.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <functional>
#include <stdexcept>

#include <sys/resource.h>

namespace localai {
namespace {

// Builds an entry with neither a digest nor a gate; tests that need those set them on the result.
ModelEntry managerEntry(QString id, QString url, CatalogModelType type = CatalogModelType::gemmaIt) {
  ModelEntry e;
  e.id = std::move(id);
  e.url = std::move(url);
  e.modelType = type;
  return e;
}

// Waits for `done` while real bytes cross the loopback: the loop turns as soon
// as an event is due instead of sleeping between turns, and the fake clock
// moves only by the real time that passed, so no idle limit on it runs out
// before the transfer it watches could have stalled. The limit counts only
// when the wait fails.
bool waitDuringTransfer(FakeClock& clock, const std::function<bool()>& done, int limitMs = 60000) {
  QElapsedTimer real;
  real.start();
  // The tick wakes the loop at least about every 5 ms. Without it, a silent connection could leave
  // `WaitForMoreEvents` blocked, and neither the limit nor the clock would be looked at again.
  QTimer tick;
  tick.start(5);
  qint64 moved = 0;
  while (!done()) {
    const qint64 now = real.elapsed();
    if (now > limitMs) return false;
    // The clock gets the difference since the last turn, not the total: turns at 12 ms and 20 ms
    // advance it by 12 and then 8, so it stays level with real time.
    clock.advance(Millis(now - moved));
    moved = now;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Creates missing parent folders and replaces any earlier content, so a test can call it again for
// the same path with another size. The file is closed on return. A failed `ASSERT_TRUE` leaves
// just this helper, not the calling test.
void writeBytes(const QString& path, qint64 size) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(size, 'x'));
}

// The id decides before the type: `whisper-cli` has the platform type but still gets its own kind.
// `piper-sherpa-x` counts as a Piper voice because its beginning decides, not the `sherpa-`
// further in.
TEST(ModelManagerPiecesTest, KindsAndFileNames) {
  const struct {
    QString id;
    CatalogModelType type;
    EntryKind kind;
  } kinds[] = {
      {"whisper-cli", CatalogModelType::platform, EntryKind::whisperCli},
      {"piper-sherpa-x", CatalogModelType::gemmaIt, EntryKind::piperVoice},
      {"onnxtts-a", CatalogModelType::gemmaIt, EntryKind::onnxVoice},
      {"sherpa-a", CatalogModelType::gemmaIt, EntryKind::neuralVoice},
      {"system-tts", CatalogModelType::platform, EntryKind::platform},
      {"gemma", CatalogModelType::gemmaIt, EntryKind::modelFile},
  };
  for (const auto& c : kinds)
    EXPECT_EQ(ModelManager::kindOf(managerEntry(c.id, "https://h/x.task", c.type)), c.kind) << c.id.toStdString();

  // The last part of the address is used only if it is a plain name; otherwise the id stands in.
  // `%252F` is encoded twice and becomes `%2F` after one decoding, and it is refused as well. The
  // id is cleaned too, so `../../evil` becomes `evil`.
  const struct {
    QString id;
    QString url;
    QString name;
  } names[] = {
      {"m", "https://h/a/b/model.task", "model.task"},
      {"my-id", "https://h", "my-id"},
      {"my-id", "https://h/a/..%2F..%2F.bashrc", "my-id"},
      {"my-id", "https://h/a/..%252F.bashrc", "my-id"},
      {"my-id", "https://h/a/..", "my-id"},
      {"my-id", "https://h/a/-rf", "my-id"},
      {"my-id", "https://h/a/x%5Cy.task", "my-id"},
      {"my-id", "https://h/a/x%0Ay.task", "my-id"},
      {"../../evil", "https://h/a/%2E%2E", "evil"},
  };
  for (const auto& c : names) EXPECT_EQ(ModelManager::filenameFor(managerEntry(c.id, c.url)), c.name) << c.url.toStdString();
}

class ModelManagerTest : public HubWorld {
protected:
  // Suits installs that end without a large transfer. The whisper-cli test, which moves real data,
  // waits with `waitDuringTransfer` instead.
  std::shared_ptr<InstallStream> installAndWait(const ModelEntry& entry) {
    std::shared_ptr<InstallStream> stream = manager.install(entry);
    EXPECT_TRUE(driveUntil(clock, [&] { return stream->isClosed(); }));
    return stream;
  }
  ModelManager manager;
};

TEST_F(ModelManagerTest, StreamsStartAtZeroEndWithOneErrorAndAlwaysClose) {
  // A built-in engine has nothing to fetch, so its stream goes from 0 straight to 100.
  const auto platform = installAndWait(managerEntry("sys", "https://h/x", CatalogModelType::platform));
  EXPECT_EQ(platform->values(), QList<int>({0, 100}));
  EXPECT_FALSE(platform->error());

  const auto file = installAndWait(managerEntry("gemma", base() + "/o/n/resolve/main/m.task"));
  // No engine is set up here, so the install reports its start and then fails. The list holds just
  // the 0, with no 100 to suggest success.
  EXPECT_EQ(file->values(), QList<int>({0}));
  EXPECT_EQ(file->error(), OnDeviceAiUnavailableException::userText()) << "said to the user in words, not as a class";

  const auto onnx = installAndWait(managerEntry("onnxtts-a", "https://h/v.onnx"));
  EXPECT_EQ(onnx->values(), QList<int>({0}));
  EXPECT_EQ(onnx->error(), "Voice download failed — check your connection.");
  onnx->add(5);
  EXPECT_EQ(onnx->values().size(), 1) << "nothing after the close";
}

TEST_F(ModelManagerTest, AGatedModelTakesTheUsersTokenThenTheDefaultAndOnlyForTheHub) {
  ModelEntry gated = managerEntry("g", base() + "/google/m/resolve/main/m.task");
  gated.gated = true;
  // The backend refuses to give a default token and the stored one is blank, so both steps of the
  // chain come up empty. A token made of spaces has to count as none.
  backend.on("GET", "/api/AiProvider/default-hf-token", FakeReply::raw(500));
  store->seed(HfTokenStorage::storageKey, "   ");
  const auto none = installAndWait(gated);
  EXPECT_TRUE(none->values().isEmpty()) << "nothing before the gated error";
  EXPECT_EQ(none->error(), ModelManager::gatedTokenMessage());
  // The host in the message follows the Hub address setting, which the fixture points at the
  // loopback server.
  EXPECT_TRUE(none->error()->endsWith("accept the model licence on 127.0.0.1."));

  store->seed(HfTokenStorage::storageKey, "hf_user");
  const auto withToken = installAndWait(gated);
  // The engine is still absent, so this install fails too. The 0 is the sign that it got past the
  // token check, since the refused install above reported no value.
  EXPECT_EQ(withToken->values(), QList<int>({0})) << "the token lets the install reach the engine";

  // The copy keeps the gate and the path, and the user's token is still stored. The refusals below
  // therefore come from the address alone: first another host, then the Hub's own host without
  // TLS.
  ModelEntry foreign = gated;
  foreign.url = "https://elsewhere.example/google/m/resolve/main/m.task";
  EXPECT_EQ(installAndWait(foreign)->error(), ModelManager::gatedTokenMessage()) << "no token for another host";
  foreign.url = QString(gated.url).replace("https:", "http:");
  EXPECT_EQ(installAndWait(foreign)->error(), ModelManager::gatedTokenMessage()) << "no token over plain http";
}

TEST_F(ModelManagerTest, OnlyFilesAboveOneMebibyteAreAdoptedAndCraftedNamesFindNothing) {
  const QString folder = AppPaths::documentsDir();
  // The two sizes lie on either side of the limit: 1048576 bytes is not enough and 1048577 is.
  writeBytes(QDir(folder).filePath("exact.task"), 1048576);
  writeBytes(QDir(folder).filePath("tavoli_gemma/bigger.task"), 1048577);
  EXPECT_FALSE(ModelManager::findExistingModelFile("exact.task"));
  // The file is found by its bare name although it lies in a subfolder, so the search itself knows
  // that folder.
  EXPECT_EQ(ModelManager::findExistingModelFile("bigger.task"), QDir(folder).filePath("tavoli_gemma/bigger.task"));
  // The joined path does exist under the documents folder. It is refused because the name contains
  // a folder part.
  EXPECT_FALSE(ModelManager::findExistingModelFile("tavoli_gemma/bigger.task"));
  EXPECT_FALSE(ModelManager::findExistingModelFile("../documents/tavoli_gemma/bigger.task"));
}

TEST_F(ModelManagerTest, AStrandedFileMovesIntoTheModelsFolderUnlessOneIsThere) {
  const std::optional<QString> documents = LocalAiPaths::userDocumentsDir();
  if (!documents) GTEST_SKIP() << "no Documents folder on this system";
  // The process id keeps test runs at the same time from meeting in a Documents folder they may
  // share.
  const QString name = "stranded-test-" + QString::number(QCoreApplication::applicationPid()) + ".task";
  const QString source = QDir(*documents).filePath(name);
  const QString target = QDir(LocalAiPaths::modelsDir()).filePath(name);
  writeBytes(source, 2048);
  ModelManager::relocateIfStranded(managerEntry("s", "https://h/" + name));
  EXPECT_TRUE(QFile::exists(target));
  EXPECT_FALSE(QFile::exists(source));
  EXPECT_FALSE(QFile::exists(target + ".part"));

  // The second source has 10 bytes and the file at the target 2048, so the size check below shows
  // which of the two survived.
  writeBytes(source, 10);
  ModelManager::relocateIfStranded(managerEntry("s", "https://h/" + name));
  EXPECT_TRUE(QFile::exists(source)) << "a file at the target stops the move";
  EXPECT_EQ(QFileInfo(target).size(), 2048);
  // The second round leaves both files where they are, so the test removes them itself.
  QFile::remove(source);
  QFile::remove(target);
}

// What `open` failed with, or "opened".
QCoro::Task<QString> openFailure(ModelManager manager, ModelEntry entry) {
  // The manager and the entry are taken by value, so the coroutine owns its copies while it is
  // suspended. The specific exception is caught first because its text comes from `logText()` and
  // not from `what()`.
  try {
    co_await manager.open(entry);
  } catch (const OnDeviceAiUnavailableException& e) {
    co_return e.logText();
  } catch (const std::exception& e) {
    co_return QString::fromUtf8(e.what());
  }
  co_return QStringLiteral("opened");
}

TEST_F(ModelManagerTest, OpenNeverGivesAModelAndIsInstalledNeverFails) {
  const struct {
    const char* name;
    ModelEntry entry;
    QString failure;
  } cases[] = {
      {"a built-in engine", managerEntry("sys", "https://h/x", CatalogModelType::platform),
       "Platform-built-in engines (sys) are activated by their own use-case page (STT / TTS), not through "
       "ModelManager.open."},
      {"a model file", managerEntry("gemma", base() + "/o/n/resolve/main/m.task"), OnDeviceAiUnavailableException::userText()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // `opening` keeps the task alive while the clock is driven, and its value is read only after
    // `done()` has been confirmed.
    const Started<QString> opening = start(openFailure(manager, c.entry));
    ASSERT_TRUE(driveUntil(clock, [&] { return opening.done(); }));
    EXPECT_EQ(opening.value(), c.failure);
  }
  // A file that is not there gives false and not an exception, and removing it still completes. A
  // built-in engine counts as installed without any file.
  EXPECT_FALSE(runTask(manager.isInstalled(managerEntry("gemma", "https://h/m.task"))).value());
  EXPECT_TRUE(runTask(manager.isInstalled(managerEntry("sys", "https://h/x", CatalogModelType::platform))).value());
  EXPECT_TRUE(runTask(manager.remove(managerEntry("gemma", "https://h/m.task"))));
}

TEST_F(ModelManagerTest, WhisperCliPutsItsProgramOnTheFirstHalfAndItsModelOnTheSecond) {
  const QByteArray program = writeArchive(ArchiveFormat::zip, {{"whisper-bin/whisper-cli", "#!/bin/sh\n"},
                                                               {"whisper-bin/libwhisper.so", noise(1200 * 1024)}});
  hub.on("GET", "/ggml/whisper-bin.zip", FakeReply::raw(200, program, "application/zip"));
  // The model body is generated instead of being held as a literal, and it is one byte larger than
  // `kMinModelBytes`.
  hub.on("GET", "/ggml/ggml-base.en.bin",
         FakeReply::generatedBody(FakeGenerated{WhisperCliSetup::kMinModelBytes + 1, true, std::nullopt}));
  // The new settings are added to the overrides already in force, so setting them does not drop
  // what was there before.
  QJsonObject settings = BuildSettings::instance().overrides();
  settings.insert("whisperCliProgramUrl.linux-x64", base() + "/ggml/whisper-bin.zip");
  settings.insert("whisperCliProgramSha256.linux-x64", sha256Hex(program));
  settings.insert("whisperCliModelUrl", base() + "/ggml/ggml-base.en.bin");
  settings.insert("whisperCliModelSha256", "");
  BuildSettings::instance().setOverrides(settings);
  const ModelEntry whisper = managerEntry("whisper-cli", "https://h/whisper", CatalogModelType::platform);

  // The first round downloads both files and the second only the model. Clearing at the start of
  // each round makes the second fetch the model again instead of finding the one just installed.
  for (const bool programThere : {false, true}) {
    SCOPED_TRACE(programThere ? "the program already there" : "program and model");
    ASSERT_TRUE(runTask(WhisperCliSetup::clear()));
    if (programThere) {
      const QString path = QDir(WhisperCliSetup::baseFolder()).filePath("whisper-cli");
      // Ten bytes are enough here: the file only has to exist and be recorded as the program, and
      // the test does not run it.
      writeBytes(path, 10);
      ASSERT_TRUE(runTask(WhisperCliSetup::setBinaryPath(path)));
    }
    std::shared_ptr<InstallStream> stream = manager.install(whisper);
    ASSERT_TRUE(waitDuringTransfer(clock, [&] { return stream->isClosed(); }));
    const QList<int> seen = stream->values();
    EXPECT_FALSE(stream->error()) << stream->error().value_or("").toStdString();
    // The shortest list that can pass is 0, 50, 100.
    ASSERT_GE(seen.size(), 3);
    EXPECT_EQ(seen.first(), 0);
    EXPECT_EQ(seen.last(), 100);
    // Equal neighbours are allowed but no step back, such as the second file starting again from 0
    // after the first has reached 50.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_TRUE(seen.contains(50)) << "the model starts at 50";
    const bool firstHalf = std::any_of(seen.begin(), seen.end(), [](int p) { return p > 0 && p < 50; });
    const bool secondHalf = std::any_of(seen.begin(), seen.end(), [](int p) { return p > 50 && p < 100; });
    // With the program downloaded, some value must lie strictly between 0 and 50. With the program
    // already there, none may.
    EXPECT_EQ(firstHalf, !programThere) << "only a program download fills the first half";
    EXPECT_TRUE(secondHalf);
    if (programThere) {
      // The first value is skipped because it is 0 in both rounds; after it the stream must go
      // straight to 50 or more.
      EXPECT_TRUE(std::all_of(seen.begin() + 1, seen.end(), [](int p) { return p >= 50; }));
    }
    EXPECT_TRUE(runTask(manager.isInstalled(whisper)).value_or(false));
  }
}

// An engine whose deletion fails, to show which kinds keep that to themselves.
class RefusingDeleteEngine final : public OnDeviceEngine {
public:
  // Says yes for every name, so a delete cannot be skipped on the grounds that the model is not
  // installed.
  bool isModelInstalled(const QString&) override { return true; }
  QCoro::Task<> installFile(ModelFileRequest) override { co_return; }
  QCoro::Task<> registerFile(QString) override { co_return; }
  QCoro::Task<> deleteModel(QString fileName) override {
    // The name is noted before the throw, so the test can still see which file the engine was
    // asked to delete.
    asked << fileName;
    throw std::runtime_error("the engine holds the file open");
    // Not reached, but it makes this function a coroutine. The exception is therefore kept in the
    // task and comes out where the task is awaited, as with an engine that fails while working.
    // Without it, the throw would happen at the call itself.
    co_return;
  }
  QStringList asked;
};

// Files of several kinds are laid out first and then removed entry by entry, each check looking at
// that entry's own path. The second part swaps in an engine that refuses, to show that its
// exception does not reach the caller of `remove`.
TEST_F(ModelManagerTest, EachKindDeletesItsOwnFilesAndAFailingModelDeleteIsKeptQuiet) {
  const QString piperUrl = "https://h/voices/en_US-amy-low.onnx";
  const QString sherpaFolder = QDir(SherpaTts::rootDir()).filePath("sherpa-en-amy");
  const QString modelFile = QDir(LocalAiPaths::modelsDir()).filePath("m.task");
  writeBytes(PiperTts::instance().voiceOnnxPath(piperUrl), 300);
  writeBytes(PiperTts::instance().voiceOnnxPath(piperUrl) + ".json", 2);
  writeBytes(QDir(sherpaFolder).filePath("en.onnx"), 300);
  writeBytes(QDir(WhisperCliSetup::baseFolder()).filePath("ggml-base.en.bin"), 300);
  // The path is recorded as well as the file written, so the later check that `modelPath` is empty
  // shows that something was cleared.
  ASSERT_TRUE(runTask(WhisperCliSetup::setModelPath(QDir(WhisperCliSetup::baseFolder()).filePath("ggml-base.en.bin"))));
  writeBytes(modelFile, 300);

  const struct {
    const char* name;
    ModelEntry entry;
    QString path;  // what the delete removes; empty: nothing of its own on disk
    // True for the model file alone: its deletion is the engine's task, and with no engine present
    // the file remains although `remove` completes.
    bool stays;
  } cases[] = {
      {"whisper-cli", managerEntry("whisper-cli", "https://h/w", CatalogModelType::platform),
       QDir(WhisperCliSetup::baseFolder()).filePath("ggml-base.en.bin"), false},
      {"a Piper voice", managerEntry("piper-amy", piperUrl), PiperTts::instance().voiceOnnxPath(piperUrl), false},
      {"a neural voice", managerEntry("sherpa-en-amy", "https://h/v.tar.bz2"), sherpaFolder, false},
      {"a model file, the engine being absent", managerEntry("gemma", "https://h/m.task"), modelFile, true},
      {"an ONNX voice", managerEntry("onnxtts-a", "https://h/v.onnx"), {}, false},
      {"a built-in engine", managerEntry("sys", "https://h/x", CatalogModelType::platform), {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(runTask(manager.remove(c.entry))) << "the delete completes";
    if (!c.path.isEmpty()) {
      EXPECT_EQ(QFileInfo::exists(c.path), c.stays);
    }
  }
  EXPECT_FALSE(QFileInfo::exists(PiperTts::instance().voiceOnnxPath(piperUrl) + ".json")) << "with its description";
  EXPECT_FALSE(runTask(WhisperCliSetup::readStatus())->modelPath) << "the recorded paths go too";

  auto refusing = std::make_unique<RefusingDeleteEngine>();
  // Taken before ownership passes to `LocalAiEngine`, so the recorded names can be read
  // afterwards.
  RefusingDeleteEngine* engine = refusing.get();
  LocalAiEngine::setEngine(std::move(refusing));
  EXPECT_TRUE(runTask(manager.remove(managerEntry("gemma", "https://h/a/m.task")))) << "logged, not passed on";
  EXPECT_EQ(engine->asked, QStringList{"m.task"});
}

TEST_F(ModelManagerTest, ACopyThatFailsHalfWayLeavesNothingToAdopt) {
  QTemporaryDir otherDisk;
  ASSERT_TRUE(otherDisk.isValid());
  const QString name = "copied.task";
  const QString source = QDir(otherDisk.path()).filePath(name);
  const QString target = QDir(LocalAiPaths::modelsDir()).filePath(name);
  const struct {
    const char* name;
    // The limit is 1572864 bytes, half of the 3145728 in the source, so the copy starts well and
    // then fails in the middle.
    rlim_t fileSizeLimit;  // 0: none
    bool moved;
  } cases[] = {
      {"the disk fills half-way", rlim_t(3 * 1048576 / 2), false},
      {"the whole file", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written before the limit is lowered, since the limit holds for the whole process and would
    // cut this file short too.
    writeBytes(source, 3 * 1048576);
    QDir().mkpath(LocalAiPaths::modelsDir());
    bool moved = false;
    if (c.fileSizeLimit) {
      // Writes past the limit fail as on a full disk (and raise no signal).
      const auto previous = std::signal(SIGXFSZ, SIG_IGN);
      rlimit saved{};
      ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
      rlimit small = saved;
      // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise
      // the soft one again without special rights.
      small.rlim_cur = c.fileSizeLimit;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
      moved = ModelManager::copyIntoPlace(source, target);
      // The limit is restored before the signal handler. The other way round, a write in between
      // could raise the signal with its default action, which ends the process. Both are restored
      // before the checks, so a failing check cannot leave them in force.
      setrlimit(RLIMIT_FSIZE, &saved);
      std::signal(SIGXFSZ, previous);
    } else {
      moved = ModelManager::copyIntoPlace(source, target);
    }
    EXPECT_EQ(moved, c.moved);
    EXPECT_EQ(QFileInfo::exists(target), c.moved);
    EXPECT_FALSE(QFileInfo::exists(target + ".part"));
    EXPECT_EQ(QFileInfo::exists(source), !c.moved) << "the source goes only once the copy is in place";
    // Half of the file is about 1.5 MiB, which is above the 1 MiB limit for adoption. Size alone
    // would not give it away, so an unfinished copy must not be left under the final name.
    EXPECT_EQ(ModelManager::findExistingModelFile(name), c.moved ? std::optional<QString>(target) : std::nullopt);
    if (c.moved) {
      EXPECT_EQ(QFileInfo(target).size(), 3 * 1048576);
    }
  }
}

}  // namespace
}  // namespace localai
