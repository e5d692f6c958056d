#pragma once

// Opens addresses in the system browser (outside the app). Tests install a
// recording launcher.

#include <QUrl>

#include <memory>

class UrlLauncher {
public:
  virtual ~UrlLauncher() = default;
  // True when the platform took the address.
  virtual bool openExternal(const QUrl& url) = 0;
  // A link tapped in a message: web, "mailto:" and "tel:" addresses, and
  // nothing else, whichever launcher is installed.
  virtual bool openMessageLink(const QUrl& url) { return isMessageLink(url) && openExternal(url); }
  static bool isMessageLink(const QUrl& url);

  static UrlLauncher& instance();
  // Null puts the desktop launcher back.
  static void setInstance(std::unique_ptr<UrlLauncher> launcher);
};
