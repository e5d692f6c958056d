// The vision helper process, driven through fake helper scripts that are
// started for real: where the interpreter is found, the environment the
// script gets, answers paired by their id, time-outs and exits that restart
// the helper, and the script copy kept up to date.

#include "support/test_world.h"

#include "core/config/app_paths.h"
#include "core/services/vision/face_pictures_sync_service.h"
#include "core/services/vision/python_face_recognition_bridge.h"
#include "core/utils/python_executor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>

#include <signal.h>

#include <chrono>
#include <vector>

namespace {

// A helper that answers by the "act" of each command.
const char* kFakeHelper = R"(import json, os, sys
MARK = "v1"
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "starts.log"), "a") as f:
    f.write("%d\n" % os.getpid())
print(json.dumps({"ready": True}), flush=True)
for line in sys.stdin:
    c = json.loads(line)
    act, i = c.get("act"), c.get("id")
    if act == "hang":
        continue
    if act == "exit":
        sys.exit(3)
    if act == "bad":
        print("{not json", flush=True)
        continue
    out = {"id": i, "pid": os.getpid(), "mark": MARK, "echo": c.get("value")}
    if act == "env":
        out["env"] = {k: os.environ.get(k, "") for k in
                      ["HALVIX_PICTURES_ROOT", "HALVIX_MODELS_ROOT", "HALVIX_FACE_DEBUG", "PYTHONUNBUFFERED",
                       "HALVIX_FACE_EMBEDDINGS", "PYTHONPATH"]}
        out["argv"] = sys.argv[1:]
    print(json.dumps(out), flush=True)
    if act == "twice":
        print(json.dumps(out), flush=True)
        print(json.dumps(dict(out, id="999")), flush=True)
)";

OrderedJson command(const char* act, int value = 0) {
  OrderedJson c = OrderedJson::object();
  c["command"] = "test";
  c["act"] = act;
  c["value"] = value;
  return c;
}

bool processGone(qint64 pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0; }

class VisionHelperTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    script = dir.filePath("fake_helper.py");
    writeScript(kFakeHelper);
    PythonFaceRecognitionBridge::setScriptSource(script);
  }
  void TearDown() override { PythonFaceRecognitionBridge::resetProcess(); }
  void writeScript(const QByteArray& text) {
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  }
  // The answer, or the failure's text.
  struct Outcome {
    std::optional<QJsonObject> answer;
    QString error;
  };
  Outcome send(OrderedJson c, Millis timeout = PythonFaceRecognitionBridge::kDefaultTimeout) {
    try {
      return {runTask(PythonFaceRecognitionBridge::sendCommand(std::move(c), timeout), Millis(20000)), {}};
    } catch (const VisionHelperError& e) {
      return {std::nullopt, e.message()};
    }
  }
  QStringList starts() const {
    QFile f(QFileInfo(PythonFaceRecognitionBridge::scriptCopyPath()).dir().filePath("starts.log"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }
  QString script;
};

TEST_F(VisionHelperTest, TheHelperGetsItsEnvironmentAndAnswersByItsId) {
  const Outcome first = send(command("env"));
  ASSERT_TRUE(first.answer) << first.error.toStdString();
  EXPECT_FALSE(first.answer->contains("id"));
  const QJsonObject env = first.answer->value("env").toObject();
  EXPECT_EQ(env.value("HALVIX_PICTURES_ROOT").toString(), FacePicturesSyncService::getPicturesDirectoryPath());
  EXPECT_FALSE(env.value("HALVIX_MODELS_ROOT").toString().isEmpty());
  EXPECT_EQ(env.value("HALVIX_FACE_DEBUG").toString(), "0");
  EXPECT_EQ(env.value("PYTHONUNBUFFERED").toString(), "1");
  EXPECT_EQ(env.value("HALVIX_FACE_EMBEDDINGS").toString(), QDir(AppPaths::supportDir()).filePath("face_embeddings.json"));
  EXPECT_TRUE(env.value("PYTHONPATH").toString().endsWith(
      QDir(PythonExecutor::getUserPythonBase()).filePath("lib/python3.11/site-packages")));
  EXPECT_EQ(first.answer->value("argv").toArray(), QJsonArray());
  // The stray line the helper printed at start was nobody's answer.
  const Outcome second = send(command("echo", 7));
  ASSERT_TRUE(second.answer) << second.error.toStdString();
  EXPECT_EQ(second.answer->value("echo").toInt(), 7);
}

TEST_F(VisionHelperTest, RepeatedAndForeignAnswersAreDropped) {
  const Outcome twice = send(command("twice", 1));
  ASSERT_TRUE(twice.answer) << twice.error.toStdString();
  EXPECT_EQ(twice.answer->value("echo").toInt(), 1);
  for (int value = 2; value <= 3; ++value) {
    const Outcome next = send(command("echo", value));
    ASSERT_TRUE(next.answer) << next.error.toStdString();
    EXPECT_EQ(next.answer->value("echo").toInt(), value);
  }
  EXPECT_EQ(starts().size(), 1);
}

TEST_F(VisionHelperTest, AFailedCommandLeavesTheNextOneItsAnswer) {
  struct Case {
    const char* act;
    const char* error;
    bool restarts;
  };
  const std::vector<Case> cases = {
      {"bad", "bad answer", false},
      {"exit", "Python process exited", true},
      {"hang", "Python command timed out", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.act);
    const Outcome before = send(command("echo"));
    ASSERT_TRUE(before.answer) << before.error.toStdString();
    const qint64 pid = before.answer->value("pid").toInteger();
    OrderedJson failingCommand = command(c.act);
    auto failing = std::make_shared<Outcome>();
    auto done = std::make_shared<bool>(false);
    fireAndForget(
        [](OrderedJson c, std::shared_ptr<Outcome> out, std::shared_ptr<bool> finished) -> QCoro::Task<> {
          try {
            out->answer = co_await PythonFaceRecognitionBridge::sendCommand(std::move(c), Millis(60000));
          } catch (const VisionHelperError& e) {
            out->error = e.message();
          }
          *finished = true;
        }(std::move(failingCommand), failing, done),
        "test");
    if (QString::fromLatin1(c.act) == u"hang") {
      QTest::qWait(200);
      EXPECT_FALSE(*done) << "failed before its time-out";
      clock.advance(Millis(60000));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 20000));
    EXPECT_FALSE(failing->answer);
    EXPECT_TRUE(failing->error.startsWith(QString::fromLatin1(c.error))) << failing->error.toStdString();
    if (c.restarts) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(pid); }, 10000)) << "the old helper still runs";
    }
    const Outcome after = send(command("echo", 5));
    ASSERT_TRUE(after.answer) << after.error.toStdString();
    EXPECT_EQ(after.answer->value("echo").toInt(), 5);
    EXPECT_EQ(after.answer->value("pid").toInteger() != pid, c.restarts);
  }
}

TEST_F(VisionHelperTest, CommandsSentBeforeTheStartShareOneHelper) {
  std::vector<std::shared_ptr<std::optional<QJsonObject>>> answers;
  for (int i = 0; i < 2; ++i) {
    auto slot = std::make_shared<std::optional<QJsonObject>>();
    answers.push_back(slot);
    fireAndForget(
        [](int value, std::shared_ptr<std::optional<QJsonObject>> out) -> QCoro::Task<> {
          OrderedJson echo = command("echo", value);
          *out = co_await PythonFaceRecognitionBridge::sendCommand(std::move(echo));
        }(i, slot),
        "test");
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return answers[0]->has_value() && answers[1]->has_value(); }, 20000));
  EXPECT_EQ(answers[0]->value().value("echo").toInt(), 0);
  EXPECT_EQ(answers[1]->value().value("echo").toInt(), 1);
  EXPECT_EQ(answers[0]->value().value("pid"), answers[1]->value().value("pid"));
  EXPECT_EQ(starts().size(), 1);
}

TEST_F(VisionHelperTest, AChangedScriptOfTheSameLengthReplacesTheCopy) {
  const Outcome first = send(command("echo"));
  ASSERT_TRUE(first.answer) << first.error.toStdString();
  EXPECT_EQ(first.answer->value("mark").toString(), "v1");
  const qint64 pid = first.answer->value("pid").toInteger();
  QByteArray changed(kFakeHelper);
  changed.replace("MARK = \"v1\"", "MARK = \"v2\"");
  ASSERT_EQ(changed.size(), QByteArray(kFakeHelper).size());
  writeScript(changed);
  PythonFaceRecognitionBridge::resetProcess();
  EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(pid); }, 10000)) << "reset leaves the helper running";
  const Outcome second = send(command("echo"));
  ASSERT_TRUE(second.answer) << second.error.toStdString();
  EXPECT_EQ(second.answer->value("mark").toString(), "v2");
}

