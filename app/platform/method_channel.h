#pragma once

// Named method channels to native code, in process. A channel whose native
// side registered no handler answers MissingPluginException, which callers
// treat as "not available on this platform".

#include "platform/method_channel_types.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <stdexcept>

class MissingPluginException : public std::runtime_error {
public:
  explicit MissingPluginException(const QString& what) : std::runtime_error(what.toStdString()) {}
};

class PlatformException : public std::runtime_error {
public:
  PlatformException(QString code, QString message, QVariant details = {})
      : std::runtime_error(QStringLiteral("PlatformException(%1, %2)").arg(code, message).toStdString()),
        code(std::move(code)), message(std::move(message)), details(std::move(details)) {}
  QString code;
  QString message;
  QVariant details;
};

// ---- Event channels: streams of events from native code ----

class QObject;
struct EventStreamState;

// One listener's hold on an event stream, which lives on while listened to.
// Cancels when destroyed.
class EventSubscription {
public:
  EventSubscription() = default;
  EventSubscription(EventSubscription&& other) noexcept;
  EventSubscription& operator=(EventSubscription&& other) noexcept;
  EventSubscription(const EventSubscription&) = delete;
  EventSubscription& operator=(const EventSubscription&) = delete;
  ~EventSubscription();

  // Stops this listener; the stream's last listener going sends "cancel".
  void cancel();
  // Neither cancelled nor ended by the native side.
  bool isActive() const;

private:
  friend class EventStream;
  EventSubscription(std::shared_ptr<EventStreamState> state, quint64 id) : m_state(std::move(state)), m_id(id) {}
  // Keeps the stream alive while it is listened to.
  std::shared_ptr<EventStreamState> m_state;
  quint64 m_id = 0;
};

// A broadcast stream of one event channel: any number of listeners share one
// native stream, which starts with the first listener and stops with the last.
// Events reach the listeners on the thread the native side sends them on (the
// UI thread), in the order sent; an error reaches the error handlers and the
// stream goes on; the native side ending the stream ends every listener.
class EventStream {
public:
  // The first listener sends "listen" and throws MissingPluginException when
  // the channel has no native side. With a `context`, the listener goes when
  // the context is destroyed. Listening to a stream that ended gives an
  // inactive subscription.
  [[nodiscard]] EventSubscription listen(std::function<void(const QVariant& event)> onData,
                                         std::function<void(const PlatformException& error)> onError = {},
                                         std::function<void()> onDone = {}, QObject* context = nullptr) const;
  int listenerCount() const;
  bool hasEnded() const;

private:
  friend class EventChannel;
  explicit EventStream(std::shared_ptr<EventStreamState> state) : m_state(std::move(state)) {}
  std::shared_ptr<EventStreamState> m_state;
};

class EventChannel {
public:
  explicit EventChannel(QString name) : m_name(std::move(name)) {}
  const QString& name() const { return m_name; }

  // A new broadcast stream over the channel; `arguments` go with its "listen"
  // and "cancel".
  EventStream receiveBroadcastStream(const QVariant& arguments = QVariant()) const;

private:
  QString m_name;
};

class MethodChannelRegistry {
  friend class AppRoot;
public:
  static MethodChannelRegistry& instance();

  // Native sides of event channels (event_channel.cpp); an empty handler removes.
  void setStreamHandler(const QString& channel, NativeStreamHandler handler);
  bool hasStreamHandler(const QString& channel) const;
  NativeStreamHandler streamHandler(const QString& channel) const;
  void clearStreamHandlers();

  void setHandler(const QString& channel, NativeMethodHandler handler);  // empty handler removes
  bool hasHandler(const QString& channel) const;
  NativeMethodHandler handler(const QString& channel) const;
  void clear();

  // The application's own side of a channel on which native code calls in
  // (a car head unit): the handler answers with the same call and result
  // types. An empty handler removes.
  void setAppHandler(const QString& channel, NativeMethodHandler handler);
  bool hasAppHandler(const QString& channel) const;
  // A call from the native side, or a test standing in for it. A channel
  // without an application handler answers notImplemented.
  void invokeApp(const QString& channel, const MethodCall& call, std::unique_ptr<MethodResult> result) const;

private:
  QHash<QString, NativeStreamHandler> m_streamHandlers;
  QHash<QString, NativeMethodHandler> m_handlers;
  QHash<QString, NativeMethodHandler> m_appHandlers;
};

class MethodChannel {
public:
  explicit MethodChannel(QString name) : m_name(std::move(name)) {}
  const QString& name() const { return m_name; }

  // The native side's answer. Throws MissingPluginException when the channel
  // has no native side or the method is not implemented, PlatformException on
  // an error answer.
  QCoro::Task<QVariant> invokeMethod(const QString& method, const QVariant& arguments = QVariant()) const;

private:
  QString m_name;
};
