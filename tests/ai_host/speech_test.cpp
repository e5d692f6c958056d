// Speech served with fake edge-tts, whisper-cli and python3 programs and
// the real espeak-ng and ffmpeg: the voice and language checks, the audio
// each road answers with, the spoken text kept off every command line, a
// request that installs nothing, the serving switch that asks first and
// installs into the app's venv, and the failure texts.

#include "ai_host_programs.h"

#include "core/config/build_settings.h"
#include "core/runtime/child_process.h"

#include <QJsonArray>
#include <QStandardPaths>
#include <QtEndian>

namespace {

bool isWav(const QByteArray& audio) { return audio.startsWith("RIFF") && audio.mid(8, 4) == "WAVE"; }

}  // namespace

class AiHostSpeechTest : public AiHostProgramsWorld {
protected:
  QJsonObject extraSettings() const override {
    QJsonObject s = AiHostProgramsWorld::extraSettings();
    s.insert("aiHostEdgeTtsRequirements", "edge-tts==6.1.9 --hash=sha256:0000");
    return s;
  }
  void SetUp() override {
    AiHostProgramsWorld::SetUp();
    ASSERT_TRUE(startHosting());
  }
  HostReply speak(const QJsonObject& request, const QString& backend = {}) {
    return askKind("tts", request, backend);
  }
  QString sendKind(const QString& kind, const QJsonObject& request, const QString& backend = {}) {
    const QString id = QStringLiteral("s%1").arg(++m_next);
    QJsonObject payload{{"correlationId", id}, {"kind", kind}, {"request", request}, {"requesterUserId", "u1"}};
    if (!backend.isEmpty()) payload.insert("backend", backend);
    aiHub->runRequest(payload);
    return id;
  }
  HostReply askKind(const QString& kind, const QJsonObject& request, const QString& backend = {}) {
    const QString id = sendKind(kind, request, backend);
    const QList<HostReply> replies = aiHub->waitForFinal(id, Millis(30000));
    return replies.size() == 1 ? replies[0] : HostReply{"none", QString::number(replies.size())};
  }
  static QJsonObject answerOf(const HostReply& r) { return QJsonDocument::fromJson(r.text.toUtf8()).object(); }
  static QByteArray audioOf(const HostReply& r) { return QByteArray::fromBase64(answerOf(r)["audioB64"].toString().toLatin1()); }
  // An edge-tts that writes the MP3 at `mp3` (or fails with `exit`) where --write-media says.
  void addEdgeTts(const QString& mp3, int exitCode = 0) {
    addProgram("edge-tts", exitCode ? QStringLiteral("exit %1").arg(exitCode)
                                    : QStringLiteral("while [ $# -gt 0 ]; do [ \"$1\" = --write-media ] && cp '%1' \"$2\"; "
                                                     "[ \"$1\" = --file ] && cp \"$2\" \"$R/text\"; shift; done").arg(mp3));
  }
  QString sineMp3() {
    const QString mp3 = m_programs.filePath("sine.mp3");
    if (!QFile::exists(mp3)) {
      const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg", {"/usr/bin", "/usr/local/bin"});
      if (ffmpeg.isEmpty()) {
        QFile f(mp3);
        f.open(QIODevice::WriteOnly);
        f.write("ID3fake-mp3");
      } else {
        ChildProcess::run({ffmpeg, "-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", "-y", mp3}, Millis(20000));
      }
    }
    return mp3;
  }
  int m_next = 0;
};

TEST_F(AiHostSpeechTest, VoiceAndLanguageChecks) {
  const QString allowed64 = "a" + QString(63, 'b');
  const struct {
    QString voice;
    QString safe;
  } voices[] = {
      {"de-DE-KatjaNeural", "de-DE-KatjaNeural"}, {" de-DE-KatjaNeural ", "de-DE-KatjaNeural"},
      {"de DE", "en-US-AriaNeural"},              {"de/DE", "en-US-AriaNeural"},
      {"-v", "en-US-AriaNeural"},                 {"", "en-US-AriaNeural"},
      {allowed64, allowed64},                     {allowed64 + "c", "en-US-AriaNeural"},
  };
  for (const auto& v : voices) EXPECT_EQ(AiHostService::safeVoice(v.voice), v.safe) << v.voice.toStdString();
  const struct {
    QString language;
    QString safe;
  } languages[] = {{"German", "auto"}, {"pt_BR", "auto"}, {"pt-BR", "pt-BR"}, {"de", "de"}, {" fil ", "fil"},
                   {"auto", "auto"},   {"", "auto"},      {"-l", "auto"},     {"de-", "auto"}};
  for (const auto& l : languages) EXPECT_EQ(AiHostService::safeLanguage(l.language), l.safe) << l.language.toStdString();
}

