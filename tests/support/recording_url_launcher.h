#pragma once

// A URL launcher that keeps every address it is asked to open and answers
// as told: true as if the browser opened, false as if none could.

#include "platform/url_launcher.h"

#include <QList>
#include <QUrl>

class RecordingUrlLauncher final : public UrlLauncher {
public:
  explicit RecordingUrlLauncher(bool opens = true) : m_opens(opens) {}
  bool openExternal(const QUrl& url) override {
    opened.append(url);
    return m_opens;
  }
  QList<QUrl> opened;

private:
  bool m_opens;
};
