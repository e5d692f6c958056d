/*
 * Hands addresses to the desktop through QDesktopServices after a scheme check, and keeps the
 * current launcher in the AppRoot, with DesktopUrlLauncher as the fallback type.
 */
#include "platform/url_launcher.h"

#include "core/runtime/service_owner.h"

#include <QDesktopServices>
#include <QString>

namespace {
class DesktopUrlLauncher final : public UrlLauncher {
public:
  bool openExternal(const QUrl& url) override {
    // Only web addresses leave the app this way.
    if (url.scheme() != u"https" && url.scheme() != u"http") return false;
    return QDesktopServices::openUrl(url);
  }
  // Calls the desktop directly, since openExternal() would refuse "mailto:" and "tel:".
  bool openMessageLink(const QUrl& url) override { return isMessageLink(url) && QDesktopServices::openUrl(url); }
};
}  // namespace

bool UrlLauncher::isMessageLink(const QUrl& url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == u"http" || scheme == u"https") return !url.host().isEmpty();
  // These schemes carry their target in the path, not a host, so a bare "mailto:" is rejected.
  return (scheme == u"mailto" || scheme == u"tel") && !url.path().isEmpty();
}

UrlLauncher& UrlLauncher::instance() { return AppRoot::current().port<UrlLauncher, DesktopUrlLauncher>(); }

void UrlLauncher::setInstance(std::unique_ptr<UrlLauncher> launcher) { AppRoot::current().setPort(std::move(launcher)); }
