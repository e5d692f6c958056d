/*
 * Gives schedule page tests a world in which a controller's prompts are answered from plain fields
 * the test sets, while what the prompts were asked and told is recorded beside them. `openSocket`
 * builds a controller on a fresh set of `prompts`, but those callbacks all read and write this one
 * fixture, so controllers opened in the same test share answers and records. An answer is not used
 * up by being given: it stays until the test changes it. Backend replies are registered by path
 * through the inherited backend.
 */
#pragma once

// Schedule pages against the fake backend: a signed-in world whose prompts
// answer from queues the test fills, with every message recorded.

#include "support/device_screen_world.h"

#include "features/devices/presentation/controller/device_actions_controller.h"
#include "features/devices/presentation/controller/ir_actions_controller.h"

#include <QByteArray>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTime>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

class ScheduleWorld : public DeviceScreenWorld {
protected:
  struct Shown {
    QString text;
    bool error = false;
    bool operator==(const Shown&) const = default;
  };
  // Lets a failed comparison of `shown` print readable text: {"Failed", true} comes out as "red:
  // Failed".
  friend std::ostream& operator<<(std::ostream& os, const Shown& s) {
    return os << (s.error ? "red: " : "") << s.text.toStdString();
  }

  // "time action" of each slot of a day.
  static QStringList times(const SocketSchedule::DaySlots& day) {
    QStringList out;
    // Keeps the order of the day's slots, so comparing the result checks order as well as content.
    for (const SocketSchedule::Held& h : day)
      out.append(SocketSchedule::text(h.record, "time") + u' ' + SocketSchedule::text(h.record, "action"));
    return out;
  }

  static int slotCount(const DeviceActionsController* c) {
    int n = 0;
    for (const SocketSchedule::DaySlots& d : c->schedule()) n += int(d.size());
    return n;
  }

  static QVariantMap socketArguments() {
    return {{"deviceId", "strip-1"}, {"socketId", "2"}, {"deviceName", "Desk strip"}, {"socketName", "Lamp"},
            {"socketIcon", "icon_default_lamp"}};
  }

  // The callbacks hold a pointer to this fixture and read the answer when asked, so a test may
  // change it between two prompts.
  DeviceActionsPrompts prompts() {
    DeviceActionsPrompts p;
    p.confirmClearAll = [this]() -> QCoro::Task<bool> {
      ++clearQuestions;
      co_return clearAnswer;
    };
    p.pickDate = [this](QDate first, QDate last, QDate initial) -> QCoro::Task<std::optional<QDate>> {
      dateAsks.append({first, last, initial});
      std::optional<QDate> d = pickedDate;
      co_return d;
    };
    p.pickTime = [this](QTime initial) -> QCoro::Task<std::optional<QTime>> {
      timeAsks.append(initial);
      std::optional<QTime> t = pickedTime;
      co_return t;
    };
    p.slotSheet = [this](ScheduleSheet sheet) -> QCoro::Task<std::optional<ScheduleSheetResult>> {
      sheets.append(sheet);
      std::optional<ScheduleSheetResult> r = sheetAnswer;
      co_return r;
    };
    p.showMessage = [this](QString text, bool error) { shown.append({text, error}); };
    return p;
  }

  // A controller opened on the socket of `socketArguments`, its loads done unless told otherwise.
  DeviceActionsController* openSocket(const QVariant& arguments = socketArguments(), bool waitForLoads = true) {
    // Held by pointer, so the address returned stays valid when a later call makes the vector
    // grow.
    controllers.push_back(std::make_unique<DeviceActionsController>(prompts()));
    DeviceActionsController* c = controllers.back().get();
    c->open(arguments);
    if (waitForLoads) {
      // An ASSERT cannot be used in a function that returns a value, so a timeout marks the test
      // failed and the controller is still returned.
      EXPECT_TRUE(waitFor([c] { return !c->loading(); }));
    }
    settle();
    return c;
  }

  // Text that does not parse, or is not a JSON object, is served as an empty object.
  void serveSchedule(const char* data) {
    backend.on("GET", "/schedule/get", envelope(QJsonDocument::fromJson(QByteArray(data)).object()));
  }
  void acceptUpserts(const QString& message = {}) {
    backend.on("PUT", "/schedule/upsert",
               FakeReply::json(QJsonObject{{"success", true}, {"message", message}, {"data", QJsonValue()}}));
  }
  QByteArray lastBody(const QString& path = QStringLiteral("/schedule/upsert")) const {
    // Guards `last()`, which must not be called on an empty list.
    const auto sent = backend.requestsTo(path);
    return sent.isEmpty() ? QByteArray() : sent.last().body;
  }

  bool clearAnswer = true;
  int clearQuestions = 0;
  struct DateAsk {
    QDate first, last, initial;
  };
  QList<DateAsk> dateAsks;
  QList<QTime> timeAsks;
  std::optional<QDate> pickedDate;
  std::optional<QTime> pickedTime;
  QList<ScheduleSheet> sheets;
  std::optional<ScheduleSheetResult> sheetAnswer;
  QList<Shown> shown;
  std::vector<std::unique_ptr<DeviceActionsController>> controllers;

  void TearDown() override {
    // The controllers go while the fixture and the base world their prompts refer to still stand.
    controllers.clear();
    DeviceScreenWorld::TearDown();
  }
};