TEST_F(AiHostSpeechTest, EdgeTtsWithAndWithoutFfmpeg) {
  addEdgeTts(sineMp3());
  const QString text = "-v";
  HostReply r = speak({{"text", text}, {"voice", "de-DE-KatjaNeural"}});
  ASSERT_EQ(r.method, "ChatComplete") << r.text.toStdString();
  EXPECT_EQ(answerOf(r)["format"].toString(), "mp3");
  QFile made(sineMp3());
  ASSERT_TRUE(made.open(QIODevice::ReadOnly));
  EXPECT_EQ(audioOf(r), made.readAll());
  // The text went through a file, not the command line, and was spoken as written.
  const QStringList args = arguments("edge-tts");
  EXPECT_EQ(args.mid(0, 3), (QStringList{"--voice", "de-DE-KatjaNeural", "--file"}));
  EXPECT_FALSE(args.contains(text));
  EXPECT_EQ(record("edge-tts", "text"), text);
  EXPECT_EQ(record("edge-tts", "mode").trimmed(), "700");
  EXPECT_FALSE(QDir(record("edge-tts", "cwd").trimmed()).exists());

  if (!linkReal("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed here";
  addEdgeTts(sineMp3());
  r = speak({{"text", "Hello there"}});
  ASSERT_EQ(r.method, "ChatComplete") << r.text.toStdString();
  EXPECT_EQ(answerOf(r)["format"].toString(), "wav");
  const QByteArray wav = audioOf(r);
  ASSERT_TRUE(isWav(wav));
  // 16 kHz, one channel.
  EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 22), 1);
  EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 16000u);
}

TEST_F(AiHostSpeechTest, EspeakNgAnswersWhenEdgeTtsFailsOrIsMissing) {
  if (!linkReal("espeak-ng")) GTEST_SKIP() << "espeak-ng is not installed here";
  addProgram("python3", "exit 0");
  for (const bool edgeInstalled : {true, false}) {
    clearRecords();
    if (edgeInstalled) addEdgeTts({}, 1); else { QFile::remove(QDir(bin()).filePath("edge-tts")); host().forgetProgram("edge-tts"); }
    const QString text = "-v secret words";
    const HostReply r = speak({{"text", text}});
    ASSERT_EQ(r.method, "ChatComplete") << r.text.toStdString();
    EXPECT_EQ(answerOf(r)["engine"].toString(), "espeak-ng");
    EXPECT_EQ(answerOf(r)["format"].toString(), "wav");
    EXPECT_TRUE(isWav(audioOf(r)));
    // A request never installs anything.
    EXPECT_FALSE(wasRun("python3"));
  }
  EXPECT_EQ(speak({{"text", "   "}}).text, "empty_text");
  EXPECT_EQ(speak({{"text", "   "}}, "espeak-ng").text, "empty_text");
}

TEST_F(AiHostSpeechTest, FailureTexts) {
  const struct {
    const char* name;
    QStringList programs;  // fake edge-tts failing with 5 when listed
    QJsonObject request;
    QString backend;
    QString reply;
  } cases[] = {
      {"nothing installed", {}, {{"text", "hi"}}, {}, "engine_not_installed:tts"},
      {"spaces, nothing installed", {}, {{"text", "   "}}, {}, "engine_not_installed:tts"},
      {"espeak-ng asked for, missing", {"edge-tts"}, {{"text", "hi"}}, "espeak-ng", "engine_not_installed:tts"},
      {"edge-tts failing, no espeak", {"edge-tts"}, {{"text", "hi"}}, {}, "edge_tts exit 5 (needs internet; no offline TTS)"},
      {"edge-tts, spaces", {"edge-tts"}, {{"text", "  "}}, {}, "empty_text"},
  };
  for (const auto& c : cases) {
    QFile::remove(QDir(bin()).filePath("edge-tts"));
    host().forgetProgram("edge-tts");
    if (c.programs.contains("edge-tts")) addEdgeTts({}, 5);
    const HostReply r = speak(c.request, c.backend);
    EXPECT_EQ(r.method + ": " + r.text, "ChatError: " + c.reply) << c.name;
  }
  // An espeak-ng that fails, or exits 0 without writing its WAV, answers with its exit code.
  for (const auto& [body, reply] : {std::pair{"exit 4", "espeak exit 4"}, std::pair{"exit 0", "espeak exit 0"}}) {
    addProgram("espeak-ng", body);
    const HostReply r = speak({{"text", "hi"}}, "espeak-ng");
    EXPECT_EQ(r.method + ": " + r.text, QString("ChatError: ") + reply) << body;
  }
}

