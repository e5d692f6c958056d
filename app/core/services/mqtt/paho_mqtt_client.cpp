#include "core/services/mqtt/paho_mqtt_client.h"

#include "core/runtime/async.h"

#include <MQTTAsync.h>

#include <QHash>
#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <utility>

namespace {

using ConnectResult = PahoMqttClient::ConnectResult;

enum class Event { lost, message };

struct PendingConnect {
  quint64 client = 0;
  Completer<ConnectResult> done;
};

// A subscription or a publish waiting for the broker's acknowledgement.
struct PendingAck {
  quint64 client = 0;
  Completer<bool> done;
};

// UI-thread bookkeeping. Paho's callbacks carry only a number (client or
// operation) and look it up here once they run on the UI thread, so nothing
// they refer to can be gone.
struct Registry {
  QHash<quint64, std::function<void(Event event, QString topic, QByteArray payload, bool retained)>> clients;
  QHash<quint64, PendingConnect> connects;
  QHash<quint64, PendingAck> acks;
  QHash<quint64, MQTTAsync> closing;
  quint64 next = 0;
};

Registry& registry() {
  static Registry r;
  return r;
}

// Lives on the UI thread for the whole run; Paho threads only post to it.
std::atomic<QObject*> g_dispatcher{nullptr};

void ensureDispatcher() {
  static QObject* const dispatcher = [] {
    auto* d = new QObject;
    g_dispatcher.store(d);
    return d;
  }();
  (void)dispatcher;
}

template <typename F>
void toUiThread(F&& f) {
  if (QObject* d = g_dispatcher.load()) QMetaObject::invokeMethod(d, std::forward<F>(f), Qt::QueuedConnection);
}

void* asContext(quint64 key) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(key)); }
quint64 fromContext(void* context) { return static_cast<quint64>(reinterpret_cast<std::uintptr_t>(context)); }

void finishConnect(quint64 op, ConnectResult result) {
  auto it = registry().connects.find(op);
  if (it == registry().connects.end()) return;
  Completer<ConnectResult> done = it->done;
  registry().connects.erase(it);
  done.complete(std::move(result));
}

// The waiters of a client that goes away resume later on the event loop,
// not inside the caller that drops the client.
void abandonConnects(quint64 client) {
  for (auto it = registry().connects.begin(); it != registry().connects.end();) {
    if (it->client != client) {
      ++it;
      continue;
    }
    Completer<ConnectResult> done = it->done;
    it = registry().connects.erase(it);
    toUiThread([done]() mutable { done.complete(ConnectResult{false, MQTTASYNC_FAILURE, QStringLiteral("client closed")}); });
  }
}

void finishAck(quint64 op, bool acknowledged) {
  auto it = registry().acks.find(op);
  if (it == registry().acks.end()) return;
  Completer<bool> done = it->done;
  registry().acks.erase(it);
  done.complete(acknowledged);
}

// What a client was still waiting for will not come: its connection or the
// client itself is gone. The waiters resume later on the event loop.
void abandonAcks(quint64 client) {
  for (auto it = registry().acks.begin(); it != registry().acks.end();) {
    if (it->client != client) {
      ++it;
      continue;
    }
    Completer<bool> done = it->done;
    it = registry().acks.erase(it);
    toUiThread([done]() mutable { done.complete(false); });
  }
}

void destroyNow(MQTTAsync handle) {
  if (handle) MQTTAsync_destroy(&handle);
}

// --- Paho threads ----------------------------------------------------------

void onConnectSuccess(void* context, MQTTAsync_successData*) {
  const quint64 op = fromContext(context);
  toUiThread([op] { finishConnect(op, ConnectResult{true, 0, {}}); });
}

void onConnectFailure(void* context, MQTTAsync_failureData* failure) {
  const quint64 op = fromContext(context);
  const int code = failure ? failure->code : MQTTASYNC_FAILURE;
  const QString reason = failure && failure->message ? QString::fromUtf8(failure->message) : QString();
  toUiThread([op, code, reason] { finishConnect(op, ConnectResult{false, code, reason}); });
}

void onSubscribed(void* context, MQTTAsync_successData* data) {
  const quint64 op = fromContext(context);
  // A SUBACK that refuses still counts as a success for the library.
  const int granted = data ? data->alt.qos : MQTT_BAD_SUBSCRIBE;
  const bool accepted = granted >= 0 && granted <= 2;
  toUiThread([op, accepted] { finishAck(op, accepted); });
}

