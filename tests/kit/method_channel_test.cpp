/*
 * Calls MethodChannel against handlers written in the tests and checks how each kind of native
 * answer reaches the caller. A handler gets a MethodResult: success gives a value, error a
 * PlatformException, and notImplemented, a dropped result or no handler at all a
 * MissingPluginException. invokeAndClassify folds these outcomes into one struct so they can be
 * compared.
 */
#include "support/qt_printers.h"
#include "support/run_task.h"

#include "platform/method_channel.h"

#include <gtest/gtest.h>

namespace {

struct ChannelOutcome {
  QString kind;  // "value", "platform", "missing"
  QVariant value;
  QString code;
  QString message;
  QVariant details;
};

// An empty optional from runTask means that no answer came in time, which is kept apart from an
// answer that is a null QVariant.
ChannelOutcome invokeAndClassify(const MethodChannel& ch, const QString& method, const QVariant& args) {
  try {
    const auto v = runTask(ch.invokeMethod(method, args));
    if (!v) return {"timeout"};
    return {"value", *v};
  } catch (const PlatformException& e) {
    return {"platform", {}, e.code, e.message, e.details};
  } catch (const MissingPluginException&) {
    return {"missing"};
  }
}

class MethodChannelTest : public ::testing::Test {
protected:
  // The registry is shared by the process and the handlers capture locals of a test by reference,
  // so none may outlive its test.
  void TearDown() override { MethodChannelRegistry::instance().clear(); }
};

TEST_F(MethodChannelTest, NoNativeSideIsAMissingPlugin) {
  EXPECT_EQ(invokeAndClassify(MethodChannel("halvix/none"), "ping", {}).kind, "missing");
}

TEST_F(MethodChannelTest, AnswersOfTheNativeSide) {
  std::unique_ptr<MethodResult> parked;
  MethodCall seen;
  MethodChannelRegistry::instance().setHandler("halvix/test", [&](const MethodCall& call, std::unique_ptr<MethodResult> r) {
    seen = call;
    if (call.method == "echo") r->success(call.arguments);
    if (call.method == "fail") r->error("E_BUSY", "busy", QVariantMap{{"retry", 3}});
    if (call.method == "unknown") r->notImplemented();
    if (call.method == "twice") {
      r->success(1);
      r->success(2);  // ignored
    }
    // The result is moved out and answered on a later turn of the event loop, while runTask waits.
    // The queued lambda holds parked by reference, so parked must still be alive then.
    if (call.method == "later") {
      parked = std::move(r);
      QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { parked->success("late"); parked.reset(); },
                                Qt::QueuedConnection);
    }
    // "dropped": the result object dies unanswered
  });
  const MethodChannel ch("halvix/test");

  const auto echo = invokeAndClassify(ch, "echo", QVariantMap{{"x", 1}});
  EXPECT_EQ(echo.kind, "value");
  EXPECT_EQ(echo.value, QVariant(QVariantMap{{"x", 1}}));
  EXPECT_EQ(seen.method, "echo");

  const auto fail = invokeAndClassify(ch, "fail", {});
  EXPECT_EQ(fail.kind, "platform");
  EXPECT_EQ(fail.code, "E_BUSY");
  EXPECT_EQ(fail.message, "busy");
  EXPECT_EQ(fail.details.toMap().value("retry").toInt(), 3);

  EXPECT_EQ(invokeAndClassify(ch, "unknown", {}).kind, "missing");
  EXPECT_EQ(invokeAndClassify(ch, "dropped", {}).kind, "missing");
  EXPECT_EQ(invokeAndClassify(ch, "twice", {}).value, QVariant(1));
  EXPECT_EQ(invokeAndClassify(ch, "later", {}).value, QVariant("late"));

  // Setting an empty handler takes the native side away again.
  MethodChannelRegistry::instance().setHandler("halvix/test", {});
  EXPECT_EQ(invokeAndClassify(ch, "echo", {}).kind, "missing");
}

TEST_F(MethodChannelTest, APendingCallOutlivesItsChannelObjectAndArguments) {
  std::unique_ptr<MethodResult> parked;
  MethodChannelRegistry::instance().setHandler("halvix/slow", [&](const MethodCall&, std::unique_ptr<MethodResult> r) {
    parked = std::move(r);
  });
  auto channel = std::make_unique<MethodChannel>(QStringLiteral("halvix/slow"));
  auto call = channel->invokeMethod(QStringLiteral("method-%1").arg(42), QVariantMap{{"k", "v"}});
  channel.reset();
  // No event loop has run since the call, so invokeMethod itself reached the handler, before
  // anyone awaited the task.
  ASSERT_TRUE(parked);
  parked->notImplemented();
  try {
    runTask(std::move(call));
    ADD_FAILURE() << "no exception";
  } catch (const MissingPluginException& e) {
    // The text names the method and the channel, though the channel object and the temporary
    // method string are gone by now.
    EXPECT_STREQ(e.what(), "No implementation found for method method-42 on channel halvix/slow");
  }
}

}  // namespace
