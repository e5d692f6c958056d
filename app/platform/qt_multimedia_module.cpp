#include "platform/qt_multimedia_module.h"

#include "platform/beside_app_module.h"
#include "platform/gstreamer_init.h"

namespace QtMultimediaModule {

Module* instance() {
  using Entry = Module* (*)();
  static Module* const module = [] {
    // Qt Multimedia plays through GStreamer and starts it itself if nobody
    // has: it would read every installed plugin, and its device lists would
    // start every device provider among them (the Vulkan one, on a machine
    // without a Vulkan device, fails and leaves its error behind). Started
    // here first, GStreamer holds the app's plugins only.
    (void)GstreamerInit::ready();
    const auto entry =
        reinterpret_cast<Entry>(BesideAppModule::resolve(QStringLiteral("halvix_qt_multimedia"), "halvixQtMultimedia"));
    return entry ? entry() : nullptr;
  }();
  return module;
}

}  // namespace QtMultimediaModule
