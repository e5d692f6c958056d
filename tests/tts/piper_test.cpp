// Piper voices against the TLS fake backend: the program comes from a
// release archive made at test time and is only installed, never run; each
// voice is its model and description, named safely from the address.

#include "support/test_world.h"
#include "tts/tts_archives.h"

#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/local_ai/download_integrity.h"
#include "core/local_ai/verified_download.h"
#include "core/voice_assist/tts/piper/piper_tts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "support/qt_printers.h"

namespace {



}  // namespace

// Each test registers replies on the fake backend, asks PiperTts to install a voice, then looks at
// the files below the support folder, the requests in the log and the progress values. SetUp
// serves a program archive and pins its SHA-256 through the build settings, so a test that wants
// another archive or pin sets it before it installs. The address from serveModel() is both what is
// installed and the key for asking about the voice or deleting it. The program comes before the
// voice, so a failure there shows as a voice that is not requested.
class PiperTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    // Two ordinary entries, one that climbs with .. and one link to a path outside. An install
    // from this archive has to succeed in spite of the last two.
    useArchive(writeArchive(ArchiveFormat::tarGz, {{"piper/piper", "#!/bin/sh\nexit 0\n" + noise(4096)},
                                                   {"piper/espeak-ng-data/phontab", noise(512)},
                                                   {"piper/../../outside", "x"},
                                                   {"piper/lib", {}, "/etc/passwd"}}));
  }
  // The digest is taken from the very bytes that are served, so the pin matches until a test
  // overwrites it. A test may call this again to replace the archive from SetUp, pin included.
  void useArchive(const QByteArray& archive) {
    backend.on("GET", "/release/piper_linux_x86_64.tar.gz", FakeReply::raw(200, archive, "application/gzip"));
    // Both keys go into a copy of the present overrides, so whatever else is set there is handed
    // back with them.
    QJsonObject o = BuildSettings::instance().overrides();
    o.insert("piperArchiveUrl.linux-x64", backend.url("/release/piper_linux_x86_64.tar.gz").toString());
    o.insert("piperArchiveSha256.linux-x64",
             QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex()));
    BuildSettings::instance().setOverrides(o);
  }
  // The size is exact, which the tests at the one-mebibyte limit need. The digest test hashes a
  // second noise(kMiB + 1), so noise() has to give the same bytes for the same count.
  QString serveModel(const QString& path, qint64 bytes) {
    backend.on("GET", path, FakeReply::raw(200, noise(bytes), "application/octet-stream"));
    // 300 spaces and two braces make 302 bytes: still valid JSON, and above the 256 bytes below
    // which a download is deleted.
    backend.on("GET", path + ".json", FakeReply::raw(200, QByteArray(300, ' ') + "{}", "application/json"));
    return backend.url(path).toString();
  }
  // A task without a value counts as false. A digest mismatch is not folded into that false:
  // DownloadDigestError passes through to the test.
  bool install(const QString& url) {
    progress.clear();
    return runTask(PiperTts::instance().installVoice(url, [this](int p) { progress << p; }), Millis(30000)).value_or(false);
  }
  QString piper() const { return AppPaths::supportDir() + "/piper"; }

  QList<int> progress;
};

