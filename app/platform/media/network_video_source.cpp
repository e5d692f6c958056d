/*
 * Resolves the camera media module's entry function and asks it for the Module.
 */
#include "platform/media/network_video_source.h"

#include "platform/beside_app_module.h"

namespace NetworkVideoSource {

Module* module() {
  using Entry = Module* (*)();
  // Runs once per process: a null result is kept too, so a failed load is not tried again.
  static Module* const loaded = [] {
    const auto entry =
        reinterpret_cast<Entry>(BesideAppModule::resolve(QStringLiteral("halvix_camera_media"), "halvixCameraMedia"));
    return entry ? entry() : nullptr;
  }();
  return loaded;
}

}  // namespace NetworkVideoSource
