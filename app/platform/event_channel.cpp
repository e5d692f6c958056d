// Event channels: the application's side of the native event streams, and
// the registry's table of their native sides.

#include "core/runtime/guarded_zone.h"
#include "core/runtime/service_owner.h"
#include "platform/method_channel.h"

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <utility>
#include <vector>

void MethodChannelRegistry::setStreamHandler(const QString& channel, NativeStreamHandler handler) {
  // An empty handler unregisters the channel.
  if (handler)
    m_streamHandlers.insert(channel, std::move(handler));
  else
    m_streamHandlers.remove(channel);
}

bool MethodChannelRegistry::hasStreamHandler(const QString& channel) const { return m_streamHandlers.contains(channel); }

NativeStreamHandler MethodChannelRegistry::streamHandler(const QString& channel) const {
  // An unknown channel gives an empty handler, which listen() reports as a missing plugin.
  return m_streamHandlers.value(channel);
}

void MethodChannelRegistry::clearStreamHandlers() { m_streamHandlers.clear(); }

// Shared by an EventStream and its subscriptions, while the sink refers to it weakly. The first
// listener starts the native side, the last one to leave stops it, and once ended it cannot start
// again.
struct EventStreamState : std::enable_shared_from_this<EventStreamState> {
  struct Listener {
    quint64 id = 0;
    std::function<void(const QVariant&)> onData;
    std::function<void(const PlatformException&)> onError;
    std::function<void()> onDone;
    QMetaObject::Connection contextGone;
  };

  QString channel;
  QVariant arguments;
  std::vector<Listener> listeners;
  // Ids start at 1 and are not reused, so a stale id cannot hit a later listener; 0 is what a
  // moved-from subscription holds.
  quint64 nextId = 1;
  // The native stream while it runs: the sink handed to the native side and
  // how to stop it.
  class Sink;
  std::shared_ptr<Sink> sink;
  bool ended = false;

  // The pointer holds only until the listeners change.
  Listener* find(quint64 id) {
    for (auto& l : listeners)
      if (l.id == id) return &l;
    return nullptr;
  }
  std::vector<quint64> ids() const {
    std::vector<quint64> out;
    out.reserve(listeners.size());
    for (const auto& l : listeners) out.push_back(l.id);
    return out;
  }

  void remove(quint64 id);
  void deliver(const QVariant& event);
  void deliverError(const PlatformException& error);
  void finish();
};

// What the native side sends through; inert once its stream was cancelled or ended.
class EventStreamState::Sink final : public EventSink {
public:
  explicit Sink(std::weak_ptr<EventStreamState> state) : m_state(std::move(state)) {}
  // The native side may keep its sink for longer than the stream runs; this cuts it off from the
  // state.
  void detach() { m_state.reset(); }
  void success(const QVariant& event) override {
    if (auto state = m_state.lock()) state->deliver(event);
  }
  void error(const QString& code, const QString& message, const QVariant& details) override {
    if (auto state = m_state.lock()) state->deliverError(PlatformException(code, message, details));
  }
  void endOfStream() override {
    if (auto state = m_state.lock()) state->finish();
  }

private:
  std::weak_ptr<EventStreamState> m_state;
};

void EventStreamState::remove(quint64 id) {
  const auto it = std::find_if(listeners.begin(), listeners.end(), [id](const Listener& l) { return l.id == id; });
  // An id already gone is ignored, so cancelling after the stream ended does nothing.
  if (it == listeners.end()) return;
  QObject::disconnect(it->contextGone);
  listeners.erase(it);
  if (!listeners.empty() || !sink) return;
  // The last listener went: the native side registered now, if any, stops.
  sink->detach();
  sink.reset();
  // A subscription may be destroyed when there is no AppRoot any more; then nobody is left to
  // tell.
  AppRoot* root = AppRoot::currentOrNull();
  MethodChannelRegistry* registry = root ? root->find<MethodChannelRegistry>() : nullptr;
  std::function<void(const QVariant&)> cancel;
  if (registry) cancel = registry->streamHandler(channel).onCancel;
  if (!cancel) return;
  // The sink is already detached here, so whatever the native side sends while it stops reaches no
  // listener.
  try {
    cancel(arguments);
  } catch (...) {
    // remove() also runs from the destructor of EventSubscription, where an escaping exception
    // would terminate the program.
    GuardedZone::report(std::current_exception(), QStringLiteral("event_channel.cancel"));
  }
}