TEST_F(AiHostSpeechTest, AHangingSpeechProgramIsStoppedAtItsTimeOut) {
  const QString model = m_programs.filePath("ggml-small.bin");
  host().extensions().findWhisperModel = [model]() -> QCoro::Task<std::optional<QString>> { co_return model; };
  const QString audio = QString::fromLatin1(QByteArray("RIFF-audio").toBase64());
  const struct {
    const char* program;
    const char* kind;
    QJsonObject request;
    const char* backend;
    Millis limit;
    const char* reply;
  } cases[] = {
      {"edge-tts", "tts", {{"text", "hi"}}, "", Millis(60000), "edge-tts timed out"},
      {"espeak-ng", "tts", {{"text", "hi"}}, "espeak-ng", Millis(60000), "espeak-ng timed out"},
      {"whisper-cli", "stt", {{"audioB64", audio}}, "whisper", Millis(120000), "whisper-cli timed out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    clearRecords();
    addProgram(c.program, "exec sleep 1000");
    const QString id = sendKind(c.kind, c.request, c.backend);
    ASSERT_TRUE(until([&] { return !record(c.program, "pid").isEmpty(); }, 10000));
    const qint64 pid = record(c.program, "pid").trimmed().toLongLong();
    const QString folder = record(c.program, "cwd").trimmed();
    advance(c.limit - Millis(1000), Millis(1000));
    EXPECT_TRUE(aiHub->repliesFor(id).isEmpty());
    EXPECT_FALSE(processGone(pid));
    EXPECT_TRUE(QDir(folder).exists());
    advance(Millis(2000), Millis(500));
    const QList<HostReply> replies = aiHub->waitForFinal(id);
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies[0].method + ": " + replies[0].text, QString("ChatError: ") + c.reply);
    EXPECT_TRUE(processGone(pid));
    EXPECT_FALSE(QDir(folder).exists());
    QFile::remove(QDir(bin()).filePath(c.program));
    host().forgetProgram(c.program);
  }
}

TEST_F(AiHostSpeechTest, TheSwitchAsksFirstAndInstallsIntoTheVenv) {
  // A python3 that makes the venv with a python3 in it that "installs" edge-tts.
  const QString venvPython = "#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s\\0' \"$@\" > '" + records() +
                             "/venv-python'\nV=$(dirname \"$0\")\nprintf '#!/bin/sh\\nexit 0\\n' > \"$V/edge-tts\"; chmod 700 \"$V/edge-tts\"\n"
                             "echo 'Looking in indexes: https://ann:s3cretpass@pypi.example.org/simple' >&2\n"
                             "echo '  Collecting edge-tts==6.1.9'\necho\n";
  QFile body(m_programs.filePath("venv-python"));
  body.open(QIODevice::WriteOnly);
  body.write(venvPython.toUtf8());
  body.close();
  addProgram("python3", QStringLiteral("mkdir -p \"$3/bin\"; cp '%1' \"$3/bin/python3\"; chmod 700 \"$3/bin/python3\"").arg(body.fileName()));

  allow = false;
  runTask(host().setServeTts(true));
  ASSERT_EQ(prompts->size(), 1);
  EXPECT_EQ(prompts->at(0).kind, "confirm");
  EXPECT_FALSE(wasRun("python3"));
  EXPECT_EQ(host().jobs().value().value("edge-tts").stage, "needs_install");

  allow = true;
  JobSteps stored(host(), "edge-tts");
  runTask(host().setServeTts(true), Millis(20000));
  ASSERT_EQ(prompts->size(), 2);
  EXPECT_EQ(arguments("python3"), (QStringList{"-m", "venv", AiHostService::ttsVenvFolder()}));
  QFile pipArgs(records() + "/venv-python");
  ASSERT_TRUE(pipArgs.open(QIODevice::ReadOnly));
  const QStringList pip = QString::fromUtf8(pipArgs.readAll()).split(QChar(0), Qt::SkipEmptyParts);
  ASSERT_EQ(pip.size(), 6);
  EXPECT_EQ(pip.mid(0, 5), (QStringList{"-m", "pip", "install", "--require-hashes", "-r"}));
  EXPECT_FALSE(pip.contains("--user"));
  // pip's lines follow "Installing edge-tts (pip)…" on the job, trimmed and redacted, blank ones left out.
  QStringList installing;
  for (const JobStep& step : stored.steps)
    if (step.stage == u"installing") installing << step.text;
  ASSERT_EQ(installing.size(), 3) << installing.join(" | ").toStdString();
  EXPECT_EQ(installing.at(0), "Installing edge-tts (pip)…");
  // Standard output and standard error each keep their order, not their order to each other.
  EXPECT_TRUE(installing.contains("Collecting edge-tts==6.1.9"));
  const QStringList index = installing.filter("Looking in indexes: https://");
  ASSERT_EQ(index.size(), 1);
  EXPECT_FALSE(index.at(0).contains("s3cretpass")) << index.at(0).toStdString();
  EXPECT_EQ(host().jobs().value().value("edge-tts").stage, "done");
  EXPECT_EQ(runTask(host().findSpeechProgram("edge-tts")).value_or(std::nullopt),
            std::optional<QString>(AiHostService::ttsVenvFolder() + "/bin/edge-tts"));
}

