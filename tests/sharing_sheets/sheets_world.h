/*
 * Test support that lets sheets, dialogs and pickers run without a person. The presenter stands in
 * for the overlay layer, while the fixture installs it together with prompt functions that read
 * from queues. Code under test therefore asks as usual and gets the answers a test queued
 * beforehand, with an empty queue standing for a cancel. Time moves only when a helper advances
 * the test clock and then processes events, so anything asynchronous needs settle or waitFor to
 * make progress. What SetUp installs is global, and TearDown has to take it back before the
 * fixture's members go away.
 */
#pragma once

// The sheets' world: "owner" signed in against the access fake, local time
// in Tehran (UTC+03:30), the clock at 2026-03-07 09:05 local, the date and
// time pickers answered from queues, dialogs answered from a queue, sheets
// built into a window of their own and snack bars recorded.

#include "access/sharing_access_world.h"

#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/in_window_messenger.h"
#include "features/sharing/presentation/sheets/sharing_time_prompt.h"
#include "support/recording_presenter.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTime>
#include <QTimeZone>
#include <QVBoxLayout>

#include <deque>
#include <memory>

// Answers dialogs from `answers` (none left: cancel) and shows sheets in a
// window of their own, completing when the sheet closes.
class SheetsPresenter : public RecordingPresenter {
public:
  std::deque<bool> answers;
  // Gathers the text of every label in each dialog, its title and body included where they are
  // labels, over the whole test.
  QStringList dialogTexts;
  int dialogs = 0;
  QPointer<QWidget> sheet;
  // Ends the sheet shown last from outside, as if it had closed with the given value. It is empty
  // until a sheet has been presented.
  std::function<void(const QVariant&)> closeSheet;

  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    if (request.kind == Kind::dialog) {
      ++dialogs;
      // Built only so that its labels can be read, then destroyed without being shown. Its
      // callback does nothing because the answer comes from the queue.
      std::unique_ptr<QWidget> panel(request.build([](const QVariant&) {}));
      for (QLabel* l : panel->findChildren<QLabel*>()) dialogTexts << l->text();
      const bool yes = !answers.empty() && answers.front();
      if (!answers.empty()) answers.pop_front();
      co_return yes ? QVariant(true) : QVariant(false);
    }
    // Shared between this coroutine, the sheet's callback and closeSheet, since a callback may be
    // kept longer than the coroutine runs.
    auto done = std::make_shared<std::optional<QVariant>>();
    auto* host = new QWidget;
    host->resize(480, 900);
    auto* column = new QVBoxLayout(host);
    column->addWidget(request.build([done](const QVariant& v) { *done = v; }));
    host->show();
    sheet = host;
    // A pointer of its own, because a sheet opened on top of this one replaces the member. The
    // loop below also ends when the window is deleted from elsewhere.
    QPointer<QWidget> alive(host);
    closeSheet = [done](const QVariant& v) { *done = v; };
    while (!*done && alive) co_await Clock::instance().sleep(Millis(10));
    // If the window is already gone the pointer is null and deleting it does nothing. The result
    // is then an empty value, unless one was set before.
    delete alive.data();
    co_return done->value_or(QVariant());
  }
};

