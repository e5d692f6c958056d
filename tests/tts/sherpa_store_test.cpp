// The neural voice store against the TLS fake backend: voice archives made
// at test time are installed through the verified download and the safe
// extractor, whatever their entries try; the WAV layout; loaded
// synthesisers freed when their voice goes.

#include "support/test_world.h"
#include "tts/tts_archives.h"

#include "core/config/app_paths.h"
#include "core/runtime/child_process.h"
#include "core/services/voice/voice_recorder_service.h"
#include "core/local_ai/verified_download.h"
#include "core/voice_assist/tts/engines/sherpa_tts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "support/qt_printers.h"

namespace {



// A voice as sherpa-onnx archives ship it: everything in one top folder.
QList<ArchiveItem> voiceItems(qint64 modelBytes = kMiB + 1) {
  // Order matters: the test without tokens removes the item at index 2, which is tokens.txt. The
  // default model size is one byte over the limit, the smallest that counts as installed.
  return {{"vits-piper-en/en-model.onnx", noise(modelBytes)},
          {"vits-piper-en/en-model.onnx.json", "{}"},
          {"vits-piper-en/tokens.txt", "a 1\nb 2\n"},
          {"vits-piper-en/espeak-ng-data/phontab", "x"}};
}

// Counts its own destruction in a counter shared with the test, which can still read it once the
// object is gone. The counter is atomic because the freeing need not happen on the test's thread.
struct CountedSynthesizer : NeuralSynthesizer {
  explicit CountedSynthesizer(std::shared_ptr<std::atomic<int>> freed) : freed(std::move(freed)) {}
  ~CountedSynthesizer() override { ++*freed; }
  std::optional<SynthesizedAudio> generate(const QString& text) override {
    // 100 samples for each character, so the size of the WAV file tells how much text reached the
    // synthesiser.
    return SynthesizedAudio{std::vector<float>(size_t(text.size()) * 100, 0.25f), 16000};
  }
  std::shared_ptr<std::atomic<int>> freed;
};

}  // namespace

class SherpaStoreTest : public TestWorld {
protected:
  QString serve(const QString& path, const QByteArray& body) {
    backend.on("GET", path, FakeReply::raw(200, body, "application/octet-stream"));
    return backend.url(path).toString();
  }
  // Without a digest the archive is taken unpinned. A mismatch comes out as DownloadDigestError
  // and not as false, so a test of a wrong digest has to expect the throw. The progress list is
  // emptied first and holds the values of one install.
  bool install(const QString& id, const QString& url, std::optional<QString> sha = std::nullopt) {
    progress.clear();
    return runTask(SherpaTts::instance().install(id, url, [this](int p) { progress << p; }, sha), Millis(30000))
        .value_or(false);
  }
  QString root() const { return AppPaths::supportDir() + "/sherpa_tts"; }
  // The question mark stands for a query that gave no answer. It keeps such a query from looking
  // like an empty store.
  QStringList installed() { return runTask(SherpaTts::instance().listInstalledIds()).value_or(QStringList{"?"}); }

  QList<int> progress;
};

TEST_F(SherpaStoreTest, AVoiceUnpacksIntoItsFolderWithoutTheTopFolderAndLeavesNoArchive) {
  // The format's number becomes part of the id, and the list of installed voices below expects 0,
  // 1 and 2, so it depends on the numbering of ArchiveFormat.
  for (ArchiveFormat format : {ArchiveFormat::tarBz2, ArchiveFormat::tarGz, ArchiveFormat::zip}) {
    const QString id = QStringLiteral("sherpa-en-amy%1").arg(int(format));
    // The address has no file ending and the content type is the same for the three formats, so
    // the store has to recognise the format from the bytes.
    ASSERT_TRUE(install(id, serve("/voices/" + id, writeArchive(format, voiceItems())))) << id;
    EXPECT_EQ(filesUnder(root() + "/" + id),
              (QStringList{"en-model.onnx", "en-model.onnx.json", "espeak-ng-data/phontab", "tokens.txt"}));
    // The download fills the range up to 80, so the first value cannot lie above it.
    EXPECT_LE(progress.front(), 80);
    EXPECT_EQ(progress.back(), 100);
    // 80 and 84 must both be reported on the way to 100, and the sorted check after it lets a
    // value repeat but not fall back.
    EXPECT_TRUE(progress.contains(80) && progress.contains(84));
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  }
  // Hidden files are listed too, so a temporary archive with a leading dot would be found.
  EXPECT_EQ(QDir(root()).entryList(QDir::Files | QDir::Hidden), QStringList()) << "no archive or part file left";
  EXPECT_EQ(installed(), (QStringList{"sherpa-en-amy0", "sherpa-en-amy1", "sherpa-en-amy2"}));
  EXPECT_EQ(SherpaTts::_modelFile("sherpa-en-amy0"), root() + "/sherpa-en-amy0/en-model.onnx") << "not the .onnx.json";
}

