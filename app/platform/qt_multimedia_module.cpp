#include "platform/qt_multimedia_module.h"

#include "platform/beside_app_module.h"

namespace QtMultimediaModule {

Module* instance() {
  using Entry = Module* (*)();
  static Module* const module = [] {
    const auto entry =
        reinterpret_cast<Entry>(BesideAppModule::resolve(QStringLiteral("halvix_qt_multimedia"), "halvixQtMultimedia"));
    return entry ? entry() : nullptr;
  }();
  return module;
}

}  // namespace QtMultimediaModule
