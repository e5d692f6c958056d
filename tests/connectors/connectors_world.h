#pragma once

// A signed-in user for the AI access pages: dialogs and sheets are held as
// real panels until the test answers them, snack bars are recorded, and a
// scripted browser session stands in for the browser sign-in.

#include "shell_actions/panel_harness.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "platform/oauth_browser_session.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QWidget>

#include <deque>
#include <memory>

// Answers each sign-in with the next scripted return link or error; a
// script step left open waits until the test finishes it.
class ScriptedBrowserSession final : public OAuthBrowserSession {
public:
  struct Step {
    std::optional<QUrl> link;
    QString error;
    Completer<bool> release;  // completed by the test when `hold`
    bool hold = false;
  };
  QCoro::Task<QUrl> authorize(QUrl url, QString callbackScheme) override {
    opened.append(url);
    schemes.append(callbackScheme);
    if (steps.empty()) throw OAuthSessionError("no scripted answer");
    std::shared_ptr<Step> step = steps.front();
    steps.pop_front();
    if (step->hold) (void)co_await step->release.future();
    if (step->link) co_return *step->link;
    throw OAuthSessionError(step->error.toStdString());
  }
  std::shared_ptr<Step> answer(const QString& link, bool hold = false) {
    auto step = std::make_shared<Step>();
    step->link = QUrl(link);
    step->hold = hold;
    steps.push_back(step);
    return step;
  }
  std::shared_ptr<Step> fail(const QString& error) {
    auto step = std::make_shared<Step>();
    step->error = error;
    steps.push_back(step);
    return step;
  }
  std::deque<std::shared_ptr<Step>> steps;
  QList<QUrl> opened;
  QStringList schemes;
};

class ConnectorsWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("u1");
    HalvixOverlayPresenter::setInstance(&panels);
  }
  void TearDown() override {
    HalvixOverlayPresenter::setInstance(nullptr);
    TestWorld::TearDown();
  }

  static FakeReply ok(const QJsonValue& data = QJsonValue()) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  static FakeReply failure(int status = 500) {
    return FakeReply::json(QJsonObject{{"success", false}, {"message", "boom"}}, status);
  }

  bool drive(const std::function<bool()>& done, int limitMs = kDriveLimitMs) { return driveUntil(clock, done, limitMs); }
  void settle() {
    for (int i = 0; i < 8; ++i) {
      clock.advance(Millis(20));
      QCoreApplication::processEvents();
    }
  }
  static void click(QWidget* w) {
    ASSERT_TRUE(w);
    const QPoint c = w->rect().center();
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, c);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, c);
  }
  template <typename T = QWidget>
  static T* visible(QWidget* root, const QString& name) {
    if (!root) return nullptr;
    for (T* w : root->findChildren<T*>(name))
      if (w->isVisibleTo(root)) return w;
    return nullptr;
  }
  QWidget* panel() const {
    PanelHarness::Panel* p = panels.open();
    return p ? p->widget.get() : nullptr;
  }
  void answer(const QVariant& value) {
    PanelHarness::Panel* p = panels.open();
    ASSERT_TRUE(p);
    p->result.complete(value);
  }
  int count(const QString& method, const QString& path) const {
    int n = 0;
    for (const RecordedRequest& r : backend.requestsTo(path)) n += r.method == method;
    return n;
  }

  PanelHarness panels;
};
