// The provider page's host list offscreen: Test over the direct channel,
// a host that does not answer, and job cards from the chat hub.

#include "direct_channel_world.h"

#include "support/fake_hub.h"
#include "support/look_shots.h"
#include "support/recording_url_launcher.h"

#include "core/design_system/widgets/halvix_button.h"
#include "features/ai_host/presentation/widgets/ai_host_remote_list.h"
#include "features/ai_host/services/ai_host_progress_service.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <memory>

namespace {

// Rows, labels and buttons are looked up by object name, so a name changed in the widget has to be
// changed here too.
class RemoteListTest : public DirectChannelWorld {
protected:
  void SetUp() override {
    DirectChannelWorld::SetUp();
    chatHub = std::make_unique<FakeHub>(backend, QStringLiteral("/ChatHub"));
  }
  void serveHosts(const QString& ownId) {
    // Both hosts are listed as online, but only the first carries this process's own id. The
    // failure of gone-host therefore has to come from the attempt to reach it, not from the online
    // flag.
    const QJsonArray hosts{QJsonObject{{"deviceId", ownId}, {"name", "desk-test"}, {"online", true}},
                           QJsonObject{{"deviceId", "gone-host"}, {"name", "Old laptop"}, {"online", true}}};
    backend.on("GET", "/AiProvider/hosts", FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"value", hosts}}}}));
  }
  static QWidget* rowOf(QWidget& list, const QString& id) {
    return list.findChild<QWidget*>(QStringLiteral("ai-host-remote-row-") + id);
  }
  // A null row, an absent label and a hidden label all give an empty string, so wait loops can
  // poll this before a result exists.
  static QString resultOf(QWidget* row) {
    auto* label = row ? row->findChild<QLabel*>(QStringLiteral("ai-host-remote-result")) : nullptr;
    return label && label->isVisibleTo(row) ? label->text() : QString();
  }
  // Destroyed before the base part of the fixture, so it goes before the backend it was built on.
  std::unique_ptr<FakeHub> chatHub;
};

TEST_F(RemoteListTest, TestShowsTheHostsReplyOrItsFailureAndJobsArrive) {
  // The own row can answer only while this process hosts, so hosting starts before the list loads.
  ASSERT_TRUE(startHosting());
  const QString own = AiHostService::currentDeviceId();
  serveHosts(own);
  AiHostRemoteList list;
  list.resize(480, 600);
  list.show();
  ASSERT_TRUE(runTask(list.load(), Millis(10000)));
  QWidget* ownRow = rowOf(list, own);
  QWidget* goneRow = rowOf(list, QStringLiteral("gone-host"));
  ASSERT_TRUE(ownRow && goneRow);

  ownRow->findChild<HalvixButton*>(QStringLiteral("ai-host-remote-test"))->activate();
  ASSERT_TRUE(QTest::qWaitFor([&] { return resultOf(ownRow).contains("echo:"); }, 15000)) << resultOf(ownRow).toStdString();
  // The wait above stops at the marker; this compares the whole line, including the prompt that
  // came back.
  EXPECT_EQ(resultOf(ownRow), "Reply: echo:Say hello.");

  // A host the hub cannot reach: its failure, once the open wait is over.
  goneRow->findChild<HalvixButton*>(QStringLiteral("ai-host-remote-test"))->activate();
  // Each poll moves the fake clock on by 500 ms, which is what lets the open wait run out. The
  // 15000 limits real time only.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        clock.advance(Millis(500));
        return resultOf(goneRow) == "The host did not answer.";
      },
      15000))
      << resultOf(goneRow).toStdString();

  // Jobs come from the chat hub as cards.
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.progress().isConnected(); }, 5000));
  // Sent only once the list is connected. The detail is JSON carried as text, and 30 of 120 gives
  // the 25% expected on the card.
  chatHub->sendEvent("HostJobProgress", QJsonArray{QJsonObject{{"backend", "ollama"}, {"stage", "pulling"},
                                                               {"detail", R"({"completed":30,"total":120})"}}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.findChild<QWidget*>("ai-host-remote-job-ollama") != nullptr; }, 5000));
  EXPECT_EQ(list.findChild<QWidget*>("ai-host-remote-job-ollama")->findChild<QLabel*>("ai-host-remote-job-text")->text(),
            "Ollama · Downloading · 25%");
  // A sign-in address is shown with the host's name, and opened only on a tap.
  auto launcher = std::make_unique<RecordingUrlLauncher>();
  // The plain pointer is taken before the move, because the unique_ptr is empty afterwards.
  RecordingUrlLauncher* opened = launcher.get();
  UrlLauncher::setInstance(std::move(launcher));
  // The event names only the backend and the address, so the host name checked below has to be
  // supplied by the list.
  chatHub->sendEvent("HostLoginUrl", QJsonArray{QJsonObject{{"backend", "claude-cli"}, {"url", "https://login.example.test/x"}}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.findChild<QWidget*>("ai-host-remote-login")->isVisible(); }, 5000));
  EXPECT_TRUE(list.findChild<QLabel*>("ai-host-remote-login-text")->text().contains("desk-test"));
  EXPECT_TRUE(opened->opened.isEmpty());
  list.findChild<HalvixButton*>("ai-host-remote-login-open")->activate();
  EXPECT_EQ(opened->opened, (QList<QUrl>{QUrl("https://login.example.test/x")}));
  // Removes the recorder so that later tests do not get it; opened must not be used past this
  // line.
  UrlLauncher::setInstance(nullptr);
}

TEST_F(RemoteListTest, Shots) {
  LookShots shots(clock);
  const auto make = [](int state) {
    // The state is captured by value because the builder runs after make has returned.
    return [state]() -> QWidget* {
      auto* list = new AiHostRemoteList;
      list->showHosts({AiHost::fromJson(QJsonObject{{"deviceId", "desk"}, {"name", "Studio desktop"}})});
      if (state == 0) list->showResult("desk", QStringLiteral("Hello! How can I help you today?"));
      if (state == 1) list->showResult("desk", std::nullopt);
      // The job is handed straight to the progress service, so this picture needs no hub.
      if (state == 2)
        list->progress().onJobProgress(QJsonArray{QJsonObject{
            {"backend", "ollama"}, {"stage", "pulling"}, {"detail", R"({"completed":640,"total":1000})"}}});
      return list;
    };
  };
  shots.take("ai_host_remote", "host_reply", make(0), QSize(420, 220));
  shots.take("ai_host_remote", "host_failure", make(1), QSize(420, 220));
  shots.take("ai_host_remote", "host_download_job", make(2), QSize(420, 240));
}

}  // namespace