TEST_F(SherpaStoreTest, EntriesThatClimbOutAreRefusedAndLoggedWhileTheRestUnpacks) {
  QList<ArchiveItem> items = voiceItems();
  // These entries do not share the top folder vits-piper-en, and still the expected list shows
  // that folder taken off the good ones. The refused entries do not fail the install either: it
  // returns true and the voice is usable.
  items << ArchiveItem{"vits/../../escaped.txt", "x"} << ArchiveItem{"/tmp/absolute.txt", "x"}
        << ArchiveItem{"vits/link", {}, "/etc/passwd"} << ArchiveItem{"vits/../../../outside", "x"};
  ASSERT_TRUE(install("sherpa-en-amy", serve("/v.tar.bz2", writeArchive(ArchiveFormat::tarBz2, items))));
  EXPECT_EQ(filesUnder(root() + "/sherpa-en-amy"),
            (QStringList{"en-model.onnx", "en-model.onnx.json", "espeak-ng-data/phontab", "tokens.txt"}));
  // Two places are checked because the target depends on when the top folder is taken off. With
  // vits dropped first, ../../escaped.txt leads from the voice folder to the support folder; with
  // vits kept, the same entry ends in root().
  EXPECT_FALSE(QFileInfo::exists(AppPaths::supportDir() + "/escaped.txt"));
  EXPECT_FALSE(QFileInfo::exists(root() + "/escaped.txt"));
  EXPECT_FALSE(QFileInfo::exists("/tmp/absolute.txt"));
}

TEST_F(SherpaStoreTest, DownloadsThatAreNotWholeAndProvenLeaveNothing) {
  const QByteArray archive = writeArchive(ArchiveFormat::tarBz2, voiceItems());
  const QString url = serve("/v.tar.bz2", archive);
  const QString digest = QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex());
  struct Case {
    const char* name;
    QString url;
    std::optional<QString> sha;
    bool requested;
    bool refusedByDigest;  // passed on to say so, not answered as a plain false
  };
  // The cases stop at different stages: plain http before a request is made, the wrong digest
  // after the download and with an exception, and the 1000 bytes after the download with a plain
  // false.
  for (const Case& c : {Case{"plain http", QString(url).replace("https://", "http://"), std::nullopt, false, false},
                        Case{"wrong digest", url, QString(64, u'0'), true, true},
                        Case{"too small", serve("/small", QByteArray(1000, 'x')), std::nullopt, true, false}}) {
    backend.clearLog();
    if (c.refusedByDigest)
      EXPECT_THROW(install("sherpa-en-amy", c.url, c.sha), DownloadDigestError) << c.name;
    else
      EXPECT_FALSE(install("sherpa-en-amy", c.url, c.sha)) << c.name;
    EXPECT_EQ(!backend.requests().isEmpty(), c.requested) << c.name;
    // Checked after each case, since the three share one id: what one left behind would be there
    // for the next.
    EXPECT_EQ(filesUnder(root()), QStringList()) << c.name;
  }
  // The same id and address that were refused above now succeed, so an earlier refusal does not
  // block a later install.
  EXPECT_TRUE(install("sherpa-en-amy", url, digest)) << "the pinned digest";
}

TEST_F(SherpaStoreTest, AVoiceCountsAsInstalledWithAModelAboveOneMebibyteAndItsTokens) {
  struct Case {
    const char* id;
    QList<ArchiveItem> items;
    bool installed;
  };
  QList<ArchiveItem> noTokens = voiceItems();
  // Index 2 is tokens.txt in the list from voiceItems().
  noTokens.removeAt(2);
  // The size rule is strict: a model of exactly 1,048,576 bytes is refused and one byte more is
  // accepted. The third voice has a model that is large enough and fails for its missing tokens
  // alone.
  for (const Case& c : {Case{"exact", voiceItems(kMiB), false}, Case{"one-more", voiceItems(kMiB + 1), true},
                        Case{"no-tokens", noTokens, false}}) {
    const QString url = serve(QStringLiteral("/%1.tar.bz2").arg(c.id), writeArchive(ArchiveFormat::tarBz2, c.items));
    EXPECT_EQ(install(c.id, url), c.installed) << c.id;
  }
  // A voice whose install gave false must not turn up in the list either.
  EXPECT_EQ(installed(), QStringList{"one-more"});
}

