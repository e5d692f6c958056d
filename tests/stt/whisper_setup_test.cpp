// The whisper-cli set-up against the TLS fake backend: the program archive
// is made at test time (a fake whisper-cli beside a padding library, plus
// entries that try to escape) and served with its digest in the settings.

#include "l10n/keys/whisper.h"
#include "support/test_world.h"

#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/design_system/halvix_texts.h"
#include "core/local_ai/safe_extractor.h"
#include "core/voice_assist/stt/whisper_cli_setup.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Prints its help to stderr and ends with 0, so a check of the program has to read stderr as well.
// The help holds a usage line naming whisper-cli and both the --model and --file options; the
// impostors in a later test each lack some of these.
const char* kFakeProgram = R"(#!/usr/bin/env python3
import sys
if "--help" in sys.argv:
    sys.stderr.write("usage: whisper-cli [options] file0 file1 ...\n"
                     "  -m FNAME,  --model FNAME  model path\n"
                     "  -f FNAME,  --file FNAME   input audio file path\n"
                     "  -otxt,     --output-txt   output result in a text file\n"
                     "  -nt,       --no-timestamps do not print timestamps\n")
    sys.exit(0)
)";

// The digest is written in lowercase hex, as the settings carry it.
QString archiveDigest(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A zip made by Python's zipfile: the program in a sub-folder, a library
// that pads it past 1 MiB, and entries that must never be written.
QByteArray makeArchive(const QString& folder) {
  const QString script = folder + "/make_zip.py";
  QFile py(script);
  EXPECT_TRUE(py.open(QIODevice::WriteOnly));
  // The entries are stored uncompressed, so the library's 1200 * 1024 = 1,228,800 bytes alone
  // carry the archive past the 1,048,576 of 1 MiB. The bad names cover parent steps, absolute
  // paths and a drive letter, with both kinds of slash, and the last entry is a symbolic link that
  // points outside the folder.
  py.write(R"(import sys, zipfile, stat, os
program, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
    z.writestr("whisper-bin/Release/whisper-cli", open(program).read())
    z.writestr("whisper-bin/Release/libwhisper.so", os.urandom(1200 * 1024))
    for bad in ["../x", "..\\x", "/abs", "C:\\x", "whisper-bin/../../y"]:
        z.writestr(bad, "escaped")
    link = zipfile.ZipInfo("whisper-bin/link")
    link.external_attr = (stat.S_IFLNK | 0o777) << 16
    z.writestr(link, "/etc/passwd")
)");
  // Closed before Python runs, or part of the script could still be sitting in the buffer.
  py.close();
  QFile program(folder + "/whisper-cli");
  EXPECT_TRUE(program.open(QIODevice::WriteOnly));
  program.write(kFakeProgram);
  program.close();
  const QString zip = folder + "/whisper-bin.zip";
  EXPECT_EQ(QProcess::execute("python3", {script, program.fileName(), zip}), 0);
  QFile made(zip);
  EXPECT_TRUE(made.open(QIODevice::ReadOnly));
  return made.readAll();
}

QStringList filesUnder(const QString& folder) {
  QStringList out;
  // Hidden and system entries are listed too, so a leftover dot file or a broken link cannot go
  // unnoticed.
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
  // The iterator promises no order, and the tests compare whole lists.
  out.sort();
  return out;
}

// What one set-up reported through its three callbacks, in the order the calls came, and whether
// it succeeded.
struct SetupRun {
  bool ok = false;
  QStringList errors;
  QStringList statuses;
  QList<double> progress;
};

}  // namespace

// Each test starts with a working source for the program and the model, both served by the fake
// backend. A test for a failure then replaces the reply or the settings it is about.
class WhisperSetupTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    ASSERT_TRUE(work.isValid());
    archive = makeArchive(work.path());
    // An archive under 1 MiB is one of the failure cases, so the good one has to be larger or the
    // other tests would fail for its size.
    ASSERT_GT(archive.size(), 1024 * 1024);
    useSources(backend.url("/release/whisper-bin.zip").toString(), archiveDigest(archive));
    backend.on("GET", "/release/whisper-bin.zip", FakeReply::raw(200, archive, "application/zip"));
    // One byte above the minimum, which is the smallest size that is kept as a model.
    backend.on("GET", "/models/ggml-base.en.bin",
               FakeReply::generatedBody(FakeGenerated{WhisperCliSetup::kMinModelBytes + 1, true, std::nullopt}));
  }

  void useSources(const QString& programUrl, const QString& programSha) {
    // Starts from the overrides already in place, so the other settings of the test world survive.
    QJsonObject o = BuildSettings::instance().overrides();
    o.insert("whisperCliProgramUrl.linux-x64", programUrl);
    o.insert("whisperCliProgramSha256.linux-x64", programSha);
    o.insert("whisperCliModelUrl", backend.url("/models/ggml-base.en.bin").toString());
    o.insert("whisperCliModelSha256", "");
    BuildSettings::instance().setOverrides(o);
  }

  SetupRun runSetup() {
    SetupRun run;
    // The callbacks write into the local run by reference. The set-up is waited for here, for up
    // to 60 seconds, before run is handed back.
    auto result = runTask(WhisperCliSetup::runFullSetup([&](const QString& e) { run.errors << e; },
                                                        [&](double f) { run.progress << f; },
                                                        [&](const QString& s) { run.statuses << s; }),
                          Millis(60000));
    // A task that gave no result counts as a failed set-up.
    run.ok = result.value_or(false);
    return run;
  }

  // Spelled out here instead of asking WhisperCliSetup, so the tests also pin down where the files
  // go.
  QString base() const { return AppPaths::supportDir() + "/whisper_cli"; }

  QTemporaryDir work;
  QByteArray archive;
};

