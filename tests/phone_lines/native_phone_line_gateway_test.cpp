// The driver's gateway against a stand-in native side: the list answers, the
// call arguments, platform errors and missing sides, and the event stream.

#include "phone_lines/fake_phone_native.h"
#include "phone_lines/phone_line_printers.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include "features/phone_lines/data/datasources/native_phone_line_gateway.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Runs NativePhoneLineGateway against FakePhoneNative, which stands on both channels in the
// driver's place. Calls go out through the method channel and are checked in native.calls; events
// come in through the sink handed over on listen and are checked as Qt signals. Where a test has
// both at once, the fake is declared first, so the gateway is destroyed while the handlers are
// still registered. This helper turns a task without a value into an empty list, while an
// exception passes through to the test.
QList<PhoneLine> listed(NativePhoneLineGateway& gateway) { return runTask(gateway.listLines()).value_or(QList<PhoneLine>{}); }

TEST(NativePhoneLineGateway, ListAnswers) {
  FakePhoneNative native;
  NativePhoneLineGateway gateway;
  EXPECT_FALSE(gateway.isSimulated());
  // Two entries give one line: the second has a name but no id, and a line cannot be made without
  // an id.
  native.lines = QVariantList{FakePhoneNative::line("L1", "Desk", "INCALL", "+1"), QVariantMap{{"name", "no id"}}};
  const auto lines = listed(gateway);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0], PhoneLine("L1", "Desk", "Desk adapter", PhoneLineState::inCall, QStringLiteral("+1")));
  ASSERT_EQ(native.calls.size(), 1);
  EXPECT_EQ(native.calls[0].method, "listLines");
  EXPECT_FALSE(native.calls[0].arguments.isValid()) << "listLines takes no arguments";

  // A map where a list belongs, no answer at all and an empty list all read as no lines. An
  // invalid QVariant may have no type name, hence the fallback text for the trace.
  for (const QVariant& answer : {QVariant(QVariantMap{{"id", "L1"}}), QVariant(), QVariant(QVariantList{})}) {
    SCOPED_TRACE(answer.typeName() ? answer.typeName() : "nothing");
    native.lines = answer;
    EXPECT_TRUE(listed(gateway).isEmpty());
  }
}

TEST(NativePhoneLineGateway, MissingSidesAndPlatformErrorsAreNoLinesOtherFailuresReachTheCaller) {
  {
    NativePhoneLineGateway gateway;  // nothing registered
    EXPECT_TRUE(listed(gateway).isEmpty());
    EXPECT_TRUE(runTask(gateway.dial("L1", "+1")));
    EXPECT_TRUE(runTask(gateway.hangup("L1")));
    EXPECT_FALSE(gateway.events().isClosed()) << "subscribing without a native side is skipped quietly";
  }
  FakePhoneNative native;
  NativePhoneLineGateway gateway;
  // Two kinds of failure are told apart here. A refusal comes back as an error result, which the
  // gateway absorbs; throwOn raises an exception inside the handler, which the gateway lets
  // through to the caller.
  native.refuse = true;
  EXPECT_TRUE(listed(gateway).isEmpty());
  EXPECT_TRUE(runTask(gateway.answer("L1"))) << "a refused answer returns without effect";
  native.refuse = false;
  native.throwOn = "listLines";
  EXPECT_THROW(listed(gateway), std::runtime_error);
  native.throwOn = "dial";
  EXPECT_THROW(runTask(gateway.dial("L1", "+1")), std::runtime_error);
}