TEST_F(SherpaStoreTest, IdsWithSeparatorsOrDotsAreRefusedAndNothingOutsideIsTouched) {
  // From the voice store, ../keep names exactly this folder, so a deleteVoice that followed the id
  // would remove a file the test can look for.
  QDir().mkpath(AppPaths::supportDir() + "/keep");
  QFile keep(AppPaths::supportDir() + "/keep/file");
  ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
  keep.close();
  const QString url = serve("/v.tar.bz2", writeArchive(ArchiveFormat::tarBz2, voiceItems()));
  // Ids are used as folder names below root(): .. would be its parent, while . and the empty id
  // would be root() itself and take every voice along when deleted. Both kinds of slash and the
  // space are refused as well.
  for (const char* id : {"../keep", "a/b", ".", "..", "", "a\\b", "x y"}) {
    backend.clearLog();
    EXPECT_FALSE(SherpaTts::isValidVoiceId(QString::fromLatin1(id))) << id;
    EXPECT_FALSE(install(QString::fromLatin1(id), url)) << id;
    EXPECT_TRUE(backend.requests().isEmpty()) << id;
    ASSERT_TRUE(runTask(SherpaTts::instance().deleteVoice(QString::fromLatin1(id))));
    // No answer reads as true and fails, so the store has to say outright that the voice is not
    // installed.
    EXPECT_FALSE(runTask(SherpaTts::instance().isInstalled(QString::fromLatin1(id))).value_or(true)) << id;
  }
  EXPECT_TRUE(QFileInfo::exists(AppPaths::supportDir() + "/keep/file"));
  // Dots are fine inside an id, as in a version number; it is the ids made of dots alone that are
  // refused above.
  EXPECT_TRUE(SherpaTts::isValidVoiceId("sherpa-fa-amir_v1.2"));
}

TEST_F(SherpaStoreTest, DeletingAVoiceFreesItsSynthesiserAndItsFolder) {
  auto freed = std::make_shared<std::atomic<int>>(0);
  auto loads = std::make_shared<std::atomic<int>>(0);
  // The store is a singleton and can hold the loader beyond this test, so the lambda owns the
  // counters through shared pointers and does not refer to local variables.
  SherpaTts::instance().setSynthesizerLoader([freed, loads](const NeuralVoiceFiles& files) -> std::unique_ptr<NeuralSynthesizer> {
    EXPECT_TRUE(files.model.endsWith("en-model.onnx"));
    EXPECT_TRUE(files.dataDir.endsWith("espeak-ng-data"));
    ++*loads;
    return std::make_unique<CountedSynthesizer>(freed);
  });
  ASSERT_TRUE(install("sherpa-en-amy", serve("/v.tar.bz2", writeArchive(ArchiveFormat::tarBz2, voiceItems()))));
  // The spaces are trimmed before synthesis. Hi is 2 characters, so 200 samples of 2 bytes and the
  // 44-byte header make 444 bytes; with the spaces it would be 844.
  const auto wav = runTask(SherpaTts::instance().synthesizeToFile("sherpa-en-amy", " Hi "));
  // Two levels: the outer optional says that the task finished, the inner one that it made a file.
  ASSERT_TRUE(wav && *wav);
  QFile file(**wav);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.size(), 44 + 2 * 200);
  // What is spoken can be private, so the file must not be readable by the group or by others.
  EXPECT_EQ(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
  file.close();
  QFile::remove(**wav);
  EXPECT_TRUE(runTask(SherpaTts::instance().synthesizeToFile("sherpa-en-amy", "again")).value_or(std::nullopt));
  EXPECT_EQ(loads->load(), 1) << "loaded once";
  ASSERT_TRUE(runTask(SherpaTts::instance().deleteVoice("sherpa-en-amy")));
  // The synthesiser may be freed a little after deleteVoice has finished, so the test waits for
  // the count.
  ASSERT_TRUE(QTest::qWaitFor([&] { return freed->load() == 1; }, 2000));
  EXPECT_FALSE(QFileInfo::exists(root() + "/sherpa-en-amy"));
  const auto gone = runTask(SherpaTts::instance().synthesizeToFile("sherpa-en-amy", "gone"));
  // The task has to finish and answer with no file. A task that did not finish would leave the
  // outer optional empty and stop here.
  ASSERT_TRUE(gone);
  EXPECT_EQ(*gone, std::nullopt) << "a deleted voice is not installed";
  // The second synthesis also made a file, and its path was not kept, so the clip folder is
  // emptied.
  const QDir speech(VoiceRecorderService::clipFolder());
  for (const QString& left : speech.entryList(QDir::Files)) QFile::remove(speech.filePath(left));
}