class SheetsWorld : public SharingAccessWorld {
protected:
  void SetUp() override {
    SharingAccessWorld::SetUp();
    clock.setNowUtc(QDateTime(QDate(2026, 3, 7), QTime(5, 35), Qt::UTC));  // 09:05 in Tehran
    signInAs(QStringLiteral("owner"));  // a session valid at the new time
    HalvixOverlayPresenter::setInstance(&presenter);
    window = std::make_unique<QWidget>();
    window->resize(480, 900);
    MessageService::setMessenger(new InWindowMessenger(window.get()));
    HalvixMotion::setReduced(true);
    SharingTimePrompt::setPrompts(
        [this](QDate initial, QDate first, QDate last) -> QCoro::Task<std::optional<QDate>> {
          // Recorded before an answer is looked for, so a cancelled prompt is counted as well.
          dayAsks.append({initial, first, last});
          std::optional<QDate> answer;
          if (!days.empty()) {
            answer = days.front();
            days.pop_front();
          }
          co_return answer;
        },
        [this](QTime initial) -> QCoro::Task<std::optional<QTime>> {
          timeAsks.append(initial);
          std::optional<QTime> answer;
          if (!times.empty()) {
            answer = times.front();
            times.pop_front();
          }
          co_return answer;
        });
    fake.addDevice("d2", "Garage", "owner");
    // The list is read when a request comes in, so a test can fill it after SetUp as long as no
    // sheet has asked yet.
    backend.on("GET", "/connections/list", [this](const RecordedRequest&) {
      return FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"data", connections}}}});
    });
  }
  void TearDown() override {
    // These functions capture the fixture and must not outlive it.
    SharingTimePrompt::setPrompts({}, {});
    // The messenger was built over the window, so it is taken out of use before the window is
    // deleted.
    MessageService::setMessenger(nullptr);
    window.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    HalvixMotion::setReduced(false);
    SharingAccessWorld::TearDown();
  }

  static QJsonObject connection(const QString& id, const QString& first, const QString& email = {}) {
    QJsonObject user{{"userId", id}, {"firstName", first}};
    // Without an address the key is left out entirely and not sent as an empty text.
    if (!email.isEmpty()) user.insert("email", email);
    return QJsonObject{{"connectionId", "c-" + id}, {"status", "accepted"}, {"user", user}};
  }

  void settle() {
    // Eight steps of 20 ms give 160 ms of test time, with events processed after each so that
    // follow-up work can start.
    for (int i = 0; i < 8; ++i) {
      clock.advance(Millis(20));
      QCoreApplication::processEvents();
    }
  }
  // Returns false if the condition isn't met within the limit, so callers wrap it in an assertion
  // or drop the result on purpose.
  bool waitFor(const std::function<bool()>& done) { return driveUntil(clock, done, 5000, Millis(20)); }

  template <typename T = QWidget>
  static T* in(QWidget* root, const QString& name) {
    return root ? root->findChild<T*>(name) : nullptr;
  }
  void click(QWidget* root, const QString& name) {
    QWidget* w = in(root, name);
    // A missing widget ends only this helper. The calling test records the failure and runs on.
    ASSERT_TRUE(w) << name.toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
  }
  void type(QWidget* root, const QString& field, const QString& text) {
    auto* f = in<HalvixTextField>(root, field);
    ASSERT_TRUE(f) << field.toStdString();
    auto* edit = qobject_cast<QLineEdit*>(f->editor());
    if (edit) {
      // Clears first, so the new text replaces the old. The keys then arrive one at a time, and a
      // field that reacts to each change does so for every character.
      edit->clear();
      QTest::keyClicks(edit, text);
    } else {
      f->setText(text);
    }
    settle();
  }
  // Taps the segment of `segmented` whose key is `key`.
  void tapSegment(QWidget* root, const QString& name, int index) {
    auto* s = in<HalvixSegmented>(root, name);
    ASSERT_TRUE(s) << name.toStdString();
    // Unlike click, this doesn't settle afterwards, so the caller has to let time pass before
    // checking the effect.
    QTest::mouseClick(s, Qt::LeftButton, {}, s->segmentRect(index).center().toPoint());
  }
  QList<QJsonObject> bodiesTo(const QString& path) const {
    QList<QJsonObject> out;
    for (const RecordedRequest& r : backend.requestsTo(path)) out.append(r.json());
    return out;
  }

  QStringList snacks() const { return presenter.texts(); }

  const AccessZone zone{"Asia/Tehran"};
  std::unique_ptr<QWidget> window;
  SheetsPresenter presenter;
  QJsonArray connections;
  struct DayAsk {
    QDate initial, first, last;
  };
  QList<DayAsk> dayAsks;
  QList<QTime> timeAsks;
  // Days and times are answered separately. A day with no time left in the other queue stands for
  // a person who picks the date and cancels the clock.
  std::deque<QDate> days;
  std::deque<QTime> times;
};
