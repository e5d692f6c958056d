// Discovery: engine probes, the serve switches, whisper models, on-device
// model files, the edge-tts voice list, and the on-device-only presence.

#include "ai_host_world.h"

#include "core/config/app_paths.h"
#include "core/local_ai/on_device_ai_gate.h"
#include "core/shared/services/storage/preferences.h"
#include "features/ai_host/services/edge_inventory_probe.h"
#include "features/ai_host/services/engine_http.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

namespace {

// Tests care about a model file's length, not its content: resize() stretches the freshly
// truncated file to size bytes, so nothing has to be written. Parent folders are made first
// because QFile does not create them. ASSERT_TRUE leaves this helper alone, so after a failed open
// the calling test is marked failed but runs on.
void writeBytes(const QString& path, qint64 size) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.resize(size);
}

// Keeps the order of the entries, so comparing the result also checks the order of discovery. An
// entry without an "id" shows up as an empty string instead of vanishing.
QStringList idsOf(const QList<QJsonObject>& entries) {
  QStringList out;
  for (const QJsonObject& e : entries) out << e.value("id").toString();
  return out;
}

}  // namespace

class AiHostDiscoveryTest : public AiHostWorld {
protected:
  // Two optionals are folded into one here: the outer from runTask, the inner from the probe.
  // nullopt therefore stands both for a probe without a usable answer and for a task that gave no
  // result.
  std::optional<QStringList> probe(FakeAiEngine& engine, const QString& id, const QString& path) {
    const QUrl url(QStringLiteral("http://127.0.0.1:%1%2").arg(engine.port()).arg(path));
    return runTask(host().probe(id, url)).value_or(std::nullopt);
  }
  QList<QJsonObject> discover() { return runTask(host().discover(), Millis(40000)).value_or(QList<QJsonObject>{}); }
  // Three entries for three rules. "gemma-3n" is stored under the last part of its URL,
  // gemma-3n.task. "no-path" has a URL without a path and no name, so its id serves as both file
  // name and display name. "voice" has the task "stt" and so is no chat model.
  static void catalogue() {
    Preferences::instance().setString(
        "local_ai_user_models_v1",
        R"([{"id":"gemma-3n","name":"Gemma 3n","url":"https://models.example/gemma/gemma-3n.task","tasks":["chat"]},)"
        R"({"id":"no-path","url":"https://models.example","tasks":["chat"]},)"
        R"({"id":"voice","url":"https://models.example/v/voice.bin","tasks":["stt"]}])");
  }
};

// An empty list and nullopt mean different things: the first is an engine that answered without
// naming a model, the second is no usable answer. In the mixed "data" case a bare string counts as
// an id, and an object without an id still yields an entry, the empty string.
TEST_F(AiHostDiscoveryTest, ProbeShapes) {
  const struct {
    const char* name;
    const char* engineId;
    EngineReply reply;
    std::optional<QStringList> models;
  } cases[] = {
      {"Ollama's models", "ollama", EngineReply::json({{"models", QJsonArray{QJsonObject{{"name", "llama3.2"}}}}}), QStringList{"llama3.2"}},
      {"LM Studio's data", "lmstudio", EngineReply::json({{"data", QJsonArray{QJsonObject{{"id", "qwen2.5"}}}}}), QStringList{"qwen2.5"}},
      {"Ollama answering the data form", "ollama", EngineReply::json({{"data", QJsonArray{QJsonObject{{"id", "a"}}, "b", QJsonObject{}}}}), QStringList{"a", "b", ""}},
      {"no list", "lmstudio", EngineReply::json({{"models", QJsonArray{QJsonObject{{"name", "x"}}}}}), QStringList{}},
      {"not JSON", "ollama", EngineReply::text(200, "<html>"), std::nullopt},
      {"status 500", "ollama", EngineReply::text(500, "{}"), std::nullopt},
  };
  for (const auto& c : cases) {
    // The same fake server plays both engines: the id passed to the probe, not the port, decides
    // how the body is read. The reply on "/probe" is replaced for each case.
    ollama.on("/probe", c.reply);
    EXPECT_EQ(probe(ollama, c.engineId, "/probe"), c.models) << c.name;
  }
  ollama.stop();
  EXPECT_EQ(probe(ollama, "ollama", "/api/tags"), std::nullopt) << "refused";
}

// A probe asks without an exception: tryGet answers what get answers, and
// where get throws (nobody listening) it gives no answer.
TEST_F(AiHostDiscoveryTest, TryGetAnswersAsGetDoesAndNothingWhereGetThrows) {
  ollama.on("/api/tags", EngineReply::text(404, "nope"));
  // Built while the engine still listens, then used again after stop(), so both halves of the test
  // ask the same address. The 404 in the first half is an ordinary answer with status and body,
  // not an exception.
  const QUrl url(QStringLiteral("http://127.0.0.1:%1/api/tags").arg(ollama.port()));
  const EngineAnswer thrown = taskResult(EngineHttp::get(url, Millis(5000)));
  const std::optional<EngineAnswer> tried = taskResult(EngineHttp::tryGet(url, Millis(5000)));
  ASSERT_TRUE(tried);
  EXPECT_EQ(tried->status, 404);
  EXPECT_EQ(tried->status, thrown.status);
  EXPECT_EQ(tried->body, thrown.body);

  ollama.stop();
  EXPECT_THROW(taskResult(EngineHttp::get(url, Millis(5000))), EngineHttpError);
  EXPECT_FALSE(taskResult(EngineHttp::tryGet(url, Millis(5000))).has_value());
}

TEST_F(AiHostDiscoveryTest, ServeSwitchesAndWhisperModels) {
  const QString models = dir.filePath("whisper");
  writeBytes(models + "/ggml-base.en.bin", 10);
  // The second folder does not exist; it must add nothing and must not disturb the first.
  host().setWhisperFolders({models, dir.filePath("missing")});
  (*programs)["whisper-cli"] = "/opt/whisper-cli";
  (*programs)["espeak-ng"] = "/usr/bin/espeak-ng";
  catalogue();
  // 2 MiB lies above the 1 MiB mark that OnDeviceModelFiles checks, so this file counts as an
  // installed model.
  writeBytes(AppPaths::documentsDir() + "/gemma-3n.task", 2 * 1024 * 1024);

  ASSERT_TRUE(runTask(host().setServeLlm(false)));
  ASSERT_TRUE(runTask(host().setServeStt(true)));
  ASSERT_TRUE(runTask(host().setServeTts(true)));
  QList<QJsonObject> entries = discover();
  // With the LLM switch off neither Ollama nor LM Studio is listed, yet "edge" with its on-device
  // model stays: that switch does not govern it.
  EXPECT_EQ(idsOf(entries), (QStringList{"whisper", "espeak-ng", "edge"}));
  // The ".en" in ggml-base.en.bin marks an English-only model, so one language is offered although
  // whisper knows more.
  EXPECT_EQ(entries[0].value("languages").toArray(), QJsonArray{"en"});
  EXPECT_EQ(entries[0].value("models").toArray(), QJsonArray{"ggml-base.en.bin"});
  EXPECT_EQ(entries[1].value("languages").toArray(), QJsonArray{"en"});
  // The default of true makes a missing key fail here: the entry has to say "online": false
  // outright.
  EXPECT_EQ(entries[1].value("online").toBool(true), false);
  EXPECT_EQ(entries[2].value("models").toArray(), QJsonArray{"gemma-3n"});

  // A model without ".en" is multilingual, and one such file widens the list from "en" to 18
  // languages, with "sv" at the last index, 17. The second discovery has to read the folder again
  // to see it.
  writeBytes(models + "/ggml-small.bin", 10);
  entries = discover();
  EXPECT_EQ(entries[0].value("languages").toArray().size(), 18);
  EXPECT_EQ(entries[0].value("languages").toArray().at(17), "sv");

  ASSERT_TRUE(runTask(host().setServeLlm(true)));
  // Just the first two ids are compared, which fixes that the engines come ahead of the speech
  // entries.
  EXPECT_EQ(idsOf(discover()).mid(0, 2), (QStringList{"ollama", "lmstudio"}));
}

TEST_F(AiHostDiscoveryTest, OnDeviceModelFiles) {
  catalogue();
  const QString docs = AppPaths::documentsDir();
  const QString support = AppPaths::supportDir();
  // The sizes sit on either side of the limit: 1048576 bytes is exactly 1 MiB and the file is
  // absent from the expected set, while the two files of 1048577 bytes are in it.
  writeBytes(docs + "/exact.bin", 1048576);
  // The two files that count lie in different places, a subfolder of documents and the support
  // folder itself, so a search of one folder would miss one of them.
  writeBytes(docs + "/tavoli_gemma/gemma-3n.task", 1048577);
  writeBytes(support + "/no-path", 1048577);
  writeBytes(dir.filePath("elsewhere/voice.bin"), 4 * 1048576);
  // The target is 4 MiB and the catalogue names voice.bin, so neither size nor name explains its
  // absence from the result: a linked file is not counted.
  ASSERT_TRUE(QFile::link(dir.filePath("elsewhere/voice.bin"), support + "/voice.bin"));
  EXPECT_EQ(runTask(EdgeInventoryProbe::installedFilenames()).value_or(QSet<QString>{}),
            (QSet<QString>{"gemma-3n.task", "no-path"}));
  const QList<EdgeInstalledModel> chat = runTask(EdgeInventoryProbe::installedChatModels()).value_or(QList<EdgeInstalledModel>{});
  EXPECT_EQ(chat, (QList<EdgeInstalledModel>{{"gemma-3n", "Gemma 3n"}, {"no-path", "no-path"}}));

  // The same folder reached twice is searched once.
  QDir(support).removeRecursively();
  // The support folder had to go first, since QFile::link fails when the name is taken. Support is
  // now another name for documents, and the list must hold documents and its tavoli_gemma once,
  // under the documents spelling.
  ASSERT_TRUE(QFile::link(docs, support));
  const QStringList dirs = EdgeInventoryProbe::candidateDirs();
  EXPECT_EQ(dirs, (QStringList{QDir::cleanPath(docs), QDir::cleanPath(docs + "/tavoli_gemma")}));
}

TEST_F(AiHostDiscoveryTest, TheEdgeTtsVoiceListIsReadOnceAndAgainAfterItsLookupIsForgotten) {
  const QString runs = dir.filePath("runs");
  const QString script = dir.filePath("edge-tts");
  QFile f(script);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QStringLiteral("#!/bin/sh\necho run >> '%1'\n[ \"$1\" = --list-voices ] || exit 3\n"
                         "echo 'Name                   Gender'\necho '' \n"
                         "i=0; while [ $i -lt 300 ]; do echo \"en-US-Voice${i}Neural    Female\"; i=$((i+1)); done\n"
                         "echo 'de-DE-KatjaNeural Female'\n")
              .arg(runs)
              .toUtf8());
  // Closing flushes the script to disk; Linux also refuses to execute a file that is still open
  // for writing.
  f.close();
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  (*programs)["edge-tts"] = script;
  host().setProcessRunner(std::make_unique<SystemProcessRunner>());
  // Counts starts by newlines. Before the first start the file does not exist, which counts as 0.
  const auto runCount = [&] {
    QFile r(runs);
    return r.open(QIODevice::ReadOnly) ? static_cast<int>(r.readAll().count('\n')) : 0;
  };
  const QStringList voices = runTask(host().edgeTtsVoices(), Millis(20000)).value_or(QStringList{});
  // Of the 301 voices offered the first 120 are kept, in the printed order. The heading and the
  // blank line are not taken for voices, and just the first column is used as the name.
  ASSERT_EQ(voices.size(), 120);
  EXPECT_EQ(voices.first(), "en-US-Voice0Neural");
  (void)runTask(host().edgeTtsVoices());
  ASSERT_TRUE(runTask(host().setServeTts(true)));
  const QList<QJsonObject> entries = discover();
  // Two direct calls and a discovery with speech switched on share one start of the program.
  EXPECT_EQ(runCount(), 1);
  ASSERT_EQ(idsOf(entries).last(), "edge-tts");
  // de-DE-KatjaNeural stands behind the cut at 120, so German does not appear among the languages.
  EXPECT_EQ(entries.last().value("languages").toArray(), QJsonArray{"en-US"});
  EXPECT_EQ(entries.last().value("online").toBool(), true);
  // Forgetting where the program was found also drops the voice list read from it, hence the
  // second start.
  host().forgetProgram("edge-tts");
  (void)runTask(host().edgeTtsVoices(), Millis(20000));
  EXPECT_EQ(runCount(), 2);
}

