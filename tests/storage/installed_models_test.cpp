/*
 * Tests the list of installed local models, both as a controller and as the section widget on top
 * of it. The list joins a catalogue with the files found on disk, so most tests set those two on a
 * fake and read the resulting rows. Deleting is checked by its outcome: a message, the busy mark
 * and whether the row remains. The last test uses a real download from the test backend, started
 * in a different scope, and checks that a delete stops it for good.
 */
#include "storage_fakes.h"
#include "storage_world.h"

#include "core/local_ai/verified_download.h"
#include "features/local_ai/services/install_status.h"
#include "features/local_ai/services/local_ai_bootstrap.h"
#include "features/local_ai/services/local_ai_scope.h"
#include "features/local_ai/services/model_manager.h"
#include "features/settings/presentation/widgets/installed_models_section.h"
#include "support/fetching_engine.h"

#include <QDir>
#include <QFile>
#include <QLabel>

namespace {

constexpr qint64 kMiB = 1024 * 1024;

class InstalledModelsTest : public StorageWorld {
protected:
  std::shared_ptr<FakeModels> models = std::make_shared<FakeModels>();
  std::unique_ptr<InstalledModelsController> controller;

  void start(InstalledModelsPorts ports) {
    controller = std::make_unique<InstalledModelsController>(std::move(ports));
    // Waits for the first load, so rows and catalogue state can be read as soon as this returns. A
    // second call replaces the controller and loads afresh from the same fake.
    await(controller->start());
  }
  void start() { start(models->ports(models)); }
  QStringList listed() const {
    QStringList out;
    for (const InstalledModelRow& row : controller->rows())
      out << row.entry.id + "=" + CacheMaintenanceService::humanSize(row.sizeBytes);
    return out;
  }
};

TEST_F(InstalledModelsTest, TheCatalogueIsJoinedWithTheFilesOnDisk) {
  models->catalogue = {
      modelEntry("small", "Small", "small.task"),                  // exactly 1 MiB: not a model file
      modelEntry("gemma", "Gemma", "gemma.task"),                  // on disk
      modelEntry("gemma", "Gemma again", "gemma-other.task"),      // same id: once
      modelEntry("twin", "Twin", "gemma.task"),                    // shares the file: listed too
      modelEntry("sized", "Sized", "sized.task", "Acme", 40),      // the probe has no size, the catalogue has
      modelEntry("bare", "Bare", "bare.task", "", 0),              // no size anywhere, no publisher
      modelEntry("absent", "Absent", "absent.task"),
  };
  models->files = {{"small.task", kMiB}, {"gemma.task", 3 * kMiB}, {"gemma-other.task", 5 * kMiB}};
  // Files the probe finds but sizes it cannot read.
  InstalledModelsPorts ports = models->ports(models);
  // Copied out before the member is replaced, since the new function has to call the previous one
  // and not itself.
  auto base = ports.installedFilenames;
  ports.installedFilenames = [base]() -> QCoro::Task<QSet<QString>> {
    QSet<QString> files = co_await base();
    // These two names have no entry in the fake's files, so they count as installed but have no
    // size on disk.
    files << "sized.task" << "bare.task";
    co_return files;
  };
  start(std::move(ports));
  // Rows keep the catalogue's order. The second "gemma" is dropped by its id, so its 5 MiB file
  // never shows, while "twin" stays because sharing a file is allowed. For "sized" the catalogue's
  // 40 stands in for the missing file size.
  EXPECT_EQ(listed(), (QStringList{"gemma=3.0 MB", "twin=3.0 MB", "sized=40.0 MB", "bare=\u2014"}));

  // Uses the fake's plain ports, without the two added names; the row for gemma is enough to read
  // its detail line.
  InstalledModelsSection section(models->ports(models));
  section.show();
  ASSERT_TRUE(driveUntil(clock, [&] { return section.findChild<QLabel*>("installed-model-detail-gemma"); }));
  EXPECT_EQ(section.findChild<QLabel*>("installed-model-detail-gemma")->text(), "Acme \u00b7 3.0 MB");
  models->catalogue = {modelEntry("bare", "Bare", "bare.task", "", 0)};
  models->files = {{"bare.task", 2 * kMiB}};
  InstalledModelsSection plain(models->ports(models));
  plain.show();
  ASSERT_TRUE(driveUntil(clock, [&] { return plain.findChild<QLabel*>("installed-model-detail-bare"); }));
  EXPECT_EQ(plain.findChild<QLabel*>("installed-model-detail-bare")->text(), "2.0 MB") << "no publisher: the size alone";
}

TEST_F(InstalledModelsTest, HintsForNoModelsAndAnUnreadableCatalogue) {
  start();
  EXPECT_TRUE(controller->rows().isEmpty());
  // An empty list with a readable catalogue is "ready", so an empty result alone must not be taken
  // for a failure.
  EXPECT_EQ(controller->catalogueState(), InstalledModelsController::Catalogue::ready);
  models->catalogueFails = true;
  start();
  EXPECT_EQ(controller->catalogueState(), InstalledModelsController::Catalogue::failed);
}

TEST_F(InstalledModelsTest, ADeleteThatFailsOrLeavesTheFileIsReportedAsNotDeleted) {
  models->catalogue = {modelEntry("gemma", "Gemma", "gemma.task")};
  models->files = {{"gemma.task", 3 * kMiB}};
  start();
  // A copy, so the entry stays usable after its row has gone from the controller.
  const localai::ModelEntry gemma = models->catalogue.first();

  models->confirmAnswer = false;
  await(controller->deleteModel(gemma));
  EXPECT_TRUE(models->removed.isEmpty()) << "declined";

  models->confirmAnswer = true;
  models->removeThrows = true;
  await(controller->deleteModel(gemma));
  EXPECT_EQ(models->messages.last(), "Couldn't delete Gemma");
  // The mark has to be cleared on the throwing path too, or the model would stay busy.
  EXPECT_FALSE(controller->isDeleting("gemma")) << "the busy mark is cleared";

  models->removeThrows = false;
  // The removal now returns normally but the file stays. The message is the same as for a throw,
  // so success depends on the file being gone and not on the call returning.
  models->removeLeavesFile = true;
  await(controller->deleteModel(gemma));
  EXPECT_EQ(models->messages.last(), "Couldn't delete Gemma");
  EXPECT_EQ(controller->rows().size(), 1);

  models->removeLeavesFile = false;
  await(controller->deleteModel(gemma));
  EXPECT_EQ(models->messages.last(), "Deleted Gemma.");
  EXPECT_TRUE(controller->rows().isEmpty());
}

TEST_F(InstalledModelsTest, DeletingCancelsADownloadStartedOnAnotherPage) {
  FetchingEngine& engine = FetchingEngine::install();
  localai::ModelEntry entry = modelEntry("gemma", "Gemma", "gemma.task");
  entry.url = backend.url("/files/gemma.task").toString();
  // The first half at once, the rest well after the delete.
  backend.on("GET", "/files/gemma.task",
             FakeReply::raw(200, QByteArray(64 * 1024, 'a'), "application/octet-stream")
                 .thenChunk(QByteArray(64 * 1024, 'b'), Millis(10000)));
  models->catalogue = {entry};
  // The fake claims a complete file so that the section lists a row to delete; on the real disk
  // there is only a download under way.
  models->files = {{"gemma.task", 3 * kMiB}};
  const QString target = QDir(localai::LocalAiPaths::modelsDir()).filePath("gemma.task");

  // Another page's scope runs the download.
  localai::LocalAiScope otherPage;
  localai::InstallStatusNotifier* elsewhere = otherPage.installStatus(entry.id);
  await(elsewhere->install(entry));
  // Holding the stream here lets its closed state and error be read after the delete, when the
  // registry no longer returns it.
  const std::shared_ptr<localai::InstallStream> running =
      localai::RunningInstalls::find(localai::RunningInstalls::keyOf(entry));
  ASSERT_NE(running, nullptr);
  // Waiting for the partial file makes sure the delete meets a transfer that has already begun
  // writing.
  ASSERT_TRUE(driveUntil(clock, [&] { return QFile::exists(VerifiedDownload::partPathFor(target)); }));
  ASSERT_EQ(elsewhere->status().state, localai::InstallStatus::State::downloading);

  // The section deletes through its own scope.
  InstalledModelsPorts ports = models->ports(models);
  // With no remover given, the delete takes the real route. It has to reach an install that
  // otherPage's scope started, so the two must meet through the shared registry of running
  // installs.
  ports.remove = nullptr;
  InstalledModelsSection section(std::move(ports));
  section.show();
  // The delete waits for the section's own load, which has to list the model first.
  ASSERT_TRUE(driveUntil(clock, [&] { return section.controller().rows().size() == 1; }));
  await(section.controller().deleteModel(entry));
  EXPECT_TRUE(running->isClosed()) << "the install was stopped";
  EXPECT_EQ(running->error(), QString::fromLatin1(localai::RunningInstalls::cancelledMessage));
  // The other page did not ask for the delete, yet its status must follow.
  EXPECT_EQ(elsewhere->status().state, localai::InstallStatus::State::notInstalled);
  EXPECT_EQ(localai::RunningInstalls::find(localai::RunningInstalls::keyOf(entry)), nullptr);

  // Long past the moment the rest of the file would have come in.
  EXPECT_TRUE(driveUntil(clock, [&] { return !VerifiedDownload::isRunning(target); }, 5000, Millis(100)));
  EXPECT_FALSE(QFile::exists(target)) << "the download went on and kept the file";
  EXPECT_FALSE(QFile::exists(VerifiedDownload::partPathFor(target)));
  // Neither the finished file, nor the partial one, nor an entry in the engine may remain.
  EXPECT_FALSE(engine.files.contains("gemma.task"));
  // Checked a second time, after the wait, because a late end of the download could otherwise
  // bring the model back.
  EXPECT_EQ(elsewhere->status().state, localai::InstallStatus::State::notInstalled);
}

}  // namespace
