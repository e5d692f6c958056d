#pragma once

// A stand-in for the telephony driver's native side, registered on the two
// phone line channels: it records every call and every listen and cancel,
// answers "listLines" as told, and pushes events through the sink it was given.

#include "features/phone_lines/data/datasources/native_phone_line_gateway.h"
#include "platform/method_channel.h"

#include <QList>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

class FakePhoneNative {
public:
  FakePhoneNative() {
    MethodChannelRegistry::instance().setHandler(
        QString::fromLatin1(NativePhoneLineGateway::methodChannelName),
        [this](const MethodCall& call, std::unique_ptr<MethodResult> result) { handle(call, std::move(result)); });
    NativeStreamHandler stream;
    stream.onListen = [this](const QVariant& arguments, std::shared_ptr<EventSink> sink) {
      ++listens;
      listenArguments = arguments;
      this->sink = std::move(sink);
    };
    stream.onCancel = [this](const QVariant&) {
      ++cancels;
      sink.reset();
    };
    MethodChannelRegistry::instance().setStreamHandler(QString::fromLatin1(NativePhoneLineGateway::eventChannelName),
                                                       std::move(stream));
  }
  ~FakePhoneNative() {
    MethodChannelRegistry::instance().setHandler(QString::fromLatin1(NativePhoneLineGateway::methodChannelName), {});
    MethodChannelRegistry::instance().setStreamHandler(
        QString::fromLatin1(NativePhoneLineGateway::eventChannelName), {});
  }
  FakePhoneNative(const FakePhoneNative&) = delete;
  FakePhoneNative& operator=(const FakePhoneNative&) = delete;

  // What "listLines" answers; a platform error or a thrown failure instead when set.
  QVariant lines;
  bool refuse = false;
  QString throwOn;  // a method whose call throws out of the native side
  bool holdList = false;  // "listLines" waits until release()
  std::unique_ptr<MethodResult> held;
  QList<MethodCall> calls;
  int listens = 0;
  int cancels = 0;
  QVariant listenArguments;
  std::shared_ptr<EventSink> sink;

  void release() {
    if (held) std::exchange(held, {})->success(lines);
  }
  void push(const QVariant& event) {
    if (sink) sink->success(event);
  }

  static QVariantMap line(const QString& id, const QString& label, const QString& state,
                          const QVariant& number = QVariant()) {
    QVariantMap m{{"id", id}, {"label", label}, {"adapter", "Desk adapter"}, {"state", state}};
    if (number.isValid()) m.insert("remoteNumber", number);
    return m;
  }

private:
  void handle(const MethodCall& call, std::unique_ptr<MethodResult> result) {
    calls.append(call);
    if (call.method == throwOn) throw std::runtime_error("driver crashed");
    if (refuse) {
      result->error("E_ADAPTER", "adapter unplugged");
      return;
    }
    if (call.method == QLatin1String("listLines") && holdList)
      held = std::move(result);
    else if (call.method == QLatin1String("listLines"))
      result->success(lines);
    else
      result->success();
  }
};
