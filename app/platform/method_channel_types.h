#pragma once

// Types of the named method channels between the application and native code.
// Header-only: the host program includes it without linking the application.

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

// The native side's end of one event stream: events, errors and the end,
// delivered to the application's listeners in the order they are sent.
// Once the application cancels or the stream ended, further sends do nothing.
class EventSink {
public:
  virtual ~EventSink() = default;
  virtual void success(const QVariant& event) = 0;
  virtual void error(const QString& code, const QString& message = {}, const QVariant& details = {}) = 0;
  virtual void endOfStream() = 0;
};

// Native side of an event channel. The application's first listener starts
// it ("listen", with the stream's arguments and the sink to send through);
// its last listener stops it ("cancel").
struct NativeStreamHandler {
  std::function<void(const QVariant& arguments, std::shared_ptr<EventSink> events)> onListen;
  std::function<void(const QVariant& arguments)> onCancel;
  explicit operator bool() const { return static_cast<bool>(onListen); }
};

struct MethodCall {
  QString method;
  QVariant arguments;
};

// The answer to one call. The native side gives exactly one of the three.
class MethodResult {
public:
  virtual ~MethodResult() = default;
  virtual void success(const QVariant& value = {}) = 0;
  virtual void error(const QString& code, const QString& message = {}, const QVariant& details = {}) = 0;
  virtual void notImplemented() = 0;
};

using NativeMethodHandler = std::function<void(const MethodCall&, std::unique_ptr<MethodResult>)>;