TEST_F(PiperTest, TheProgramIsUnpackedOnceAndTheVoiceFillsSeventyToNinetyEight) {
  const QString url = serveModel("/voices/en_US-amy-medium.onnx", kMiB + 1);
  ASSERT_TRUE(install(url));
  // The list is exact, so a leftover archive in bin would show. So would the climbing entry: from
  // bin, piper/../../outside lands beside bin, which is still under this folder.
  EXPECT_EQ(filesUnder(piper()), (QStringList{"bin/piper/espeak-ng-data/phontab", "bin/piper/piper",
                                              "voices/en_US-amy-medium.onnx", "voices/en_US-amy-medium.onnx.json"}));
  // The program is not started here, so the owner's execute bit is what tells that it could be.
  EXPECT_TRUE(QFileInfo(piper() + "/bin/piper/piper").permissions() & QFileDevice::ExeOwner);
  EXPECT_FALSE(QFileInfo::exists(AppPaths::supportDir() + "/outside"));
  EXPECT_TRUE(progress.contains(70));
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(runTask(PiperTts::instance().isBinaryReady()).value_or(false));

  // Once the program is there: nothing below 70, the model from 70 to 98.
  const QString second = serveModel("/voices/fa_IR-amir-medium.onnx", kMiB + 1);
  // Without this the request from the first install would still be in the log and fail the next
  // check.
  backend.clearLog();
  ASSERT_TRUE(install(second));
  EXPECT_TRUE(backend.requestsTo("/release/piper_linux_x86_64.tar.gz").isEmpty());
  // min_element below is dereferenced, which needs at least one value.
  ASSERT_FALSE(progress.isEmpty());
  EXPECT_GE(*std::min_element(progress.begin(), progress.end()), 70);
  // The closing 100 is taken off so that the highest value left is the model's own.
  progress.removeLast();
  EXPECT_LE(*std::max_element(progress.begin(), progress.end()), 98);
  EXPECT_TRUE(runTask(PiperTts::instance().isVoiceInstalled(second)).value_or(false));
}

TEST_F(PiperTest, AnArchiveWithoutTheProgramInstallsNoVoice) {
  // This archive's digest is pinned too, so the install fails for what the archive holds and not
  // for a mismatch.
  useArchive(writeArchive(ArchiveFormat::tarGz, {{"piper/readme.txt", noise(1024)}}));
  const QString url = serveModel("/voices/en_US-amy-medium.onnx", kMiB + 1);
  EXPECT_FALSE(install(url));
  EXPECT_TRUE(backend.requestsTo("/voices/en_US-amy-medium.onnx").isEmpty());
  EXPECT_FALSE(QFileInfo::exists(piper() + "/bin/piper.tgz")) << "the archive goes";
}

TEST_F(PiperTest, OnlyAModelAboveOneMebibyteCountsAndShortDownloadsAreDeleted) {
  struct Case {
    const char* path;
    qint64 bytes;
    bool installed;
  };
  // 1,048,576 bytes do not count and 1,048,577 do: the model must be larger than the limit, not
  // equal to it. 255 is one byte short of the size that is kept at all.
  for (const Case& c : {Case{"/v/exact.onnx", kMiB, false}, Case{"/v/more.onnx", kMiB + 1, true},
                        Case{"/v/tiny.onnx", 255, false}}) {
    const QString url = serveModel(c.path, c.bytes);
    EXPECT_EQ(install(url), c.installed) << c.path;
    // No answer reads as true here, which fails the two cases that expect false.
    EXPECT_EQ(runTask(PiperTts::instance().isVoiceInstalled(url)).value_or(true), c.installed) << c.path;
  }
  EXPECT_FALSE(QFileInfo::exists(piper() + "/voices/tiny.onnx")) << "fewer than 256 bytes is deleted";
}

TEST_F(PiperTest, TheProgramIsFetchedOnlyAsTheBuildItsPinnedDigestNames) {
  const QString url = serveModel("/voices/en_US-amy-medium.onnx", kMiB + 1);
  QJsonObject o = BuildSettings::instance().overrides();
  o.insert("piperArchiveSha256.linux-x64", "");
  BuildSettings::instance().setOverrides(o);
  EXPECT_FALSE(install(url)) << "no pin, no program";
  EXPECT_TRUE(backend.requestsTo("/release/piper_linux_x86_64.tar.gz").isEmpty());

  // 64 hex digits are the length of a SHA-256, so this is a pin like any other and fails by
  // comparison, after the download. An empty pin gives false; a wrong one throws.
  o.insert("piperArchiveSha256.linux-x64", QString(64, u'0'));
  BuildSettings::instance().setOverrides(o);
  EXPECT_THROW(install(url), DownloadDigestError) << "another build is refused, and said to be";
  EXPECT_EQ(filesUnder(piper()), QStringList()) << "nothing of it is kept";
}

