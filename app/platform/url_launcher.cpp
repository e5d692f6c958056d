#include "platform/url_launcher.h"

#include <QDesktopServices>

namespace {
class DesktopUrlLauncher final : public UrlLauncher {
public:
  bool openExternal(const QUrl& url) override {
    // Only web addresses leave the app this way.
    if (url.scheme() != u"https" && url.scheme() != u"http") return false;
    return QDesktopServices::openUrl(url);
  }
};

std::unique_ptr<UrlLauncher>& urlLauncherSlot() {
  static std::unique_ptr<UrlLauncher> launcher;
  return launcher;
}
}  // namespace

UrlLauncher& UrlLauncher::instance() {
  auto& slot = urlLauncherSlot();
  if (!slot) slot = std::make_unique<DesktopUrlLauncher>();
  return *slot;
}

void UrlLauncher::setInstance(std::unique_ptr<UrlLauncher> launcher) { urlLauncherSlot() = std::move(launcher); }