struct ProgramFailure {
  const char* name;
  // A function and not a finished reply, because the table is built before any SetUp has made the
  // archive.
  std::function<FakeReply(const QByteArray& archive)> reply;
  bool wrongDigest;
  bool plainHttp;
};

class WhisperSetupFailureTable : public WhisperSetupTest, public ::testing::WithParamInterface<ProgramFailure> {};

TEST_P(WhisperSetupFailureTable, RecordsNoPathAndLeavesNoFile) {
  const ProgramFailure& c = GetParam();
  // Takes the place of the good reply registered in SetUp.
  backend.on("GET", "/release/whisper-bin.zip", c.reply(archive));
  QString url = backend.url("/release/whisper-bin.zip").toString();
  // Cuts the five letters of "https" down to "http" and leaves the rest of the address alone.
  if (c.plainHttp) url.replace(0, 5, "http");
  // The wrong digest is a well-formed SHA-256 of other bytes, so the refusal comes from comparing
  // it and not from its form.
  useSources(url, c.wrongDigest ? archiveDigest("another build") : archiveDigest(archive));
  const SetupRun run = runSetup();
  EXPECT_FALSE(run.ok);
  ASSERT_EQ(run.errors.size(), 1);
  EXPECT_TRUE(run.errors[0].startsWith("Whisper setup failed: ")) << run.errors[0].toStdString();
  EXPECT_FALSE(Preferences::instance().getString(WhisperCliSetup::binPathPreference).has_value());
  // The model's source works in these cases, yet no model path may be recorded when the program
  // fails.
  EXPECT_FALSE(Preferences::instance().getString(WhisperCliSetup::modelPathPreference).has_value());
  // Covers partial downloads and half-unpacked folders as well as finished files.
  EXPECT_EQ(filesUnder(base()), QStringList{});
  if (c.plainHttp) {
    EXPECT_TRUE(backend.requests().isEmpty()) << "refused before any request";
  }
}

// In wrongDigest and plainHttp the whole archive is served, so the digest or the scheme is the one
// thing left to refuse. The function at the end names each case after its row in the test output.
INSTANTIATE_TEST_SUITE_P(
    Cases, WhisperSetupFailureTable,
    ::testing::Values(
        ProgramFailure{"notFound", [](const QByteArray&) { return FakeReply::raw(404, "no"); }, false, false},
        ProgramFailure{"cutShort",
                       [](const QByteArray& a) { return FakeReply::generatedBody(FakeGenerated{a.size(), true, a.size() / 3}); },
                       false, false},
        ProgramFailure{"underOneMiB", [](const QByteArray& a) { return FakeReply::raw(200, a.left(512 * 1024)); }, false, false},
        ProgramFailure{"wrongDigest", [](const QByteArray& a) { return FakeReply::raw(200, a); }, true, false},
        ProgramFailure{"plainHttp", [](const QByteArray& a) { return FakeReply::raw(200, a); }, false, true}),
    [](const ::testing::TestParamInfo<ProgramFailure>& info) { return std::string(info.param.name); });