TEST_F(AiHostSpeechTest, WithoutPinnedRequirementsTheSwitchAsksNothingAndFallsBack) {
  QJsonObject s = BuildSettings::instance().overrides();
  s.insert("aiHostEdgeTtsRequirements", "");
  BuildSettings::instance().setOverrides(s);
  addProgram("python3", "exit 0");
  allow = true;
  const bool espeak = linkReal("espeak-ng");
  EXPECT_TRUE(runTask(host().setServeTts(true), Millis(20000)));
  EXPECT_TRUE(prompts->isEmpty());
  EXPECT_FALSE(wasRun("python3"));
  const HostJobProgress job = host().jobs().value().value("edge-tts");
  EXPECT_EQ(job.stage, espeak ? "fallback" : "needs_install");
  EXPECT_EQ(job.detail, espeak ? "Using offline espeak-ng for text-to-speech (edge-tts unavailable)."
                               : "No TTS engine available. Install edge-tts (needs internet) or espeak-ng (offline) to serve TTS.");
}

TEST_F(AiHostSpeechTest, SpeechRecognitionWithWhisper) {
  const QString model = m_programs.filePath("ggml-small.bin");
  host().extensions().findWhisperModel = [model]() -> QCoro::Task<std::optional<QString>> { co_return model; };
  addProgram("whisper-cli", "echo '  Guten Tag  '; [ \"$4\" = auto ] && echo 'auto-detected language: de (p = 0.9)' >&2; exit 0");
  const QString audio = QString::fromLatin1(QByteArray("RIFF-audio").toBase64());
  const struct {
    const char* name;
    QJsonObject request;
    QString language;  // the reported one
    QString passed;    // what whisper-cli was given
  } cases[] = {
      {"no language: detection", {{"audioB64", audio}}, "de", "auto"},
      {"a full name: detection", {{"audioB64", audio}, {"language", "German"}}, "de", "auto"},
      {"an underscore: detection", {{"audioB64", audio}, {"language", "pt_BR"}}, "de", "auto"},
      {"a code with region", {{"audioB64", audio}, {"language", "pt-BR"}}, "pt-BR", "pt-BR"},
  };
  for (const auto& c : cases) {
    const HostReply r = askKind("stt", c.request, "whisper");
    ASSERT_EQ(r.method, "ChatComplete") << c.name << r.text.toStdString();
    EXPECT_EQ(answerOf(r)["text"].toString(), "Guten Tag") << c.name;
    EXPECT_EQ(answerOf(r)["language"].toString(), c.language) << c.name;
    const QStringList args = arguments("whisper-cli");
    ASSERT_EQ(args.size(), 7) << c.name;
    EXPECT_EQ(args.mid(0, 6), (QStringList{"-m", model, "--language", c.passed, "--no-timestamps", "--no-prints"})) << c.name;
    EXPECT_FALSE(QFile::exists(args[6])) << c.name;
  }
  addProgram("whisper-cli", "echo text");
  EXPECT_EQ(answerOf(askKind("stt", {{"audioB64", audio}}, "whisper"))["language"].toString(), "");
  addProgram("whisper-cli", "exit 3");
  EXPECT_EQ(askKind("stt", {{"audioB64", audio}}, "whisper").text, "whisper exit 3");
  EXPECT_EQ(askKind("stt", {{"audioB64", ""}}, "whisper").text, "empty_audio");
  host().extensions().findWhisperModel = {};
  EXPECT_EQ(askKind("stt", {{"audioB64", audio}}, "whisper").text, "engine_not_installed:no_multilingual_model");
  QFile::remove(QDir(bin()).filePath("whisper-cli"));
  host().forgetProgram("whisper-cli");
  EXPECT_EQ(askKind("stt", {{"audioB64", audio}}, "whisper").text, "engine_not_installed:whisper");
}
