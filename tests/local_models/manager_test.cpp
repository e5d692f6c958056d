// The model manager: which installer an entry goes to, the progress stream's
// promises, the gated download's token chain, file names that stay names,
// and the adoption and relocation of files left by earlier installs.

#include "local_models/hub_fixture.h"

#include "core/config/app_paths.h"
#include "features/local_ai/data/hf_token_storage.h"
#include "features/local_ai/services/local_ai_bootstrap.h"
#include "features/local_ai/services/model_manager.h"

#include <QDir>
#include <QFile>

namespace localai {
namespace {

ModelEntry managerEntry(QString id, QString url, CatalogModelType type = CatalogModelType::gemmaIt) {
  ModelEntry e;
  e.id = std::move(id);
  e.url = std::move(url);
  e.modelType = type;
  return e;
}

void writeBytes(const QString& path, qint64 size) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(size, 'x'));
}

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
  std::shared_ptr<InstallStream> installAndWait(const ModelEntry& entry) {
    std::shared_ptr<InstallStream> stream = manager.install(entry);
    EXPECT_TRUE(driveUntil(clock, [&] { return stream->isClosed(); }));
    return stream;
  }
  ModelManager manager;
};

TEST_F(ModelManagerTest, StreamsStartAtZeroEndWithOneErrorAndAlwaysClose) {
  const auto platform = installAndWait(managerEntry("sys", "https://h/x", CatalogModelType::platform));
  EXPECT_EQ(platform->values(), QList<int>({0, 100}));
  EXPECT_FALSE(platform->error());

  const auto file = installAndWait(managerEntry("gemma", base() + "/o/n/resolve/main/m.task"));
  EXPECT_EQ(file->values(), QList<int>({0}));
  EXPECT_EQ(file->error(), "OnDeviceAiUnavailableException: On-device AI now runs on your Halvix Hub / cloud.");

  const auto onnx = installAndWait(managerEntry("onnxtts-a", "https://h/v.onnx"));
  EXPECT_EQ(onnx->values(), QList<int>({0}));
  EXPECT_EQ(onnx->error(), "Voice download failed — check your connection.");
  onnx->add(5);
  EXPECT_EQ(onnx->values().size(), 1) << "nothing after the close";
}

TEST_F(ModelManagerTest, AGatedModelTakesTheUsersTokenThenTheDefaultAndOnlyForTheHub) {
  ModelEntry gated = managerEntry("g", base() + "/google/m/resolve/main/m.task");
  gated.gated = true;
  backend.on("GET", "/api/AiProvider/default-hf-token", FakeReply::raw(500));
  store->seed(HfTokenStorage::storageKey, "   ");
  const auto none = installAndWait(gated);
  EXPECT_TRUE(none->values().isEmpty()) << "nothing before the gated error";
  EXPECT_EQ(none->error(), ModelManager::gatedTokenMessage());
  EXPECT_TRUE(none->error()->endsWith("accept the model licence on 127.0.0.1."));

  store->seed(HfTokenStorage::storageKey, "hf_user");
  const auto withToken = installAndWait(gated);
  EXPECT_EQ(withToken->values(), QList<int>({0})) << "the token lets the install reach the engine";

  ModelEntry foreign = gated;
  foreign.url = "https://elsewhere.example/google/m/resolve/main/m.task";
  EXPECT_EQ(installAndWait(foreign)->error(), ModelManager::gatedTokenMessage()) << "no token for another host";
  foreign.url = QString(gated.url).replace("https:", "http:");
  EXPECT_EQ(installAndWait(foreign)->error(), ModelManager::gatedTokenMessage()) << "no token over plain http";
}

TEST_F(ModelManagerTest, OnlyFilesAboveOneMebibyteAreAdoptedAndCraftedNamesFindNothing) {
  const QString folder = AppPaths::documentsDir();
  writeBytes(QDir(folder).filePath("exact.task"), 1048576);
  writeBytes(QDir(folder).filePath("tavoli_gemma/bigger.task"), 1048577);
  EXPECT_FALSE(ModelManager::findExistingModelFile("exact.task"));
  EXPECT_EQ(ModelManager::findExistingModelFile("bigger.task"), QDir(folder).filePath("tavoli_gemma/bigger.task"));
  EXPECT_FALSE(ModelManager::findExistingModelFile("tavoli_gemma/bigger.task"));
  EXPECT_FALSE(ModelManager::findExistingModelFile("../documents/tavoli_gemma/bigger.task"));
}

TEST_F(ModelManagerTest, AStrandedFileMovesIntoTheModelsFolderUnlessOneIsThere) {
  const std::optional<QString> documents = LocalAiPaths::userDocumentsDir();
  if (!documents) GTEST_SKIP() << "no Documents folder on this system";
  const QString name = "stranded-test-" + QString::number(QCoreApplication::applicationPid()) + ".task";
  const QString source = QDir(*documents).filePath(name);
  const QString target = QDir(LocalAiPaths::modelsDir()).filePath(name);
  writeBytes(source, 2048);
  ModelManager::relocateIfStranded(managerEntry("s", "https://h/" + name));
  EXPECT_TRUE(QFile::exists(target));
  EXPECT_FALSE(QFile::exists(source));
  EXPECT_FALSE(QFile::exists(target + ".part"));

  writeBytes(source, 10);
  ModelManager::relocateIfStranded(managerEntry("s", "https://h/" + name));
  EXPECT_TRUE(QFile::exists(source)) << "a file at the target stops the move";
  EXPECT_EQ(QFileInfo(target).size(), 2048);
  QFile::remove(source);
  QFile::remove(target);
}

TEST_F(ModelManagerTest, OpenNeverGivesAModelAndIsInstalledNeverFails) {
  EXPECT_THROW(taskResult(manager.open(managerEntry("sys", "https://h/x", CatalogModelType::platform))),
               std::runtime_error);
  EXPECT_THROW(taskResult(manager.open(managerEntry("gemma", base() + "/o/n/resolve/main/m.task"))),
               std::exception);
  EXPECT_FALSE(runTask(manager.isInstalled(managerEntry("gemma", "https://h/m.task"))).value());
  EXPECT_TRUE(runTask(manager.isInstalled(managerEntry("sys", "https://h/x", CatalogModelType::platform))).value());
  EXPECT_TRUE(runTask(manager.remove(managerEntry("gemma", "https://h/m.task"))));
}

}  // namespace
}  // namespace localai
