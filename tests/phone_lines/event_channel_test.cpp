// The event channel: one native stream shared by every listener, started by
// the first and stopped by the last; errors that do not end it; the native
// side ending it.

#include "support/qt_printers.h"

#include "platform/method_channel.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QStringList>

#include <memory>

namespace {

// Drives an EventChannel from both ends: CountingNative registers the native callbacks under this
// name, and the tests listen on the EventStream and push through the sink the native side was
// handed. The first listener sets off onListen and the last one to leave sets off onCancel, so the
// counters show when the stream crosses between used and unused. The registry is shared by the
// whole process, so a test that uses this name builds its CountingNative before it listens.
const QString kChannel = QStringLiteral("halvix/test/events");

// A native side that counts its starts and stops and keeps the sink.
struct CountingNative {
  int listens = 0;
  int cancels = 0;
  QVariantList arguments;
  // Shared ownership lets a test keep the sink past a cancel or an end and show that late sends
  // are dropped.
  std::shared_ptr<EventSink> sink;

  CountingNative() {
    NativeStreamHandler h;
    // The callbacks hold this, so the struct has to stay at one address while the channel is in
    // use.
    h.onListen = [this](const QVariant& args, std::shared_ptr<EventSink> s) {
      ++listens;
      arguments.append(args);
      sink = std::move(s);
    };
    h.onCancel = [this](const QVariant& args) {
      ++cancels;
      arguments.append(args);
    };
    MethodChannelRegistry::instance().setStreamHandler(kChannel, std::move(h));
  }
};

TEST(EventChannel, OneNativeStreamForAllListenersUntilTheLastGoes) {
  CountingNative native;
  const EventStream stream = EventChannel(kChannel).receiveBroadcastStream(QVariantMap{{"filter", "all"}});
  QStringList seenA, seenB;
  EventSubscription a = stream.listen([&](const QVariant& v) { seenA.append(v.toString()); });
  EventSubscription b = stream.listen([&](const QVariant& v) { seenB.append(v.toString()); });
  EXPECT_EQ(native.listens, 1) << "listen is sent once, for the first listener";
  ASSERT_TRUE(native.sink);
  native.sink->success("one");
  a.cancel();
  EXPECT_EQ(native.cancels, 0) << "a listener remains";
  native.sink->success("two");
  // "one" went out while both listened, "two" after the first had left.
  EXPECT_EQ(seenA, QStringList{"one"});
  EXPECT_EQ(seenB, (QStringList{"one", "two"}));

  b.cancel();
  EXPECT_EQ(native.cancels, 1);
  EXPECT_FALSE(b.isActive());
  native.sink->success("after");  // a sink kept past its cancel sends nothing
  EXPECT_EQ(seenB.size(), 2);
  EXPECT_EQ(native.arguments, (QVariantList{QVariantMap{{"filter", "all"}}, QVariantMap{{"filter", "all"}}}))
      << "listen and cancel carry the stream's arguments";

  // A new listener starts the native side again.
  EventSubscription c = stream.listen([](const QVariant&) {});
  EXPECT_EQ(native.listens, 2);
}

TEST(EventChannel, NoNativeSideIsAMissingPluginOnListen) {
  const EventStream stream = EventChannel(QStringLiteral("halvix/none")).receiveBroadcastStream();
  // The exception comes out of listen(), not out of creating the stream, and the listener that
  // failed to start is not kept in the count.
  EXPECT_THROW((void)stream.listen([](const QVariant&) {}), MissingPluginException);
  EXPECT_EQ(stream.listenerCount(), 0);
}

TEST(EventChannel, ErrorsReachTheErrorHandlerAndTheStreamGoesOn) {
  CountingNative native;
  const EventStream stream = EventChannel(kChannel).receiveBroadcastStream();
  QStringList seen;
  EventSubscription s = stream.listen([&](const QVariant& v) { seen.append(v.toString()); },
                                      [&](const PlatformException& e) { seen.append("error " + e.code + " " + e.message); });
  EventSubscription quiet = stream.listen([](const QVariant&) {});  // no error handler: errors pass it by
  native.sink->error("E_LINE", "line fault");
  native.sink->success("still here");
  EXPECT_EQ(seen, (QStringList{"error E_LINE line fault", "still here"}));
  EXPECT_TRUE(s.isActive());
  EXPECT_EQ(native.cancels, 0);
}

TEST(EventChannel, TheNativeSideEndingTheStreamEndsEveryListener) {
  CountingNative native;
  const EventStream stream = EventChannel(kChannel).receiveBroadcastStream();
  int doneA = 0, doneB = 0, events = 0;
  EventSubscription a = stream.listen([&](const QVariant&) { ++events; }, {}, [&] { ++doneA; });
  EventSubscription b = stream.listen([&](const QVariant&) { ++events; }, {}, [&] { ++doneB; });
  const auto sink = native.sink;
  sink->endOfStream();
  EXPECT_EQ(doneA, 1);
  EXPECT_EQ(doneB, 1);
  EXPECT_FALSE(a.isActive());
  EXPECT_TRUE(stream.hasEnded());
  // Nothing sent after the end arrives: events stays 0 and the done handlers do not run a second
  // time.
  sink->success("late");
  sink->endOfStream();
  EXPECT_EQ(events, 0);
  EXPECT_EQ(doneA, 1);
  a.cancel();
  b.cancel();
  EXPECT_EQ(native.cancels, 0) << "an ended stream is not cancelled";
  // Listening to an ended stream does not throw; it returns a subscription that is already
  // inactive.
  EventSubscription again = stream.listen([&](const QVariant&) { ++events; });
  EXPECT_FALSE(again.isActive());
  EXPECT_EQ(native.listens, 1) << "an ended stream does not start again";
}

TEST(EventChannel, ListenersGoWithTheirContextAndMayCancelWhileHandling) {
  CountingNative native;
  const EventStream stream = EventChannel(kChannel).receiveBroadcastStream();
  auto context = std::make_unique<QObject>();
  int withContext = 0;
  // The fourth argument ties the subscription to the life of a QObject; the empty ones are the
  // error and done handlers.
  EventSubscription owned = stream.listen([&](const QVariant&) { ++withContext; }, {}, {}, context.get());
  // The second listener stops the first and itself while handling an event.
  EventSubscription second;
  int secondSeen = 0;
  // The variable is declared before it is assigned so that the handler can capture it by reference
  // and cancel it during delivery. It cancels its own subscription and leaves the one with the
  // context, hence the listener count of 1 below.
  second = stream.listen([&](const QVariant&) {
    ++secondSeen;
    second.cancel();
  });
  native.sink->success(1);
  EXPECT_EQ(withContext, 1);
  EXPECT_EQ(secondSeen, 1);
  EXPECT_EQ(stream.listenerCount(), 1);
  // Destroying the context counts as its listener leaving, and as that was the last one, the
  // native side is cancelled.
  context.reset();
  EXPECT_EQ(stream.listenerCount(), 0);
  EXPECT_EQ(native.cancels, 1) << "the context was the last listener";
  EXPECT_FALSE(owned.isActive());
}

}  // namespace
