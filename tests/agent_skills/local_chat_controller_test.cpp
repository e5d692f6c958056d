#include "support/test_world.h"

#include "features/local_ai/data/runtime_ram_store.h"
#include "features/local_ai/services/memory_source.h"
#include "features/local_ai/services/model_manager.h"
#include "features/local_ai/use_cases/local_chat_controller.h"

#include <QSignalSpy>

#include <memory>
#include <vector>

namespace localai {
namespace {

// Reports the figures it was built with. The source is handed away as a unique_ptr, so the count
// goes through a pointer to a counter that must outlive it.
class CountingMemory final : public MemorySource {
public:
  CountingMemory(std::optional<qint64> totalMb, std::optional<qint64> freeMb, int* reads) : m_total(totalMb), m_free(freeMb), m_reads(reads) {}
  QCoro::Task<DeviceRamBytes> read() override {
    ++*m_reads;
    DeviceRamBytes out;
    // A figure the test leaves out stays unset, which is different from zero. MB are binary here:
    // 8000 becomes 8388608000 bytes.
    if (m_total) out.total = *m_total * 1048576;
    if (m_free) out.free = *m_free * 1048576;
    co_return out;
  }

private:
  std::optional<qint64> m_total, m_free;
  int* m_reads;
};

// The id is fixed at "m1", so a test that needs two distinct models must change it on the second.
// An empty platform list means no restriction.
ModelEntry entryOf(qint64 sizeMb, qint64 minRamMb = 0, CatalogModelType type = CatalogModelType::gemmaIt, QStringList platforms = {}) {
  ModelEntry e;
  e.id = QStringLiteral("m1");
  e.name = QStringLiteral("Model One");
  e.publisher = QStringLiteral("pub");
  e.sizeMb = sizeMb;
  e.minRamMb = minRamMb;
  e.modelType = type;
  e.platforms = platforms;
  e.tasks = {ModelTask::agentSkills};
  return e;
}

class LocalChatControllerTest : public TestWorld {
protected:
  // The installed source points at the fixture's counter, so it has to go before the fixture does.
  void TearDown() override { installMemorySource(nullptr); }
  void memory(std::optional<qint64> totalMb, std::optional<qint64> freeMb) {
    // A second call replaces the source but keeps the counter, so reads adds up over a whole test.
    installMemorySource(std::make_unique<CountingMemory>(totalMb, freeMb, &reads));
  }
  // The failure activate raised, in its text form.
  QString failureOf(LocalChatController& ctrl, const ModelEntry& entry) {
    try {
      runTask(ctrl.activate(entry, std::nullopt));
    } catch (...) {
      return failureText(std::current_exception());
    }
    // The brackets keep success apart from a failure text, so one comparison covers both outcomes.
    return QStringLiteral("<loaded>");
  }
  static LocalChatController::Opener failing(std::string text) {
    return [text](ModelEntry) -> QCoro::Task<> {
      throw std::runtime_error(text);
      // Not reached, but it makes the lambda a coroutine: the exception is then kept in the task
      // for whoever awaits it, instead of leaving the call itself.
      co_return;
    };
  }
  int reads = 0;
  int opens = 0;
};

TEST_F(LocalChatControllerTest, AModelForAnotherSystemIsRefusedBeforeAnyProbe) {
  // Ample memory for a 500 MB model, so a refusal can't come from the RAM figures.
  memory(8000, 4000);
  LocalChatController ctrl([this](ModelEntry) -> QCoro::Task<> {
    ++opens;
    co_return;
  });
  QSignalSpy changed(&ctrl, &LocalChatController::changed);
  // The expected text names linux, so this test holds on a Linux build.
  EXPECT_EQ(failureOf(ctrl, entryOf(500, 0, CatalogModelType::gemmaIt, {"windows"})),
            QStringLiteral("Model One is not supported on linux. Pick a different model."));
  EXPECT_EQ(ctrl.error(), QStringLiteral("Model One is not supported on linux. Pick a different model."));
  // Both counters still at zero prove that the platform is checked before the memory is read and
  // before the opener runs.
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(opens, 0);
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(failureOf(ctrl, entryOf(500, 0, CatalogModelType::gemmaIt, {})), QStringLiteral("<loaded>"));
  EXPECT_EQ(failureOf(ctrl, entryOf(500, 0, CatalogModelType::gemmaIt, {"windows", "linux"})), QStringLiteral("<loaded>"));
  EXPECT_EQ(opens, 2);
  ASSERT_TRUE(ctrl.activeModel());
  // The successful loads cleared the error left by the refusal.
  EXPECT_FALSE(ctrl.error());
  EXPECT_GT(ctrl.baselineRssBytes(), 0);
}

TEST_F(LocalChatControllerTest, AnEngineThatCannotStartGetsAHintForItsCause) {
  const QString failure = QStringLiteral("Failed To Create Engine: code 3");
  // The placeholder takes the free figure in GB: 1996 / 1024 is 1.949, shown as 1.9.
  const QString lowFree = QStringLiteral(
      "This model needs ~1.5 GB of RAM to start, but only %1 is currently free. Close other apps and try again, or pick a smaller model.");
  const QString qwen = QStringLiteral(
      "This Qwen model could not initialise on this Linux device. The same model usually loads fine on Linux desktops and laptops, but "
      "tablets with weaker CPUs (Atom / Celeron) or ARM64 Linux tablets often lack the vector instructions the engine expects. Try a "
      "Gemma model (e.g. Gemma 3 1B IT) — Gemma uses simpler kernels that work across Linux hardware.");
  const QString generic = QStringLiteral(
      "This model could not load on this Linux device. The model file may be corrupt — try delete and re-download — but if the error "
      "returns, the device probably lacks CPU support for this model (common on Atom / Celeron / ARM64 tablets). Try a Gemma model from "
      "the list.");
  // 1024 MB × 1.5 = 1536 MB needed; 1.3 × 1536 = 1996.8, rounded 1997.
  const struct {
    // An unset figure stands for a system that does not report it. With 1200 MB in total the 1536
    // MB needed can never fit, so the total is named instead of the free memory. A model of size 0
    // needs nothing, so even 10 MB free gives no memory hint and the model type picks the text, as
    // it does when both figures are unknown.
    std::optional<qint64> total, free;
    ModelEntry entry;
    QString hint;
  } cases[] = {
      {16000, 1996, entryOf(1024), lowFree.arg(QStringLiteral("1.9 GB"))},
      {16000, 1997, entryOf(1024), generic},
      {1200, std::nullopt, entryOf(1024),
       QStringLiteral("This model needs ~1.5 GB of RAM but this device only has 1.2 GB total. Pick a smaller model.")},
      {100, 10, entryOf(0), generic},
      {100, 10, entryOf(0, 0, CatalogModelType::qwen), qwen},
      {std::nullopt, std::nullopt, entryOf(1024, 0, CatalogModelType::qwen), qwen},
  };
  for (const auto& c : cases) {
    memory(c.total, c.free);
    LocalChatController ctrl(failing(failure.toStdString()));
    // The raised text carries the hint after a blank line, while error() keeps the bare failure.
    EXPECT_EQ(failureOf(ctrl, c.entry), failure + QStringLiteral("\n\n") + c.hint);
    EXPECT_EQ(ctrl.error(), failure);
    EXPECT_FALSE(ctrl.activeModel());
  }
  // Just 10 MB free would earn the low memory hint, but a failure that is not about creating the
  // engine passes through unchanged.
  memory(16000, 10);
  LocalChatController other(failing("disk full"));
  EXPECT_EQ(failureOf(other, entryOf(1024)), QStringLiteral("disk full"));
}

TEST_F(LocalChatControllerTest, TheAbsentEngineFailsWithItsOwnText) {
  memory(16000, 8000);
  LocalChatController stub([](ModelEntry) -> QCoro::Task<> {
    throw OnDeviceAiUnavailableException();
    co_return;
  });
  // Raised without a hint, and error() holds the same text.
  EXPECT_EQ(failureOf(stub, entryOf(500)),
            "On-device language models are not available on this computer. Use a local engine (Ollama, LM Studio or vLLM) "
            "or the cloud AI instead.");
  EXPECT_EQ(stub.error(), OnDeviceAiUnavailableException::userText());

}

TEST_F(LocalChatControllerTest, ReleasingAndDisposingNeverFail) {
  LocalChatController ctrl(failing("x"));
  QSignalSpy changed(&ctrl, &LocalChatController::changed);
  ctrl.reset();
  EXPECT_EQ(changed.count(), 1);
  ctrl.stop();
  EXPECT_FALSE(ctrl.busy());
  // No model was activated, so the text is dropped and leaves no message behind.
  runTask(ctrl.sendText(QStringLiteral("hello")));
  EXPECT_TRUE(ctrl.messages().isEmpty());
  ctrl.dispose();
  ctrl.dispose();
  EXPECT_TRUE(ctrl.isDisposed());
  ctrl.reset();
  // One signal came from the first reset, so exactly one more was sent by the stop, the send, both
  // disposals and the last reset together.
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(chatRoleText(ChatRole::user), QStringLiteral("ChatRole.user"));
  // The unit changes at 1024: 1023 stays in MB, and 1536 / 1024 gives 1.5 GB.
  EXPECT_EQ(LocalChatController::formatMb(1023), QStringLiteral("1023 MB"));
  EXPECT_EQ(LocalChatController::formatMb(1024), QStringLiteral("1.0 GB"));
  EXPECT_EQ(LocalChatController::formatMb(1536), QStringLiteral("1.5 GB"));
}

TEST_F(LocalChatControllerTest, ASuccessfulLoadKeepsWhatItGrewTheProcessBy) {
  // A load that makes the process 64 MB bigger, as an engine mapping its weights would.
  auto weights = std::make_shared<std::vector<char>>();
  LocalChatController ctrl([weights](ModelEntry) -> QCoro::Task<> {
    // Writing the bytes touches the pages, so they count as resident. The test shares ownership of
    // the buffer, which keeps it in memory while the growth is measured.
    weights->assign(64 * 1024 * 1024, '\1');
    co_return;
  });
  const ModelEntry entry = entryOf(500);
  runTask(ctrl.activate(entry, std::nullopt));
  ASSERT_EQ(ctrl.activeModel()->id, entry.id);
  const QMap<QString, qint64> kept = taskResult(RuntimeRamStore::readAll(QStringList{entry.id}));
  ASSERT_TRUE(kept.contains(entry.id));
  // The bounds are loose around 64 because the figure covers the whole process, where other
  // allocations move it too.
  EXPECT_GE(kept.value(entry.id), 60);
  EXPECT_LT(kept.value(entry.id), 200);

  // A load that failed keeps nothing, and a figure only counts growth.
  LocalChatController failed(failing("x"));
  ModelEntry other = entryOf(500);
  // Its own id, so the figure stored for the first model can't be taken for this one.
  other.id = QStringLiteral("m2");
  (void)failureOf(failed, other);
  EXPECT_TRUE(taskResult(RuntimeRamStore::readAll(QStringList{other.id})).isEmpty());
  const qint64 mib = 1024 * 1024;
  struct Case {
    // A baseline of 0 means nothing was measured, so the result is 0 and not 300. A process that
    // shrank or stayed level also gives 0; 300 - 100 gives 200.
    qint64 before, after, mb;
  } cases[] = {{0, 300 * mib, 0}, {100 * mib, 50 * mib, 0}, {100 * mib, 100 * mib, 0}, {100 * mib, 300 * mib, 200}};
  for (const Case& c : cases) EXPECT_EQ(LocalChatController::measuredMb(c.before, c.after), c.mb) << c.before << " " << c.after;
  // A figure without a model id is refused.
  EXPECT_FALSE(RuntimeRamStore::record(QString(), 10));
}

}  // namespace
}  // namespace localai