TEST_F(VisionHelperTest, WithoutAnInterpreterTheCommandFailsToStart) {
  PythonSearch nowhere;
  nowhere.useSystem = false;
  nowhere.programDir = dir.filePath("empty");
  PythonExecutor::setSearch(nowhere);
  const Outcome outcome = send(command("echo"));
  EXPECT_FALSE(outcome.answer);
  EXPECT_TRUE(starts().isEmpty());
}

class PythonSearchTest : public TestWorld {
protected:
  QString makeExecutable(const QString& path, bool executable = true) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nexit 0\n");
    f.close();
    f.setPermissions(executable ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
  }
};

TEST_F(PythonSearchTest, TheInterpreterIsFoundInItsOrder) {
  const QString tree = dir.filePath("tree");
  QString deep = tree;
  for (int i = 1; i <= 10; ++i) deep += "/l" + QString::number(i);
  QDir().mkpath(deep);
  const QString devPython = makeExecutable(tree + "/python_runtime/linux/python-3.11/bin/python3");
  const QString nine = tree + "/l1/l2/l3/l4/l5/l6/l7/l8/l9";  // nine folders below the root
  const QString withBundle = dir.filePath("program");
  const QString bundled = makeExecutable(withBundle + "/python/bin/python3");
  const QString plain = makeExecutable(dir.filePath("other/python3"), false);
  const QString own = makeExecutable(dir.filePath("own/python3"));
  struct Case {
    const char* what;
    QString overridePath;
    QString programDir;
    bool development;
    std::optional<QString> expected;
  };
  const std::vector<Case> cases = {
      {"an override that runs wins", own, withBundle, false, own},
      {"a blank override is ignored", "  ", withBundle, false, bundled},
      {"a missing override is ignored", dir.filePath("nope/python3"), withBundle, false, bundled},
      {"an override that cannot run is ignored", plain, withBundle, false, bundled},
      {"the development tree nine folders up", "", nine, true, devPython},
      {"the development tree ten folders up is too far", "", deep, true, std::nullopt},
      {"no development tree in a release", "", nine, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PythonSearch search;
    search.overridePath = c.overridePath;
    search.programDir = c.programDir;
    search.developmentBuild = c.development;
    search.useSystem = false;
    EXPECT_EQ(PythonExecutor::findInterpreter(search), c.expected);
  }
  PythonSearch bundleFirst;
  bundleFirst.programDir = withBundle;
  EXPECT_EQ(PythonExecutor::findInterpreter(bundleFirst), bundled) << "bundled before the system's";
  // A python3 on PATH (pyenv's, a virtualenv's) does not see the distribution's
  // packages, so the distribution's interpreter is taken before it.
  PythonSearch distribution;
  distribution.programDir = dir.filePath("empty");
  distribution.distributionInterpreter = own;
  EXPECT_EQ(PythonExecutor::findInterpreter(distribution), own) << "the distribution's before PATH";
  PythonSearch system;
  system.programDir = dir.filePath("empty");
  system.distributionInterpreter = dir.filePath("nope/python3");
  const std::optional<QString> onPath = PythonExecutor::findInterpreter(system);
  ASSERT_TRUE(onPath.has_value()) << "python3 on PATH";
  EXPECT_EQ(*onPath, QStandardPaths::findExecutable("python3"));
}

TEST_F(PythonSearchTest, NoInterpreterSaysWhereOneWasLookedFor) {
  PythonSearch nowhere;
  nowhere.useSystem = false;
  PythonExecutor::setSearch(nowhere);
  try {
    (void)PythonExecutor::getPythonPath();
    FAIL() << "an interpreter was found";
  } catch (const PythonError& e) {
    const QStringList lines = e.message().split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "Python runtime not found.");
    EXPECT_TRUE(lines[1].contains("python_runtime/linux/")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains("HALVIX_PYTHON_PATH")) << lines[2].toStdString();
  }
  EXPECT_FALSE(runTask(PythonExecutor::isPythonAvailable(), Millis(15000)).value_or(true));
  PythonExecutor::setSearch(std::nullopt);
  EXPECT_TRUE(runTask(PythonExecutor::isPythonAvailable(), Millis(15000)).value_or(false));
}

}  // namespace
