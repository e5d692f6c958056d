#pragma once

// The small dialog that stands over the app while a connector's sign-in
// runs in the browser; its Cancel ends the wait.

#include "platform/oauth_browser_session.h"

#include <QVariant>

#include <functional>

class QWidget;

class BrowserSignInWait final : public OAuthWaitingUi {
public:
  void show(std::function<void()> cancel) override;
  void close() override;

  // The panel alone; `cancel` runs on Cancel.
  static QWidget* buildPanel(const QWidget* context, std::function<void()> cancel);

private:
  std::function<void(const QVariant&)> m_close;
  quint64 m_shown = 0;
};