TEST(NativePhoneLineGateway, CallsCarryTheLineAndNumber) {
  FakePhoneNative native;
  NativePhoneLineGateway gateway;
  runTask(gateway.dial("L1", "+44 20 7946 0000"));
  runTask(gateway.answer("L2"));
  runTask(gateway.hangup("L3"));
  ASSERT_EQ(native.calls.size(), 3);
  EXPECT_EQ(native.calls[0].method, "dial");
  // The whole map is compared, so an extra or renamed key fails as well, and the number has to
  // arrive with its spaces kept.
  EXPECT_EQ(native.calls[0].arguments, (QVariantMap{{"lineId", "L1"}, {"number", "+44 20 7946 0000"}}));
  EXPECT_EQ(native.calls[1].method, "answer");
  EXPECT_EQ(native.calls[1].arguments, (QVariantMap{{"lineId", "L2"}}));
  EXPECT_EQ(native.calls[2].method, "hangup");
  EXPECT_EQ(native.calls[2].arguments, (QVariantMap{{"lineId", "L3"}}));
}

TEST(NativePhoneLineGateway, EventsPushedErrorsPushedAndTheStreamEnded) {
  FakePhoneNative native;
  NativePhoneLineGateway gateway;
  QList<PhoneLineEvent> seen;
  QObject::connect(&gateway.events(), &PhoneLineEventStream::event, [&](const PhoneLineEvent& e) { seen.append(e); });
  QObject::connect(&gateway.events(), &PhoneLineEventStream::event, [&](const PhoneLineEvent&) {});
  (void)gateway.events();
  EXPECT_EQ(native.listens, 1) << "reading events twice subscribes once";
  EXPECT_FALSE(native.listenArguments.isValid()) << "listen carries no argument";

  native.push(QVariantMap{{"type", "ringing"}, {"line", FakePhoneNative::line("L1", "Desk", "ringing", "+1")}});
  native.sink->error("E_USB", "glitch");
  native.push(42);  // not a map
  native.push(QVariant());
  native.push(QVariantMap{{"type", "mystery"}, {"id", "L1"}});
  native.push(QVariantMap{{"event", "call_ended"}, {"lineId", "L1"}});
  // Of the six sends above, "ringing" and "call_ended" become events. The error takes another
  // path, 42 and the null value are not maps, and "mystery" is no known type.
  ASSERT_EQ(seen.size(), 2) << "an error does not end the stream; malformed events are dropped";
  EXPECT_EQ(seen[0].type, PhoneLineEventType::ringing);
  EXPECT_EQ(seen[0].number, "+1");
  EXPECT_EQ(seen[1].type, PhoneLineEventType::callEnded);
  // The flat event carried no state word, which reads as idle.
  EXPECT_EQ(seen[1].line.state, PhoneLineState::idle);

  const auto sink = native.sink;
  sink->endOfStream();
  sink->success(QVariantMap{{"type", "connected"}, {"id", "L1"}});
  (void)gateway.events();
  EXPECT_EQ(seen.size(), 2);
  EXPECT_EQ(native.listens, 1) << "an ended native stream is not subscribed again";
  EXPECT_FALSE(gateway.events().isClosed()) << "the gateway's own stream stays open until dispose";
}

TEST(NativePhoneLineGateway, DisposeCancelsOnceAndNeverSubscribesAfter) {
  FakePhoneNative native;
  {
    NativePhoneLineGateway gateway;
    (void)gateway.events();
    bool done = false;
    // Connected before dispose(), since a signal sent earlier would be missed.
    QObject::connect(&gateway.events(), &PhoneLineEventStream::done, [&] { done = true; });
    EXPECT_TRUE(runTask(gateway.dispose()));
    EXPECT_EQ(native.cancels, 1);
    EXPECT_TRUE(done);
    native.push(QVariantMap{{"type", "connected"}, {"id", "L1"}});
  }
  EXPECT_EQ(native.cancels, 1) << "destroying a disposed gateway cancels nothing more";
  // Disposed before its events are first read; the one listen counted below belongs to the gateway
  // above.
  NativePhoneLineGateway unread;
  runTask(unread.dispose());
  (void)unread.events();
  EXPECT_EQ(native.listens, 1) << "events read after dispose never subscribe";
}

}  // namespace
