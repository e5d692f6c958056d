// sherpa-onnx's C library, loaded at run time from beside the app library:
// the client builds and runs without it, and a voice then gives no
// synthesiser (the reason is logged once).

#include "core/voice_assist/tts/engines/sherpa_tts.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <dlfcn.h>

#include <mutex>

namespace {

struct Bindings {
  void* library = nullptr;
  QString why;
};

// The library is looked for beside the app library, then where the loader looks.
const Bindings& ensureBindings() {
  static Bindings bindings;
  static std::once_flag once;
  std::call_once(once, [] {
    QStringList candidates;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ensureBindings), &info) && info.dli_fname) {
      candidates << QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + QStringLiteral("/libsherpa-onnx-c-api.so");
    }
    candidates << QStringLiteral("libsherpa-onnx-c-api.so");
    for (const QString& path : candidates) {
      bindings.library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
      if (bindings.library) break;
      const char* error = dlerror();
      bindings.why = error ? QString::fromLocal8Bit(error) : QStringLiteral("not found");
    }
    if (!bindings.library) qDebug().noquote() << "[SherpaTts] sherpa-onnx is not available:" << bindings.why;
  });
  return bindings;
}

}  // namespace

bool SherpaTts::bindingsAvailable(QString* why) {
  const Bindings& b = ensureBindings();
  if (why) *why = b.why;
  return b.library != nullptr;
}

std::unique_ptr<NeuralSynthesizer> loadSherpaSynthesizer(const NeuralVoiceFiles& files) {
  if (!ensureBindings().library) return nullptr;
  qDebug().noquote() << "[SherpaTts] no synthesiser for" << files.model << "(this library's interface is not bound)";
  return nullptr;
}