TEST_F(AiHostDiscoveryTest, TheOnDevicePresenceAndItsReplacementByFullHosting) {
  catalogue();
  writeBytes(AppPaths::documentsDir() + "/gemma-3n.task", 2 * 1048576);
  // On-device AI off: nothing at all.
  ASSERT_TRUE(runTask(host().registerInventoryIfPossible()));
  // The call completes, but without even connecting to the hub.
  EXPECT_EQ(aiHub->hub().handshakes(), 0);

  OnDeviceAiGate::notifier().setValue(true);
  Preferences::instance().setBool("on_device_ai_enabled", true);
  ASSERT_TRUE(runTask(host().registerInventoryIfPossible(), Millis(15000)));
  ASSERT_EQ(aiHub->registrations().size(), 1);
  const QJsonObject presence = aiHub->registrations().first();
  // The key has to be absent altogether; an empty "loadedModels" would fail too.
  EXPECT_FALSE(presence.contains("loadedModels"));
  EXPECT_EQ(presence.value("backends").toArray().size(), 1);
  EXPECT_EQ(presence.value("backends").toArray().at(0).toObject().value("id"), "edge");
  EXPECT_EQ(presence.value("caps").toObject().value("llm"), true);
  EXPECT_TRUE(host().isEdgeOnly());
  EXPECT_EQ(host().status().value().backends, QStringList{"edge"});

  // The presence serves nothing.
  aiHub->runRequest({{"correlationId", "p1"}, {"requesterUserId", "u1"}, {"request", QJsonObject{}}});
  // Hosting starts after the request was sent, so a wrong reply from the presence has time to
  // arrive before the check that there is none.
  ASSERT_TRUE(startHosting());
  EXPECT_TRUE(aiHub->repliesFor("p1").isEmpty());
  EXPECT_FALSE(host().isEdgeOnly());
  // Full hosting takes the place of the presence: a count of 2 would mean the old connection was
  // left open beside the new one.
  EXPECT_EQ(aiHub->hub().openConnections(), 1);
  EXPECT_EQ(idsOf([&] {
              QList<QJsonObject> out;
              for (const QJsonValue& v : aiHub->registrations().last().value("backends").toArray()) out << v.toObject();
              return out;
            }()),
            (QStringList{"ollama", "lmstudio", "edge"}));
}
