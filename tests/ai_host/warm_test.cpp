// Keeping models warm: the keep requests and their bodies, the stored map,
// the single-loaded rule on a small computer, and the 90 s pass.

#include "ai_host_world.h"

#include "core/shared/services/storage/preferences.h"
#include "local_ai_setup/memory_test_support.h"

#include <QJsonArray>

class AiHostWarmTest : public AiHostWorld {
protected:
  void SetUp() override {
    AiHostWorld::SetUp();
    ASSERT_TRUE(startHosting());
    ollama.clearLog();
    lmstudio.clearLog();
  }
  enum class Last { loadedList, unload, nothing };
  // Sends a keep request and waits for the engine call that ends its handling.
  void keep(const QJsonArray& args, Last last = Last::loadedList, int loadedLists = 1) {
    const int ps = static_cast<int>(ollama.requestsTo("/api/ps").size());
    const int generate = static_cast<int>(ollama.requestsTo("/api/generate").size());
    // The hub names the owner's device as the requester.
    aiHub->call("KeepModelLoaded", args.size() == 3 ? QJsonArray(args) << "u1" : args);
    if (last == Last::loadedList) {
      EXPECT_TRUE(ollama.waitForRequests("/api/ps", ps + loadedLists));
    } else if (last == Last::unload) {
      EXPECT_TRUE(ollama.waitForRequests("/api/generate", generate + 1));
    } else {
      QTest::qWait(300);
    }
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
  }
  QList<QByteArray> generateBodies() {
    QList<QByteArray> out;
    for (const EngineRequest& r : ollama.requestsTo("/api/generate")) out << r.body;
    return out;
  }
  static QString stored() { return Preferences::instance().getString(AiHostService::keepWarmKey).value_or(QString()); }
};

TEST_F(AiHostWarmTest, KeepAndReleaseRequests) {
  keep({"ollama", "m", true});
  EXPECT_EQ(stored(), R"({"ollama":"m"})");
  EXPECT_EQ(generateBodies(), (QList<QByteArray>{R"({"model":"m","keep_alive":-1})"}));
  EXPECT_EQ(host().status().value().keepWarm, (QStringList{"m"}));

  ollama.clearLog();
  keep({"ollama", "m2", "TRUE"});
  EXPECT_EQ(stored(), R"({"ollama":"m2"})");
  EXPECT_EQ(generateBodies(), (QList<QByteArray>{R"({"model":"m2","keep_alive":-1})"}));

  ollama.clearLog();
  keep({"ollama", "m2", "yes"}, Last::unload);
  EXPECT_EQ(stored(), "{}");
  EXPECT_EQ(generateBodies(), (QList<QByteArray>{R"({"model":"m2","keep_alive":0})"}));
  EXPECT_TRUE(host().status().value().keepWarm.isEmpty());

  // A release without an entry saves and publishes, and unloads nothing.
  ollama.clearLog();
  keep({"ollama", "m3", false}, Last::nothing);
  EXPECT_TRUE(generateBodies().isEmpty());

  // LM Studio is remembered and nothing is sent anywhere.
  ollama.clearLog();
  keep({"lmstudio", "qwen", true});
  EXPECT_EQ(stored(), R"({"lmstudio":"qwen"})");
  EXPECT_TRUE(generateBodies().isEmpty());
  EXPECT_TRUE(lmstudio.requests().isEmpty());
  EXPECT_EQ(host().activeModelFor("lmstudio"), QStringLiteral("qwen"));

  // Too few arguments, no requester, and another user's device: refused.
  aiHub->call("KeepModelLoaded", QJsonArray{"ollama", "x"});
  aiHub->call("KeepModelLoaded", QJsonArray{"ollama", "big", true});
  keep({"ollama", "big", true, ""}, Last::nothing);
  keep({"ollama", "big", true, "someone-else"}, Last::nothing);
  EXPECT_FALSE(host().activeModelFor("ollama").has_value());
  keep({"ollama", "mine", true, "u1"});
  EXPECT_EQ(host().activeModelFor("ollama"), QStringLiteral("mine"));
}

TEST_F(AiHostWarmTest, ASmallComputerUnloadsOnlyUnrelatedModels) {
  const struct {
    const char* name;
    std::optional<qint64> ramMb;
    QList<QByteArray> unloads;
  } cases[] = {
      {"8192 MB", 8192, {R"({"model":"other:1b","keep_alive":0})"}},
      {"16384 MB", 16384, {}},
      {"memory unknown", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    fitHost(c.ramMb);
    ollama.setLoaded({"m:7b", "other:1b", "m"});
    ollama.clearLog();
    keep({"ollama", "m", true}, Last::loadedList, c.ramMb && *c.ramMb < 16384 ? 2 : 1);
    QList<QByteArray> unloads;
    for (const QByteArray& b : generateBodies())
      if (b.endsWith(R"("keep_alive":0})")) unloads << b;
    EXPECT_EQ(unloads, c.unloads) << c.name;
  }
}

TEST_F(AiHostWarmTest, WithoutASourceOfItsOwnTheHostReadsTheProcesssMemory) {
  // The process's memory source is the one the on-device models and the
  // resource probe read: the host's rule follows what is installed there.
  host().setMemorySource(nullptr);
  auto script = ScriptedMemorySource::install({{8192 * kMiB, 2048 * kMiB}});
  ollama.setLoaded({"m", "other:1b"});
  ollama.clearLog();
  keep({"ollama", "m", true}, Last::loadedList, 2);
  EXPECT_TRUE(generateBodies().contains(R"({"model":"other:1b","keep_alive":0})")) << "8 GB is a small computer";
  EXPECT_GE(script->calls, 1);

  ScriptedMemorySource::install({{32768 * kMiB, 2048 * kMiB}});
  ollama.clearLog();
  keep({"ollama", "m", true});
  EXPECT_EQ(generateBodies(), (QList<QByteArray>{R"({"model":"m","keep_alive":-1})"}));
}

TEST_F(AiHostWarmTest, TheNinetySecondPassPreloadsEveryEntry) {
  keep({"ollama", "m", true});
  keep({"lmstudio", "q", true});
  ollama.setLoaded({"m"});
  ollama.clearLog();
  advance(Millis(89000), Millis(500));
  EXPECT_TRUE(generateBodies().isEmpty());
  advance(Millis(1500), Millis(500));
  ASSERT_TRUE(ollama.waitForRequests("/api/ps", 1));
  EXPECT_EQ(generateBodies(), (QList<QByteArray>{R"({"model":"m","keep_alive":-1})"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return host().status().value().loadedModels == QStringList{"m"}; }, 3000));
  // The map survives a new start.
  ASSERT_TRUE(runTask(host().stop()));
  ASSERT_TRUE(startHosting());
  EXPECT_EQ(host().status().value().keepWarm, (QStringList{"m", "q"}));
}
