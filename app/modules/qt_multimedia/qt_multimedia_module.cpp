// The Qt Multimedia module's entry, which the app resolves when it first
// plays a source or takes a still.

#include "modules/qt_multimedia/qt_multimedia_parts.h"

#include <QtGlobal>

namespace QtMultimediaModule {
namespace {

class QtModule final : public Module {
public:
  std::unique_ptr<Player> createPlayer(PlayerEvents& events) override { return makeQtPlayer(events); }
  QCoro::Task<std::optional<QString>> captureStill(QString folder) override { return captureCameraStill(std::move(folder)); }
};

}  // namespace
}  // namespace QtMultimediaModule

// The module's one entry; the module lives as long as the process.
extern "C" Q_DECL_EXPORT QtMultimediaModule::Module* halvixQtMultimedia() {
  static QtMultimediaModule::QtModule module;
  return &module;
}
