#include "platform/url_launcher.h"

#include "core/runtime/service_owner.h"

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
}  // namespace

UrlLauncher& UrlLauncher::instance() { return AppRoot::current().port<UrlLauncher, DesktopUrlLauncher>(); }

void UrlLauncher::setInstance(std::unique_ptr<UrlLauncher> launcher) { AppRoot::current().setPort(std::move(launcher)); }
