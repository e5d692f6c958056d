// The camera media module's entry, which the app resolves when a camera
// tile first plays a network stream.

#include "modules/camera_media/camera_media_parts.h"

#include <QtGlobal>

namespace CameraMedia {
namespace {

class MediaModule final : public NetworkVideoSource::Module {
public:
  std::unique_ptr<NetworkVideoSource::Source> open(const NetworkVideoSource::Options& options,
                                                   NetworkVideoSource::Events& events, QString* error) override {
    return openNetworkStream(options, events, error);
  }
};

}  // namespace
}  // namespace CameraMedia

// The module's one entry; the module lives as long as the process.
extern "C" Q_DECL_EXPORT NetworkVideoSource::Module* halvixCameraMedia() {
  static CameraMedia::MediaModule module;
  return &module;
}
