// sherpa-onnx's C library, loaded at run time from beside the app library:
// the client builds and runs without it, and a voice then gives no
// synthesiser (the reason is logged once). Only the library version the
// setup fetches is used; its structures are declared here as far as they
// are filled, the rest of the configuration stays zero, which the library
// reads as its defaults.

#include "core/voice_assist/tts/engines/sherpa_tts.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// b.version() must equal this string exactly, because the structures below mirror the memory
// layout of that one release. Raising it means checking every declared member against the new
// header first.
constexpr const char* kPinnedVersion = "1.13.8";

// The leading members of the library's offline synthesis configuration.
struct VitsConfig {
  // Member order and types are the binary contract here: the library reads these by offset, so a
  // member moved, dropped or widened would shift all that follow it.
  const char* model;
  const char* lexicon;
  const char* tokens;
  const char* dataDir;
  float noiseScale;
  float noiseScaleW;
  float lengthScale;
  const char* dictDir;
};

struct ModelConfigHead {
  VitsConfig vits;
  std::int32_t numThreads;
  std::int32_t debug;
  const char* provider;
};

// Read from memory the library allocated; it goes back through destroyAudio, never through delete
// or free.
struct GeneratedAudio {
  const float* samples;
  std::int32_t n;
  std::int32_t sampleRate;
};

// Room for the whole configuration of any family this version knows; what
// is not written stays zero.
constexpr std::size_t kConfigBytes = 16 * 1024;

// Either every function pointer is set together with library, or library is null and why holds the
// reason. Callers therefore test library alone before using any pointer.
struct Bindings {
  void* library = nullptr;
  QString why;
  const char* (*version)() = nullptr;
  const void* (*create)(const void* config) = nullptr;
  void (*destroy)(const void* tts) = nullptr;
  const GeneratedAudio* (*generate)(const void* tts, const char* text, std::int32_t sid, float speed) = nullptr;
  void (*destroyAudio)(const GeneratedAudio* audio) = nullptr;
};

// F is deduced from the member passed in, so the cast takes the signature declared in Bindings.
// Nothing checks it against the real function; only the name is looked up.
template <typename F>
bool bind(void* library, const char* name, F* out) {
  *out = reinterpret_cast<F>(dlsym(library, name));
  return *out != nullptr;
}

const Bindings& ensureBindings() {
  // Kept for the life of the process and never unloaded, so synthesisers may hold a reference to
  // it. call_once makes a second thread wait until the first has finished loading.
  static Bindings bindings;
  static std::once_flag once;
  std::call_once(once, [] {
    QStringList candidates;
    Dl_info info{};
    // dladdr on this very function gives the path of the binary that contains it, and the library
    // is looked for in the same folder. The bare name added afterwards leaves the search to the
    // system loader.
    if (dladdr(reinterpret_cast<void*>(&ensureBindings), &info) && info.dli_fname) {
      candidates << QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() +
                        QStringLiteral("/libsherpa-onnx-c-api.so");
    }
    candidates << QStringLiteral("libsherpa-onnx-c-api.so");
    void* library = nullptr;
    for (const QString& path : candidates) {
      // RTLD_NOW makes unresolved symbols fail here, where the reason can be kept, instead of
      // during a later synthesis. RTLD_LOCAL keeps the library's symbols from serving other
      // libraries.
      library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
      if (library) break;
      const char* error = dlerror();
      bindings.why = error ? QString::fromLocal8Bit(error) : QStringLiteral("not found");
    }
    if (library) {
      // Filled as a local copy and published only once all functions are bound and the version
      // matches. The assignment also clears a reason left by a failed first candidate.
      Bindings b;
      b.library = library;
      if (!bind(library, "SherpaOnnxGetVersionStr", &b.version) || !bind(library, "SherpaOnnxCreateOfflineTts", &b.create) ||
          !bind(library, "SherpaOnnxDestroyOfflineTts", &b.destroy) ||
          !bind(library, "SherpaOnnxOfflineTtsGenerate", &b.generate) ||
          !bind(library, "SherpaOnnxDestroyOfflineTtsGeneratedAudio", &b.destroyAudio)) {
        bindings.why = QStringLiteral("the library lacks the synthesis functions");
      } else if (std::strcmp(b.version(), kPinnedVersion) != 0) {
        bindings.why = QStringLiteral("the library is version %1, not %2")
                           .arg(QString::fromLatin1(b.version()), QString::fromLatin1(kPinnedVersion));
      } else {
        bindings = b;
      }
    }
    if (!bindings.library) qDebug().noquote() << "[SherpaTts] sherpa-onnx is not available:" << bindings.why;
  });
  return bindings;
}

class SherpaSynthesizer final : public NeuralSynthesizer {
public:
  // Takes ownership of tts, which must not be null; the destructor hands it back to the library.
  SherpaSynthesizer(const Bindings& b, const void* tts) : m_b(b), m_tts(tts) {}
  ~SherpaSynthesizer() override { m_b.destroy(m_tts); }

  std::optional<SynthesizedAudio> generate(const QString& text) override {
    const QByteArray utf8 = text.toUtf8();
    const GeneratedAudio* audio = m_b.generate(m_tts, utf8.constData(), 0, 1.0f);
    if (!audio) return std::nullopt;
    SynthesizedAudio out;
    out.sampleRate = audio->sampleRate;
    // The samples are copied because destroyAudio frees them next. A result with no samples gives
    // an empty vector, which is different from the nullopt of a failed generation.
    if (audio->samples && audio->n > 0) out.samples.assign(audio->samples, audio->samples + audio->n);
    m_b.destroyAudio(audio);
    return out;
  }

private:
  const Bindings& m_b;
  const void* m_tts;
};

}  // namespace

bool SherpaTts::bindingsAvailable(QString* why) {
  const Bindings& b = ensureBindings();
  if (why) *why = b.why;
  return b.library != nullptr;
}

std::unique_ptr<NeuralSynthesizer> loadSherpaSynthesizer(const NeuralVoiceFiles& files) {
  const Bindings& b = ensureBindings();
  if (!b.library) return nullptr;
  if (!QFileInfo(files.model).isFile() || !QFileInfo(files.tokens).isFile()) {
    qDebug().noquote() << "[SherpaTts] no synthesiser: the model or its tokens are missing";
    return nullptr;
  }
  // Named locals, since head stores bare pointers into them that must stay valid until create
  // returns.
  const QByteArray model = QFile::encodeName(files.model);
  const QByteArray tokens = QFile::encodeName(files.tokens);
  const QByteArray data = QFile::encodeName(files.dataDir);
  std::vector<unsigned char> config(kConfigBytes, 0);
  ModelConfigHead head{};
  head.vits = VitsConfig{model.constData(), "", tokens.constData(), data.constData(), 0.667f, 0.8f, 1.0f, ""};
  head.numThreads = 2;
  head.debug = 0;
  head.provider = "cpu";
  // Only the head is written over the zeroed buffer. Passing head itself would let the library
  // read past its end, as the real configuration is longer.
  std::memcpy(config.data(), &head, sizeof head);
  const void* tts = b.create(config.data());
  if (!tts) {
    qDebug().noquote() << "[SherpaTts] no synthesiser: sherpa-onnx refused" << files.model;
    return nullptr;
  }
  return std::make_unique<SherpaSynthesizer>(b, tts);
}