void onAcknowledged(void* context, MQTTAsync_successData*) {
  const quint64 op = fromContext(context);
  toUiThread([op] { finishAck(op, true); });
}

void onNotAcknowledged(void* context, MQTTAsync_failureData*) {
  const quint64 op = fromContext(context);
  toUiThread([op] { finishAck(op, false); });
}

void deliver(quint64 client, Event event, QString topic = {}, QByteArray payload = {}, bool retained = false) {
  toUiThread([client, event, topic = std::move(topic), payload = std::move(payload), retained] {
    if (event == Event::lost) abandonAcks(client);
    const auto it = registry().clients.constFind(client);
    if (it == registry().clients.constEnd()) return;
    const auto sink = *it;  // the sink may drop its own client
    sink(event, topic, payload, retained);
  });
}

void onConnectionLost(void* context, char*) { deliver(fromContext(context), Event::lost); }

int onMessageArrived(void* context, char* topicName, int topicLen, MQTTAsync_message* message) {
  QString topic = topicLen > 0 ? QString::fromUtf8(topicName, topicLen) : QString::fromUtf8(topicName);
  QByteArray payload(static_cast<const char*>(message->payload), message->payloadlen);
  const bool retained = message->retained != 0;
  MQTTAsync_freeMessage(&message);
  MQTTAsync_free(topicName);
  deliver(fromContext(context), Event::message, std::move(topic), std::move(payload), retained);
  return 1;
}

void onClosed(void* context, MQTTAsync_successData*) {
  const quint64 op = fromContext(context);
  toUiThread([op] { destroyNow(registry().closing.take(op)); });
}

void onCloseFailed(void* context, MQTTAsync_failureData*) { onClosed(context, nullptr); }

}  // namespace

struct PahoMqttClient::Handle {
  quint64 key = 0;
  MQTTAsync client = nullptr;
  Settings settings;
  // Kept for the connection's lifetime: the library may hold the pointers.
  QByteArray userName;
  QByteArray password;
  QByteArray trustStore;
};

PahoMqttClient::PahoMqttClient(const Settings& settings, Events events) : m_handle(std::make_unique<Handle>()) {
  ensureDispatcher();
  Handle& h = *m_handle;
  h.settings = settings;
  h.userName = settings.userName.toUtf8();
  h.password = settings.password.toUtf8();
  h.trustStore = settings.trustStorePath.toLocal8Bit();

  MQTTAsync_createOptions create = MQTTAsync_createOptions_initializer;
  create.sendWhileDisconnected = 0;
  const QByteArray uri = settings.serverUri.toUtf8();
  const QByteArray clientId = settings.clientId.toUtf8();
  int rc = MQTTAsync_createWithOptions(&h.client, uri.constData(), clientId.constData(), MQTTCLIENT_PERSISTENCE_NONE,
                                       nullptr, &create);
  if (rc != MQTTASYNC_SUCCESS) {
    h.client = nullptr;
    throw std::runtime_error("mqtt: cannot create the client (" + std::to_string(rc) + ")");
  }
  h.key = ++registry().next;
  rc = MQTTAsync_setCallbacks(h.client, asContext(h.key), onConnectionLost, onMessageArrived, nullptr);
  if (rc != MQTTASYNC_SUCCESS) {
    destroyNow(std::exchange(h.client, nullptr));
    throw std::runtime_error("mqtt: cannot set the callbacks (" + std::to_string(rc) + ")");
  }
  registry().clients.insert(h.key, [events = std::move(events)](Event event, QString topic, QByteArray payload,
                                                                 bool retained) {
    if (event == Event::lost) {
      if (events.connectionLost) events.connectionLost();
    } else if (events.message) {
      events.message(topic, payload, retained);
    }
  });
}

PahoMqttClient::~PahoMqttClient() {
  registry().clients.remove(m_handle->key);
  abandonConnects(m_handle->key);
  abandonAcks(m_handle->key);
  destroyNow(std::exchange(m_handle->client, nullptr));
}