TEST(SherpaWavTest, SamplesBecomeSixteenBitPcmBehindAFortyFourByteHeader) {
  // The four samples cover a value beyond full scale, full scale itself, and a half on each side
  // of zero, where rounding shows.
  const QByteArray wav = SherpaTts::_floatPcmToWav({1.5f, -1.0f, 0.5f, -0.5f}, 22050);
  ASSERT_EQ(wav.size(), 44 + 8);
  // memcpy reads at any offset without regard to alignment. The numbers in a WAV file are
  // little-endian, so the values come out right on a little-endian machine.
  const auto u32 = [&](int at) { quint32 v; std::memcpy(&v, wav.constData() + at, 4); return v; };
  const auto s16 = [&](int at) { qint16 v; std::memcpy(&v, wav.constData() + at, 2); return v; };
  EXPECT_EQ(wav.left(4), "RIFF");
  // The RIFF size leaves out its own first 8 bytes: 52 bytes in all, less 8, is 44.
  EXPECT_EQ(u32(4), 36u + 8u);
  EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32(16), 16u);
  EXPECT_EQ(s16(20), 1);
  EXPECT_EQ(s16(22), 1);
  EXPECT_EQ(u32(24), 22050u);
  // Bytes per second: 22050 samples of one channel at 2 bytes each.
  EXPECT_EQ(u32(28), 44100u);
  EXPECT_EQ(s16(32), 2);
  EXPECT_EQ(s16(34), 16);
  EXPECT_EQ(wav.mid(36, 4), "data");
  EXPECT_EQ(u32(40), 8u);
  // The scale is 32767 on both sides, so -1.0 gives -32767 and not -32768. 1.5 is clipped to full
  // scale first; unclipped it would not fit in 16 bits. 0.5 gives 16383.5, which rounds away from
  // zero to 16384.
  EXPECT_EQ((std::vector<int>{s16(44), s16(46), s16(48), s16(50)}), (std::vector<int>{32767, -32767, 16384, -16384}));
  // No samples still give a complete header, with a data size of 0, and not an empty result.
  const QByteArray silent = SherpaTts::_floatPcmToWav({}, 16000);
  EXPECT_EQ(silent.size(), 44);
  quint32 dataSize;
  std::memcpy(&dataSize, silent.constData() + 40, 4);
  EXPECT_EQ(dataSize, 0u);
}

TEST_F(SherpaStoreTest, WithoutTheLibraryAVoiceGivesNoSpeechAndNothingCrashes) {
  QString why;
  // Skips where the library is found; the two tests that need the library skip where it is not.
  // Each machine therefore runs one side or the other.
  if (SherpaTts::bindingsAvailable(&why)) GTEST_SKIP() << "sherpa-onnx is present here";
  EXPECT_FALSE(why.isEmpty());
  ASSERT_TRUE(install("sherpa-en-amy", serve("/v.tar.bz2", writeArchive(ArchiveFormat::tarBz2, voiceItems()))));
  // An optional without a value does not equal false, so speak has to finish and say no; a task
  // that hangs fails the test.
  EXPECT_EQ(runTask(SherpaTts::instance().speak("sherpa-en-amy", "Hello")), false);
}