TEST_F(PiperTest, AVoiceModelIsKeptOnlyWhenItHasTheDigestItsEntryStates) {
  const QString url = serveModel("/v/pinned.onnx", kMiB + 1);
  const QString digest = QString::fromLatin1(QCryptographicHash::hash(noise(kMiB + 1), QCryptographicHash::Sha256).toHex());
  // No callback is set, so the install also has to work with nobody following its progress.
  const PiperTts::ProgressCallback none;
  const auto installWith = [&](const QString& sha) {
    return runTask(PiperTts::instance().installVoice(url, none, sha), Millis(30000)).value_or(false);
  };
  EXPECT_THROW(installWith(QString(64, u'0')), DownloadDigestError) << "said, not answered as a plain false";
  EXPECT_FALSE(QFileInfo::exists(piper() + "/voices/pinned.onnx"));
  EXPECT_FALSE(QFileInfo::exists(piper() + "/voices/pinned.onnx.part"));
  EXPECT_TRUE(installWith(digest.toUpper())) << "hex in either case";
}

TEST_F(PiperTest, PlainHttpIsRefusedBeforeAnyRequest) {
  const QString url = serveModel("/v/a.onnx", kMiB + 1);
  // The program is in place after this, so the refusal below concerns the voice's address alone.
  ASSERT_TRUE(install(url));
  backend.clearLog();
  // The name changes to b.onnx as well, because a.onnx is already installed and could be answered
  // without a download.
  EXPECT_FALSE(install(QString(url).replace("https://", "http://").replace("a.onnx", "b.onnx")));
  EXPECT_TRUE(backend.requests().isEmpty());
  const PiperTts::ProgressCallback none;
  try {
    (void)runTask(PiperTts::_download("http://example.org/x.onnx", piper() + "/x", none));
    ADD_FAILURE() << "an http address was fetched";
  } catch (const DownloadIntegrityException& e) {
    EXPECT_EQ(e.message(), "refusing a non-HTTPS Piper download source");
  }
}

TEST_F(PiperTest, VoiceFileNamesFromTheAddressStayInTheVoiceFolder) {
  struct Case {
    const char* url;
    std::optional<QString> model;
  };
  // The name is cut after percent-decoding: ..%2F..%2Fevil.onnx becomes ../../evil.onnx and leaves
  // evil.onnx. %5C, a backslash, separates too. Space and semicolon each turn into an underscore,
  // and an address that ends in .. or in nothing gives no name.
  for (const Case& c : {Case{"https://h/voices/en_US-amy-medium.onnx?download=1", "en_US-amy-medium.onnx"},
                        Case{"https://h/a/..%2F..%2Fevil.onnx", "evil.onnx"},
                        Case{"https://h/a/%2E%2E", std::nullopt},
                        Case{"https://h/a/..%5C..%5Cwin.onnx", "win.onnx"},
                        Case{"https://h/a/sp%20ace%3B.onnx", "sp_ace_.onnx"},
                        Case{"https://h/", std::nullopt}}) {
    const auto files = PiperTts::_voiceFiles(QString::fromLatin1(c.url));
    EXPECT_EQ(files ? std::optional<QString>(files->second) : std::nullopt, c.model) << c.url;
    if (files) {
      EXPECT_EQ(files->first, files->second + ".json");
    }
    const QString path = PiperTts::instance().voiceOnnxPath(QString::fromLatin1(c.url));
    EXPECT_TRUE(path.isEmpty() || path.startsWith(piper() + "/voices/")) << path.toStdString();
  }
}

TEST_F(PiperTest, DeletingRemovesTheVoiceAndAMissingOneIsSilent) {
  const QString url = serveModel("/v/a.onnx", kMiB + 1);
  ASSERT_TRUE(install(url));
  ASSERT_TRUE(runTask(PiperTts::instance().deleteVoice(url)));
  EXPECT_EQ(filesUnder(piper() + "/voices"), QStringList());
  ASSERT_TRUE(runTask(PiperTts::instance().deleteVoice(url)));
  // This address yields no file name, and deleting it must still finish quietly.
  ASSERT_TRUE(runTask(PiperTts::instance().deleteVoice("https://h/a/%2E%2E")));
  EXPECT_FALSE(runTask(OnnxTts::instance().isInstalled("onnxtts-fa")).value_or(true));
  EXPECT_FALSE(runTask(OnnxTts::instance().isInstalled("")).value_or(true));
}
