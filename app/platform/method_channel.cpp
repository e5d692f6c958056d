/*
 * Keeps handlers by channel name and turns a native handler's callback answer into a coroutine
 * result. MethodChannel::invokeMethod passes its name and arguments to invokeOnChannel, which
 * looks the handler up in the registry, gives it a result object tied to a Completer, and waits
 * for that completer's future. The answer comes back as a returned value or as an exception. Calls
 * from the native side take the other road, through invokeApp and its own table, so one channel
 * name can have a handler on each side.
 */
#include "platform/method_channel.h"

#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"

MethodChannelRegistry& MethodChannelRegistry::instance() { return AppRoot::current().get<MethodChannelRegistry>(); }

void MethodChannelRegistry::setHandler(const QString& channel, NativeMethodHandler handler) {
  if (handler)
    m_handlers.insert(channel, std::move(handler));
  else
    m_handlers.remove(channel);
}

bool MethodChannelRegistry::hasHandler(const QString& channel) const { return m_handlers.contains(channel); }

// An unknown channel gives an empty function, which must be tested before it is called.
NativeMethodHandler MethodChannelRegistry::handler(const QString& channel) const { return m_handlers.value(channel); }

void MethodChannelRegistry::clear() { m_handlers.clear(); }

void MethodChannelRegistry::setAppHandler(const QString& channel, NativeMethodHandler handler) {
  if (handler)
    m_appHandlers.insert(channel, std::move(handler));
  else
    m_appHandlers.remove(channel);
}

bool MethodChannelRegistry::hasAppHandler(const QString& channel) const { return m_appHandlers.contains(channel); }

void MethodChannelRegistry::invokeApp(const QString& channel, const MethodCall& call,
                                      std::unique_ptr<MethodResult> result) const {
  // A copy, so a handler that replaces or removes itself through setAppHandler while it runs does
  // not destroy the function being executed.
  const NativeMethodHandler handler = m_appHandlers.value(channel);
  if (!handler) {
    if (result) result->notImplemented();
    return;
  }
  handler(call, std::move(result));
}

namespace {
struct ChannelAnswer {
  enum Kind { value, error, notImplemented } kind = notImplemented;
  QVariant result;
  QString code;
  QString message;
};

// Completes the caller's wait once; a second answer from the native side is ignored.
class CompleterResult final : public MethodResult {
public:
  explicit CompleterResult(Completer<ChannelAnswer> done) : m_done(std::move(done)) {}
  ~CompleterResult() override {
    // A native side that dropped the call without answering.
    m_done.complete(ChannelAnswer{ChannelAnswer::notImplemented, {}, {}, {}});
  }
  void success(const QVariant& v) override { m_done.complete(ChannelAnswer{ChannelAnswer::value, v, {}, {}}); }
  void error(const QString& code, const QString& message, const QVariant& details) override {
    // The details travel in `result`; invokeOnChannel hands them to PlatformException as its third
    // argument.
    m_done.complete(ChannelAnswer{ChannelAnswer::error, details, code, message});
  }
  void notImplemented() override { m_done.complete(ChannelAnswer{ChannelAnswer::notImplemented, {}, {}, {}}); }

private:
  Completer<ChannelAnswer> m_done;
};

// Takes copies: the channel and the caller's arguments may be gone by the time
// the native side answers.
QCoro::Task<QVariant> invokeOnChannel(QString channel, QString method, QVariant arguments) {
  const auto handler = MethodChannelRegistry::instance().handler(channel);
  if (!handler) throw MissingPluginException(QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel));
  Completer<ChannelAnswer> done;
  // `done` and the copy inside the result object share one future, so the handler may keep the
  // result object and answer after it has returned.
  handler(MethodCall{method, arguments}, std::make_unique<CompleterResult>(done));
  const ChannelAnswer answer = co_await done.future();
  switch (answer.kind) {
    case ChannelAnswer::value:
      co_return answer.result;
    case ChannelAnswer::error:
      throw PlatformException(answer.code, answer.message, answer.result);
    case ChannelAnswer::notImplemented:
      break;
  }
  throw MissingPluginException(QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel));
}
}  // namespace

// Not a coroutine itself: the references are copied into invokeOnChannel's parameters before this
// returns, so the channel object need not outlive the wait.
QCoro::Task<QVariant> MethodChannel::invokeMethod(const QString& method, const QVariant& arguments) const {
  return invokeOnChannel(m_name, method, arguments);
}