TEST_F(SherpaStoreTest, WithTheLibraryAVoiceWithMissingFilesGivesNoSynthesiser) {
  QString why;
  if (!SherpaTts::bindingsAvailable(&why)) GTEST_SKIP() << "sherpa-onnx is not beside the program: " << why.toStdString();
  // The loader answers missing files with a null pointer, so callers have to test what they get
  // before using it.
  EXPECT_EQ(loadSherpaSynthesizer(NeuralVoiceFiles{root() + "/none/model.onnx", root() + "/none/tokens.txt", QString()}),
            nullptr);
  // A voice whose model is no model: refused by the library, not a crash.
  ASSERT_TRUE(install("sherpa-en-amy", serve("/v.tar.bz2", writeArchive(ArchiveFormat::tarBz2, voiceItems()))));
  EXPECT_EQ(runTask(SherpaTts::instance().speak("sherpa-en-amy", "Hello")), false);
}

namespace {

// A graph of the shape the library's VITS loader takes (the piper form: x,
// x_length and scales in, y out, with the metadata it reads), padded past
// the store's least model size with numbers that do not compress. It sings
// a tone per phoneme.
const char* kTinyVitsGraph = R"(import random, sys, onnx
from onnx import helper as h, TensorProto as T
nodes = [
    h.make_node("Cast", ["x"], ["xf"], to=T.FLOAT),
    h.make_node("Reshape", ["xf", "shape3"], ["x3"]),
    h.make_node("Tile", ["x3", "repeats"], ["tiled"]),
    h.make_node("Mul", ["tiled", "step"], ["phase"]),
    h.make_node("Sin", ["phase"], ["wave"]),
    h.make_node("Mul", ["wave", "gain"], ["loud"]),
    h.make_node("Cast", ["x_length"], ["lf"], to=T.FLOAT),
    h.make_node("ReduceSum", ["lf"], ["ls"], keepdims=1),
    h.make_node("ReduceSum", ["scales"], ["ss"], keepdims=1),
    h.make_node("ReduceSum", ["pad"], ["ps"], keepdims=1),
    h.make_node("Add", ["ls", "ss"], ["side0"]),
    h.make_node("Add", ["side0", "ps"], ["side"]),
    h.make_node("Mul", ["side", "zero"], ["nothing"]),
    h.make_node("Add", ["loud", "nothing"], ["y"]),
]
inits = [
    h.make_tensor("shape3", T.INT64, [3], [1, 1, -1]),
    h.make_tensor("repeats", T.INT64, [3], [1, 1, 256]),
    h.make_tensor("step", T.FLOAT, [], [0.05]),
    h.make_tensor("gain", T.FLOAT, [], [0.3]),
    h.make_tensor("zero", T.FLOAT, [], [0.0]),
    h.make_tensor("pad", T.FLOAT, [300000], [random.random() for _ in range(300000)]),
]
graph = h.make_graph(nodes, "tiny-vits",
    [h.make_tensor_value_info("x", T.INT64, [1, "L"]),
     h.make_tensor_value_info("x_length", T.INT64, [1]),
     h.make_tensor_value_info("scales", T.FLOAT, [3])],
    [h.make_tensor_value_info("y", T.FLOAT, [1, 1, "S"])], inits)
model = h.make_model(graph, opset_imports=[h.make_opsetid("", 13)])
model.ir_version = 7
for k, v in {"model_type": "vits", "comment": "piper", "language": "English", "voice": "en-us",
             "has_espeak": "1", "n_speakers": "1", "sample_rate": "16000", "add_blank": "0"}.items():
    e = model.metadata_props.add(); e.key = k; e.value = v
onnx.checker.check_model(model)
onnx.save(model, sys.argv[1])
)";

// Piper's symbols: padding, start and end, then the phonemes espeak-ng writes.
QByteArray tinyVitsTokens() {
  // The position in this list is the symbol's id. A symbol put in the middle shifts the ids of all
  // that follow, so additions belong at the end unless the ids are meant to change.
  const QStringList symbols = {"_", "^", "$", " ", "!", ",", ".", "?", "a", "b", "d", "e", "f", "h", "i", "j",
                               "k", "l", "m", "n", "o", "p", "r", "s", "t", "u", "v", "w", "z", "\u00e6",
                               "\u00f0", "\u014b", "\u0251", "\u0254", "\u0259", "\u025a", "\u025b",
                               "\u025c", "\u0261", "\u026a", "\u0279", "\u027e", "\u0283", "\u028a",
                               "\u028c", "\u0292", "\u0294", "\u02c8", "\u02cc", "\u02d0", "\u03b8",
                               "\u1d7b", "\u0250", "\u0268"};
  QByteArray out;
  // One line for each symbol, then a space and its id: the ninth symbol gives "a 8". The space is
  // a symbol too, so its line begins with two spaces before the 3.
  for (qsizetype i = 0; i < symbols.size(); ++i) out += symbols[i].toUtf8() + ' ' + QByteArray::number(i) + '\n';
  return out;
}

