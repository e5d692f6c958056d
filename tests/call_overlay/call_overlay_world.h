/*
 * Puts recording implementations behind the global notification, call screen and navigation
 * interfaces, so tests can read what the app handed over. SetUp installs the first two and then
 * signs in; the navigator takes part only after useNavigator(), which lets a test begin without
 * one. Each recorder finishes its tasks at once and appends to plain lists that tests read in
 * order.
 */
#pragma once

// A signed-in user ("me") whose local notifications and system call screen
// are recorders (this platform has neither: what reaches them is what would
// be handed over), and a navigator that records where the app was sent.

#include "support/run_task.h"
#include "support/test_world.h"

#include "core/shared/navigation/app_navigator.h"
#include "platform/local_notifications.h"
#include "platform/system_call_ui.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

class RecordingLocalNotifications final : public LocalNotifications {
public:
  QCoro::Task<> initialize() override {
    ++initializations;
    co_return;
  }
  QCoro::Task<> show(LocalNotification notification) override {
    shown.append(notification);
    co_return;
  }
  QCoro::Task<> cancel(int id) override {
    cancelled.append(id);
    co_return;
  }
  int initializations = 0;
  QList<LocalNotification> shown;
  QList<int> cancelled;
};

class RecordingSystemCallUi final : public SystemCallUi {
  Q_OBJECT
public:
  QCoro::Task<> endCall(QString callId) override {
    ended.append(callId);
    co_return;
  }
  // Plays the system's side: a test calls it to send the app an event as if the user had acted on
  // the call screen.
  void report(SystemCallEvent kind, const QString& callId) { Q_EMIT event(kind, callId); }
  QStringList ended;
};

class PushNavigator final : public AppNavigator {
public:
  struct Push {
    QString route;
    QVariantMap arguments;
  };
  void pushNamed(const QString& route, const QVariantMap& arguments = {}) override { pushes.append({route, arguments}); }
  QList<Push> pushes;
};

class CallOverlayWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    auto n = std::make_unique<RecordingLocalNotifications>();
    // Ownership moves to setInstance, so this is a borrowed pointer, valid only while the recorder
    // stays installed.
    notifications = n.get();
    LocalNotifications::setInstance(std::move(n));
    auto ui = std::make_unique<RecordingSystemCallUi>();
    systemUi = ui.get();
    SystemCallUi::setInstance(std::move(ui));
    signIn("me");
  }
  void TearDown() override {
    // The navigator dies with the fixture, so the global key must not keep pointing to it; a key
    // set by someone else is left alone.
    if (AppNavigator::key() == &navigator) AppNavigator::setKey(nullptr);
    TestWorld::TearDown();
  }
  void useNavigator() { AppNavigator::setKey(&navigator); }
  // Runs a task by advancing the clock. An exception is thrown on to the test, and false means the
  // limit passed first; the shared outcome then stays valid for the unfinished task.
  bool drive(QCoro::Task<> task, int limitMs = kDriveLimitMs) {
    auto out = std::make_shared<RunTaskDetail::Outcome<RunTaskDetail::Unit>>();
    RunTaskDetail::collect<void>(std::move(task), out);
    (void)driveUntil(clock, [&] { return out->done; }, limitMs);
    if (out->error) std::rethrow_exception(out->error);
    return out->done;
  }
  static FakeReply ok(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

  RecordingLocalNotifications* notifications = nullptr;
  RecordingSystemCallUi* systemUi = nullptr;
  PushNavigator navigator;
};