TEST_F(WhisperSetupTest, TheArchiveYieldsOnlyItsFilesFlattenedAndTheSetUpCompletes) {
  const SetupRun run = runSetup();
  ASSERT_TRUE(run.ok) << run.errors.join('\n').toStdString();
  const AppLocalizations& t = HalvixTexts::current();
  // The program comes first and then the model, each announced once. `isModelStatus` has to tell
  // the two texts apart.
  EXPECT_EQ(run.statuses, (QStringList{t.text(tx::whisperSetupDownloadingProgram), t.text(tx::whisperSetupDownloadingModel)}));
  EXPECT_TRUE(WhisperCliSetup::isModelStatus(run.statuses.last()));
  EXPECT_FALSE(WhisperCliSetup::isModelStatus(run.statuses.first()));
  ASSERT_FALSE(run.progress.isEmpty());
  // Progress spans the whole set-up, from 0 at the first report to 1 at the last.
  EXPECT_EQ(run.progress.first(), 0.0);
  EXPECT_DOUBLE_EQ(run.progress.last(), 1.0);
  // Of the program's entries only the last part of the name is kept:
  // "whisper-bin/Release/whisper-cli" becomes "extracted/whisper-cli". The five bad names and the
  // link leave nothing behind, and the downloaded archive is gone too.
  EXPECT_EQ(filesUnder(base()), (QStringList{"extracted/libwhisper.so", "extracted/whisper-cli", "ggml-base.en.bin"}));
  const WhisperCliStatus status = taskResult(WhisperCliSetup::readStatus());
  ASSERT_TRUE(status.complete());
  EXPECT_EQ(*status.binaryPath, base() + "/extracted/whisper-cli");
  // Python stored this entry without an execute permission, so the set-up has to add it after
  // unpacking.
  EXPECT_TRUE(QFileInfo(*status.binaryPath).isExecutable());
  EXPECT_TRUE(WhisperCliSetup::programStillVerified(*status.binaryPath));
  QFile tampered(*status.binaryPath);
  ASSERT_TRUE(tampered.open(QIODevice::Append));
  // The added line is a Python comment. The script would still run as before, so the digest alone
  // gives the change away.
  tampered.write("\n# changed\n");
  tampered.close();
  EXPECT_FALSE(WhisperCliSetup::programStillVerified(*status.binaryPath)) << "a changed program no longer runs";

  // Again with both in place: nothing is fetched, the model step still reports.
  backend.clearLog();
  const SetupRun again = runSetup();
  EXPECT_TRUE(again.ok);
  EXPECT_EQ(again.statuses, QStringList{t.text(tx::whisperSetupDownloadingModel)});
  EXPECT_TRUE(backend.requests().isEmpty());

  ASSERT_TRUE(runTask(WhisperCliSetup::clear()));
  // Folders are listed as well as files, so an empty "extracted" left behind would fail this.
  EXPECT_EQ(QDir(base()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
  EXPECT_FALSE(taskResult(WhisperCliSetup::readStatus()).binaryPath.has_value());
  EXPECT_FALSE(taskResult(WhisperCliSetup::readStatus()).modelPath.has_value());
}

// The size must be above the minimum, not equal to it: a file of exactly kMinModelBytes is fetched
// again, and one byte more is accepted without a request.
TEST_F(WhisperSetupTest, AModelOfExactly100MiBIsFetchedAgainAndOneByteMoreIsKept) {
  struct Case {
    qint64 size;
    bool fetched;
  };
  for (const Case c : {Case{WhisperCliSetup::kMinModelBytes, true}, Case{WhisperCliSetup::kMinModelBytes + 1, false}}) {
    SCOPED_TRACE(c.size);
    QFile model(WhisperCliSetup::baseFolder() + "/ggml-base.en.bin");
    ASSERT_TRUE(model.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Sets the length without writing any content, which is enough because an existing model is
    // judged by its size here.
    ASSERT_TRUE(model.resize(c.size));
    model.close();
    // Cleared for each row, so the count below belongs to this size alone.
    backend.clearLog();
    ASSERT_TRUE(taskResult(WhisperCliSetup::downloadModel({}), Millis(60000)).endsWith("ggml-base.en.bin"));
    EXPECT_EQ(backend.requestsTo("/models/ggml-base.en.bin").size(), c.fetched ? 1 : 0);
  }
}

TEST_F(WhisperSetupTest, TwoSetUpsAtOnceSendOneRequestEach) {
  // Declared before both tasks, whose callbacks hold a reference to it, and still there when they
  // finish.
  std::vector<QString> errors;
  auto first = start(WhisperCliSetup::runFullSetup([&](const QString& e) { errors.push_back(e); }, {}, {}));
  // Started before the first has been waited for, so the two overlap. Both must succeed on one
  // download of each file, and the callbacks for progress and status may be left empty.
  auto second = start(WhisperCliSetup::runFullSetup([&](const QString& e) { errors.push_back(e); }, {}, {}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.done() && second.done(); }, 60000));
  EXPECT_TRUE(first.value() && second.value());
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(backend.requestsTo("/release/whisper-bin.zip").size(), 1);
  EXPECT_EQ(backend.requestsTo("/models/ggml-base.en.bin").size(), 1);
}

TEST_F(WhisperSetupTest, APlatformWithoutASourceOrADigestDownloadsNoProgramAndOffersTheUsersOwn) {
  const AppLocalizations& t = HalvixTexts::current();
  struct Case {
    QString url;
    QString sha;
    QString message;
  };
  // The first row has no address at all. The second has a working address but no digest, and is
  // refused with a message of its own before anything is downloaded.
  for (const Case& c : {Case{"", "", t.text(tx::whisperSetupNoProgramSource)},
                        Case{backend.url("/release/whisper-bin.zip").toString(), "", t.text(tx::whisperSetupProgramNotPinned)}}) {
    useSources(c.url, c.sha);
    const SetupRun run = runSetup();
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.errors, QStringList{t.text(tx::whisperSetupFailed, c.message)});
  }
  // The model is not requested either: a set-up that cannot get its program stops before the model
  // step.
  EXPECT_TRUE(backend.requests().isEmpty());

  // The user's own build: recorded once it answers --help.
  const QString own = work.filePath("whisper-cli");
  // This is the script that makeArchive left in the folder. It was written without the execute
  // permission, and the check has to run it.
  ASSERT_TRUE(QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
  EXPECT_FALSE(taskResult(WhisperCliSetup::chooseLocalProgram(work.filePath("missing"))));
  // Programs that run but are not whisper-cli are not kept.
  const auto script = [&](const QString& name, const QByteArray& body) {
    const QString path = work.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The body runs under sh, so a line such as "exit 0" is a complete program.
    file.write("#!/bin/sh\n" + body);
    file.close();
    EXPECT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    return path;
  };
  // All four end with 0, so a clean exit is not enough. "other-help" has a usage line and --model
  // but another name, and "half" lists both options on stderr without a usage line.
  const QString others[] = {
      "/bin/true",
      script("silent", "exit 0\n"),
      script("other-help", "echo 'usage: other [options] --model NAME'\nexit 0\n"),
      script("half", "echo '--model FNAME --file FNAME' >&2\nexit 0\n"),
  };
  for (const QString& other : others) {
    EXPECT_FALSE(taskResult(WhisperCliSetup::chooseLocalProgram(other), Millis(10000))) << other.toStdString();
    // Asked after each refusal, so a program recorded by mistake is caught at the row that caused
    // it.
    EXPECT_FALSE(taskResult(WhisperCliSetup::getBinaryPath()).has_value()) << other.toStdString();
  }
  ASSERT_TRUE(taskResult(WhisperCliSetup::chooseLocalProgram(own), Millis(10000)));
  // The user's program stays where it is: the recorded path is the one that was chosen, not a copy
  // under the set-up's folder.
  EXPECT_EQ(taskResult(WhisperCliSetup::getBinaryPath()), std::optional(own));
  EXPECT_TRUE(WhisperCliSetup::programStillVerified(own));

  // Deleted by hand: the stale preference goes.
  ASSERT_TRUE(QFile::remove(own));
  // This call is what notices the missing file and removes the preference, so it has to come
  // before the check below.
  EXPECT_FALSE(taskResult(WhisperCliSetup::getBinaryPath()).has_value());
  EXPECT_FALSE(Preferences::instance().getString(WhisperCliSetup::binPathPreference).has_value());
}

// An empty result means the entry is refused. Flattening keeps the last part of a name, and
// dropTopFolder removes the first, so "top/voices/en.onnx" becomes "voices/en.onnx" and "top"
// leaves nothing. A backslash separates folders just as a slash does. A name such as "../x" is
// refused outright and not flattened to "x", and the same goes for "./x".
TEST(SafeExtractorTest, EntryNamesThatCouldEscapeAreRefused) {
  using L = SafeExtractOptions::Layout;
  struct Case {
    const char* name;
    L layout;
    const char* path;
  };
  for (const Case& c : {Case{"a/b/whisper-cli", L::flatten, "whisper-cli"}, Case{"a\\b\\main.exe", L::flatten, "main.exe"},
                        Case{"../x", L::flatten, ""}, Case{"..\\x", L::flatten, ""}, Case{"/abs", L::flatten, ""},
                        Case{"\\abs", L::flatten, ""}, Case{"C:\\x", L::flatten, ""}, Case{"./x", L::flatten, ""},
                        Case{"top/voices/en.onnx", L::dropTopFolder, "voices/en.onnx"},
                        Case{"top", L::dropTopFolder, ""}, Case{"top/../../x", L::dropTopFolder, ""}}) {
    EXPECT_EQ(SafeExtractor::safeRelativePath(QString::fromLatin1(c.name), c.layout), QString::fromLatin1(c.path)) << c.name;
  }
}