void EventStreamState::deliver(const QVariant& event) {
  // A listener may cancel itself or others while it handles the event.
  const auto self = shared_from_this();
  // Goes through a snapshot of ids and looks each one up again. With listeners 1, 2 and 3, if 1
  // cancels 2, find(2) gives null and 3 still gets the event. A listener added meanwhile waits for
  // the next event.
  for (quint64 id : ids()) {
    Listener* l = find(id);
    if (!l || !l->onData) continue;
    // Copied, because the callback may erase its own entry or make the vector reallocate while it
    // runs.
    const auto onData = l->onData;
    onData(event);
  }
}

// An error takes the same snapshot walk as an event and does not end the stream.
void EventStreamState::deliverError(const PlatformException& error) {
  const auto self = shared_from_this();
  for (quint64 id : ids()) {
    Listener* l = find(id);
    if (!l || !l->onError) continue;
    const auto onError = l->onError;
    onError(error);
  }
}

void EventStreamState::finish() {
  const auto self = shared_from_this();
  // Set before the callbacks, so a listen() from within onDone gets an inactive subscription.
  ended = true;
  if (sink) sink->detach();
  sink.reset();
  std::vector<Listener> done;
  // Swapped out first, so a cancel() from within onDone finds no entry. The native side ended the
  // stream itself, so its onCancel is not called.
  done.swap(listeners);
  for (auto& l : done) {
    QObject::disconnect(l.contextGone);
    if (l.onDone) l.onDone();
  }
}

EventSubscription::EventSubscription(EventSubscription&& other) noexcept
    : m_state(std::exchange(other.m_state, {})), m_id(std::exchange(other.m_id, 0)) {}

EventSubscription& EventSubscription::operator=(EventSubscription&& other) noexcept {
  if (this != &other) {
    // The subscription held so far is cancelled before the new one is taken over.
    cancel();
    m_state = std::exchange(other.m_state, {});
    m_id = std::exchange(other.m_id, 0);
  }
  return *this;
}

EventSubscription::~EventSubscription() { cancel(); }

void EventSubscription::cancel() {
  // Emptied before remove() runs, so a nested or repeated cancel() does nothing.
  const auto state = std::exchange(m_state, {});
  if (state) state->remove(m_id);
}

// Also false once the stream has ended, since finish() empties the listeners.
bool EventSubscription::isActive() const { return m_state && m_state->find(m_id) != nullptr; }

EventSubscription EventStream::listen(std::function<void(const QVariant&)> onData,
                                      std::function<void(const PlatformException&)> onError,
                                      std::function<void()> onDone, QObject* context) const {
  // The callbacks are dropped here, so onDone is not called for a late listener.
  if (m_state->ended) return {};
  const bool first = !m_state->sink;
  NativeStreamHandler native;
  // Looked up before anything is recorded, so a missing handler leaves the state unchanged.
  if (first) {
    native = MethodChannelRegistry::instance().streamHandler(m_state->channel);
    if (!native)
      throw MissingPluginException(
          QStringLiteral("No implementation found for method listen on channel %1").arg(m_state->channel));
  }
  EventStreamState::Listener listener;
  listener.id = m_state->nextId++;
  listener.onData = std::move(onData);
  listener.onError = std::move(onError);
  listener.onDone = std::move(onDone);
  if (context) {
    std::weak_ptr<EventStreamState> weak = m_state;
    const quint64 id = listener.id;
    // The listener goes when its context is destroyed. The weak pointer keeps this connection from
    // prolonging the state's life.
    listener.contextGone = QObject::connect(context, &QObject::destroyed, [weak, id] {
      if (auto state = weak.lock()) state->remove(id);
    });
  }
  const quint64 id = listener.id;
  m_state->listeners.push_back(std::move(listener));
  EventSubscription subscription(m_state, id);
  if (first) {
    m_state->sink = std::make_shared<EventStreamState::Sink>(m_state);
    // The native side may send, or end the stream, before it returns.
    try {
      native.onListen(m_state->arguments, m_state->sink);
    } catch (...) {
      // A native side that failed to start leaves no stream behind; the
      // caller gets its failure.
      m_state->sink->detach();
      m_state->sink.reset();
      for (auto& l : m_state->listeners) QObject::disconnect(l.contextGone);
      // Cleared directly instead of through remove(), which would call onCancel on a side that
      // never started.
      m_state->listeners.clear();
      throw;
    }
  }
  return subscription;
}

int EventStream::listenerCount() const { return static_cast<int>(m_state->listeners.size()); }

bool EventStream::hasEnded() const { return m_state->ended; }

EventStream EventChannel::receiveBroadcastStream(const QVariant& arguments) const {
  // Every call makes a separate state, so listeners share one native stream only through the same
  // EventStream. Nothing starts before listen().
  auto state = std::make_shared<EventStreamState>();
  state->channel = m_name;
  state->arguments = arguments;
  return EventStream(std::move(state));
}