// Exists on 64-bit x86 Debian and its relatives; elsewhere the test below skips.
const char* kDebianEspeakData = "/usr/lib/x86_64-linux-gnu/espeak-ng-data";

}  // namespace

TEST_F(SherpaStoreTest, WithTheLibraryATinyVitsGraphIsSynthesisedAndPlayedEndToEnd) {
  QString why;
  if (!SherpaTts::bindingsAvailable(&why)) GTEST_SKIP() << "sherpa-onnx is not beside the program: " << why.toStdString();
  const QString python = QStringLiteral("/usr/bin/python3");
  // Tried in a process of its own, since having Python does not mean having its onnx module.
  const ChildProcess::Result hasOnnx = ChildProcess::run({python, "-c", "import onnx"}, Millis(30000));
  if (!hasOnnx.finished || hasOnnx.exitCode != 0) GTEST_SKIP() << "Debian's python3-onnx is not installed";
  if (!QFileInfo(QString::fromLatin1(kDebianEspeakData)).isDir()) GTEST_SKIP() << "espeak-ng-data is not installed";

  QTemporaryDir work;
  QFile script(work.filePath("tiny_vits.py"));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(kTinyVitsGraph);
  // Closed before Python starts, or bytes still in the buffer would be missing from the script.
  script.close();
  const QString model = work.filePath("tiny-vits.onnx");
  const ChildProcess::Result made = ChildProcess::run({python, script.fileName(), model}, Millis(60000));
  ASSERT_TRUE(made.finished && made.exitCode == 0) << made.errorOutput.toStdString();
  QFile modelFile(model);
  ASSERT_TRUE(modelFile.open(QIODevice::ReadOnly));
  const QByteArray modelBytes = modelFile.readAll();
  // The padding alone is 300,000 floats of 4 bytes, 1,200,000 bytes against the 1,048,576 that the
  // store requires. A smaller graph would load here and then be refused by the install further
  // down.
  ASSERT_GT(modelBytes.size(), kMiB);

  // The loader by itself, with Debian's espeak-ng data as the phonemiser's.
  QFile tokens(work.filePath("tokens.txt"));
  ASSERT_TRUE(tokens.open(QIODevice::WriteOnly));
  tokens.write(tinyVitsTokens());
  tokens.close();
  auto synthesizer = loadSherpaSynthesizer(NeuralVoiceFiles{model, tokens.fileName(), QString::fromLatin1(kDebianEspeakData)});
  ASSERT_NE(synthesizer, nullptr) << "the library refused the graph";
  const std::optional<SynthesizedAudio> audio = synthesizer->generate("Hello world.");
  ASSERT_TRUE(audio.has_value());
  EXPECT_EQ(audio->sampleRate, 16000);
  ASSERT_FALSE(audio->samples.empty());
  // The library could return a full buffer of silence, so at least one sample has to be clearly
  // away from zero.
  EXPECT_TRUE(std::any_of(audio->samples.begin(), audio->samples.end(), [](float v) { return std::abs(v) > 0.01f; }));

  // Installed as a voice and spoken: synthesised on the worker, played, and
  // no speech file left behind.
  ASSERT_TRUE(install("sherpa-en-tiny", serve("/tiny.tar.gz", writeArchive(ArchiveFormat::tarGz,
                                                                            {{"tiny/tiny-vits.onnx", modelBytes},
                                                                             {"tiny/tokens.txt", tinyVitsTokens()}}))));
  // The archive carries no espeak-ng data, so the folder is linked in by hand. This has to come
  // after the install, which makes the voice folder, and before speak, which loads the voice.
  ASSERT_TRUE(QFile::link(QString::fromLatin1(kDebianEspeakData), root() + "/sherpa-en-tiny/espeak-ng-data"));
  EXPECT_EQ(runTask(SherpaTts::instance().speak("sherpa-en-tiny", "Hello world."), Millis(30000)), std::optional(true));
  EXPECT_EQ(QDir(VoiceRecorderService::clipFolder()).entryList(QStringList{"sherpatts_*"}, QDir::Files), QStringList{});
  runTask(SherpaTts::instance().stop());
}