QCoro::Task<PahoMqttClient::ConnectResult> PahoMqttClient::connect() {
  Handle& h = *m_handle;
  MQTTAsync_SSLOptions ssl = MQTTAsync_SSLOptions_initializer;
  ssl.enableServerCertAuth = 1;
  ssl.verify = 1;  // the certificate must name the host
  ssl.trustStore = h.trustStore.isEmpty() ? nullptr : h.trustStore.constData();

  MQTTAsync_connectOptions options = MQTTAsync_connectOptions_initializer_ws;
  options.MQTTVersion = MQTTVERSION_3_1;
  options.keepAliveInterval = h.settings.keepAliveSeconds;
  options.cleansession = 1;
  options.automaticReconnect = 0;
  options.connectTimeout = h.settings.connectTimeoutSeconds;
  options.retryInterval = 0;
  options.username = h.userName.isEmpty() ? nullptr : h.userName.constData();
  options.password = h.password.isEmpty() ? nullptr : h.password.constData();
  options.ssl = &ssl;
  options.onSuccess = onConnectSuccess;
  options.onFailure = onConnectFailure;

  const quint64 op = ++registry().next;
  Completer<ConnectResult> done;
  registry().connects.insert(op, PendingConnect{h.key, done});
  options.context = asContext(op);
  const int rc = MQTTAsync_connect(h.client, &options);
  if (rc != MQTTASYNC_SUCCESS) {
    registry().connects.remove(op);
    co_return ConnectResult{false, rc, QStringLiteral("connect not started")};
  }
  // Nothing of this object is touched from here on: it may be gone.
  ConnectResult result = co_await done.future();
  co_return result;
}

bool PahoMqttClient::isConnected() const { return m_handle->client && MQTTAsync_isConnected(m_handle->client); }

namespace {

// Starts one acknowledged request; `send` hands Paho the options. False at
// once when the library refused to start it.
QCoro::Task<bool> acknowledged(quint64 client, std::function<int(MQTTAsync_responseOptions&)> send,
                               MQTTAsync_onSuccess* onSuccess) {
  const quint64 op = ++registry().next;
  Completer<bool> done;
  registry().acks.insert(op, PendingAck{client, done});
  MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
  options.onSuccess = onSuccess;
  options.onFailure = onNotAcknowledged;
  options.context = asContext(op);
  if (send(options) != MQTTASYNC_SUCCESS) {
    registry().acks.remove(op);
    co_return false;
  }
  const bool result = co_await done.future();
  co_return result;
}

}  // namespace

QCoro::Task<bool> PahoMqttClient::subscribe(QString filter, int qos) {
  MQTTAsync handle = m_handle->client;
  if (!handle) co_return false;
  const QByteArray topic = filter.toUtf8();
  auto request = [handle, &topic, qos](MQTTAsync_responseOptions& options) {
    return MQTTAsync_subscribe(handle, topic.constData(), qos, &options);
  };
  const bool granted = co_await acknowledged(m_handle->key, request, onSubscribed);
  co_return granted;
}

QCoro::Task<bool> PahoMqttClient::publish(QString topic, QByteArray payload, int qos, bool retain) {
  MQTTAsync handle = m_handle->client;
  if (!handle) co_return false;
  const QByteArray name = topic.toUtf8();
  auto request = [handle, &name, &payload, qos, retain](MQTTAsync_responseOptions& options) {
    MQTTAsync_message message = MQTTAsync_message_initializer;
    message.payload = const_cast<char*>(payload.constData());
    message.payloadlen = static_cast<int>(payload.size());
    message.qos = qos;
    message.retained = retain ? 1 : 0;
    return MQTTAsync_sendMessage(handle, name.constData(), &message, &options);
  };
  const bool acked = co_await acknowledged(m_handle->key, request, onAcknowledged);
  co_return acked;
}

void PahoMqttClient::close(std::unique_ptr<PahoMqttClient> client) {
  if (!client) return;
  Handle& h = *client->m_handle;
  registry().clients.remove(h.key);
  abandonConnects(h.key);
  abandonAcks(h.key);
  MQTTAsync handle = std::exchange(h.client, nullptr);
  if (!handle) return;
  if (!MQTTAsync_isConnected(handle)) {
    destroyNow(handle);
    return;
  }
  const quint64 op = ++registry().next;
  registry().closing.insert(op, handle);
  MQTTAsync_disconnectOptions options = MQTTAsync_disconnectOptions_initializer;
  options.timeout = 1000;
  options.onSuccess = onClosed;
  options.onFailure = onCloseFailed;
  options.context = asContext(op);
  if (MQTTAsync_disconnect(handle, &options) != MQTTASYNC_SUCCESS) destroyNow(registry().closing.take(op));
}
