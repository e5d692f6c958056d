#pragma once

// The support chat's world: user "u1" signed in, and a second TLS fake as
// the support-AI service, named by the setting "supportAiBaseUrl". Turns
// run in the background while the test moves the fake clock.

#include "support/test_world.h"

#include "core/config/build_settings.h"
#include "features/support/data/support_ai_service.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

struct AskOutcome {
  bool done = false;
  std::optional<SupportReply> reply;
  QString sentence;  // a SupportAiException's
  QString other;     // anything else thrown
};

class SupportChatWorld : public TestWorld {
protected:
  static constexpr const char* startPath = "/conversation/turn-async";
  static constexpr const char* jobPath = "/conversation/result/job-1";

  QJsonObject extraSettings() const override { return {{"supportAiBaseUrl", ai.baseUrl().toString()}}; }

  void SetUp() override {
    TestWorld::SetUp();
    signIn(QStringLiteral("u1"), QStringLiteral("access-1"));
  }

  static FakeReply started(const QString& job = QStringLiteral("job-1")) {
    return FakeReply::json(QJsonObject{{"job_id", job}});
  }
  static FakeReply running() { return FakeReply::json(QJsonObject{{"status", "running"}}); }

  std::shared_ptr<AskOutcome> ask(std::optional<QString> id, QString message,
                                  std::optional<AliveToken::Watch> alive = std::nullopt) {
    auto out = std::make_shared<AskOutcome>();
    collect(service.ask(std::move(id), std::move(message), std::move(alive)), out);
    return out;
  }

  // Lets the loopback traffic of the moment settle.
  static void settle(int ms = 25) {
    QCoreApplication::processEvents();
    QTest::qWait(ms);
  }

  // Moves the clock to the next poll and waits until it has arrived.
  bool nextPoll(int count, const char* path = jobPath) {
    settle();
    clock.advance(service.pollInterval);
    const bool arrived = ai.waitForRequest(QString::fromLatin1(path), Millis(5000), count).has_value();
    settle();
    return arrived;
  }

  bool finish(const std::shared_ptr<AskOutcome>& out) {
    return out->done || QTest::qWaitFor([&] { return out->done; }, 5000);
  }

  // The diagnostic records of one tag, as the crash reporter got them.
  QList<QVariantMap> records(const QString& tag = QStringLiteral("support_ai")) const {
    QList<QVariantMap> out;
    for (const CrashEvent& e : crashes->events)
      if (e.tags.value(QStringLiteral("diag_tag")) == tag) {
        QVariantMap r = e.contexts.value(QStringLiteral("diagnostic")).toMap();
        r.insert(QStringLiteral("eventLevel"), e.level);
        out.append(r);
      }
    return out;
  }

  FakeBackend ai;
  SupportAiService service;

private:
  static QCoro::Task<> collect(QCoro::Task<SupportReply> task, std::shared_ptr<AskOutcome> out) {
    try {
      out->reply = co_await std::move(task);
    } catch (const SupportAiException& e) {
      out->sentence = e.message();
    } catch (const std::exception& e) {
      out->other = QString::fromUtf8(e.what());
    }
    out->done = true;
  }
};
