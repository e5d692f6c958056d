#pragma once

// What the screens that talk to the assistant over the AI chat hub share: a
// signed-in user on the fake backend whose "/ChatHub" takes the room and
// text calls, panels and snack bars kept, and the hub's calls to read back.

#include "dashboard_widgets/widget_world.h"
#include "shell_actions/panel_harness.h"
#include "support/fake_hub.h"

#include "l10n/app_localizations.h"

#include <QPushButton>

class ChatHubWorld : public WidgetWorld {
protected:
  void SetUp() override {
    WidgetWorld::SetUp();
    HalvixOverlayPresenter::setInstance(&harness);
    hub.onInvoke("SetActiveChatRoom", HubAnswer::ok());
    hub.onInvoke("ClearActiveChatRoom", HubAnswer::ok());
    hub.onInvoke("SendMessage", HubAnswer::ok());
  }
  void TearDown() override {
    HalvixOverlayPresenter::setInstance(nullptr);
    WidgetWorld::TearDown();
  }

  // Every snack bar text shown so far (the ones with an action stay in the messenger).
  QStringList shown() const {
    QStringList out = harness.snacks;
    if (messenger->isShowing()) out << messenger->text();
    return out;
  }
  bool pressSnackAction(const QString& label) {
    for (QPushButton* b : messenger->findChildren<QPushButton*>()) {
      if (b->text() != label) continue;
      b->click();
      return true;
    }
    return false;
  }
  QList<HubInvocation> hubCalls(const QString& target) const {
    QList<HubInvocation> out;
    for (const HubInvocation& i : hub.invocations())
      if (i.target == target) out << i;
    return out;
  }
  const AppLocalizations& t() const { return AppLocalizations::of(nullptr); }

  FakeHub hub{backend, QStringLiteral("/ChatHub")};
  PanelHarness harness;
};
