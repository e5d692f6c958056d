/*
 * Carries the events of a webrtcbin data channel to a QObject on the UI thread. Handlers on the
 * native channel post closures that share one hook; when a closure runs, the event goes to the
 * wrapper, waits in the hook if no wrapper has been made yet, or is dropped if the wrapper has
 * gone. A channel made here gets its wrapper at once, while one from the far side gets it in a
 * posted call that then replays the waiting events. Opening and closing are each reported at most
 * once, and a detached channel stays closed for good.
 */
#include "platform/webrtc/webrtc_data_channel.h"

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include <utility>
#include <vector>

// What webrtcbin's signal handlers reach: the post of the connection and,
// on the UI thread only, the wrapper and the events that came before it.
struct WebRtcDataChannel::Hook {
  using Event = std::function<void(WebRtcDataChannel&)>;
  Post post;
  GstWebRTCDataChannel* native = nullptr;
  std::vector<gulong> handlers;
  QPointer<WebRtcDataChannel> channel;
  // A null `channel` means either not adopted yet or already gone; this flag tells the two apart,
  // so early events are kept and late ones dropped.
  bool adopted = false;
  std::vector<Event> early;
};

struct WebRtcDataChannelHooks {
  using Hook = WebRtcDataChannel::Hook;

  // Any thread: the event reaches the wrapper on the UI thread, in order.
  static void deliver(const std::shared_ptr<Hook>& hook, Hook::Event event) {
    // The closure holds its own share of the hook, which therefore outlives a wrapper deleted
    // before the closure runs.
    hook->post([hook, event = std::move(event)] {
      if (hook->channel) {
        event(*hook->channel);
      } else if (!hook->adopted) {
        hook->early.push_back(event);
      }
    });
  }

  static const std::shared_ptr<Hook>& of(gpointer data) { return *static_cast<std::shared_ptr<Hook>*>(data); }

  static void onOpen(GstWebRTCDataChannel*, gpointer data) {
    deliver(of(data), [](WebRtcDataChannel& channel) { channel.onOpened(); });
  }
  static void onClose(GstWebRTCDataChannel*, gpointer data) {
    deliver(of(data), [](WebRtcDataChannel& channel) { channel.onClosed(); });
  }
  static void onError(GstWebRTCDataChannel*, GError* error, gpointer data) {
    // Copied before posting, since the GError is only lent for the length of the callback.
    const QString text = QString::fromUtf8(error && error->message ? error->message : "data channel error");
    deliver(of(data), [text](WebRtcDataChannel& channel) { emit channel.errorOccurred(text); });
  }
  static void onMessage(GstWebRTCDataChannel*, const gchar* text, gpointer data) {
    const QString message = QString::fromUtf8(text ? text : "");
    deliver(of(data), [message](WebRtcDataChannel& channel) {
      if (!channel.m_detached) emit channel.message(message);
    });
  }

  // GLib calls this when a handler's closure is freed, so each connection gives back the share of
  // the hook allocated for it in connect().
  static void release(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Hook>*>(data); }

  static std::shared_ptr<Hook> connect(GstWebRTCDataChannel* native, WebRtcDataChannel::Post post) {
    auto hook = std::make_shared<Hook>();
    hook->post = std::move(post);
    hook->native = native;
    const auto on = [&](const char* signal, GCallback callback) {
      hook->handlers.push_back(g_signal_connect_data(native, signal, callback, new std::shared_ptr<Hook>(hook),
                                                     release, GConnectFlags(0)));
    };
    on("on-open", G_CALLBACK(onOpen));
    on("on-close", G_CALLBACK(onClose));
    on("on-error", G_CALLBACK(onError));
    on("on-message-string", G_CALLBACK(onMessage));
    return hook;
  }
};

WebRtcDataChannel::WebRtcDataChannel(GstWebRTCDataChannel* native, std::shared_ptr<Hook> hook)
    : m_native(native), m_hook(std::move(hook)) {
  gchar* label = nullptr;
  g_object_get(m_native, "label", &label, nullptr);
  m_label = QString::fromUtf8(label ? label : "");
  g_free(label);
  m_hook->channel = this;
  m_hook->adopted = true;
}

WebRtcDataChannel* WebRtcDataChannel::makeLocal(GstWebRTCDataChannel* native, Post post, QObject* parent) {
  // Takes no reference of its own: the caller's is the one the destructor drops.
  auto* channel = new WebRtcDataChannel(native, WebRtcDataChannelHooks::connect(native, std::move(post)));
  channel->setParent(parent);
  return channel;
}

void WebRtcDataChannel::makeRemote(GstWebRTCDataChannel* native, Post post,
                                   std::function<void(WebRtcDataChannel*)> adopted) {
  // Holds the native channel until the posted call runs; the wrapper made there drops this
  // reference in its destructor.
  gst_object_ref(native);
  const std::shared_ptr<Hook> hook = WebRtcDataChannelHooks::connect(native, post);
  // Queued after whatever the handlers already posted: those wait in the
  // hook and follow once the channel is handed over.
  post([hook, native, adopted = std::move(adopted)] {
    auto* channel = new WebRtcDataChannel(native, hook);
    adopted(channel);
    for (auto& event : std::exchange(hook->early, {})) {
      // Checked before each event, because a listener of the previous one may have deleted or
      // detached the channel.
      if (!hook->channel) return;
      event(*hook->channel);
    }
    // Open before anyone heard of it: said now, once.
    if (hook->channel && hook->channel->isOpen()) hook->channel->onOpened();
  });
}

WebRtcDataChannel::~WebRtcDataChannel() {
  // Handlers are disconnected while the reference still keeps the native channel alive.
  detach();
  if (m_native) gst_object_unref(m_native);
}

void WebRtcDataChannel::detach() {
  if (m_detached) return;
  m_detached = true;
  for (const gulong handler : m_hook->handlers) g_signal_handler_disconnect(m_native, handler);
  m_hook->handlers.clear();
  // Events posted before the disconnect may still arrive; with no channel and `adopted` set,
  // deliver() drops them.
  m_hook->channel = nullptr;
}

QString WebRtcDataChannel::readyState() const {
  if (m_detached || !m_native) return QStringLiteral("closed");
  gint state = 0;
  g_object_get(m_native, "ready-state", &state, nullptr);
  switch (state) {
    case GST_WEBRTC_DATA_CHANNEL_STATE_OPEN: return QStringLiteral("open");
    case GST_WEBRTC_DATA_CHANNEL_STATE_CLOSING: return QStringLiteral("closing");
    case GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED: return QStringLiteral("closed");
    // Until its transport exists webrtcbin leaves it at 0, before "connecting".
    default: return QStringLiteral("connecting");
  }
}

bool WebRtcDataChannel::send(const QString& text) {
  if (!isOpen()) return false;
  GError* error = nullptr;
  const gboolean sent = gst_webrtc_data_channel_send_string_full(m_native, text.toUtf8().constData(), &error);
  if (error) g_error_free(error);
  return sent;
}

void WebRtcDataChannel::close() {
  if (m_detached || !m_native) return;
  const QString state = readyState();
  // A channel that is still connecting passes this test and is closed too.
  if (state == QLatin1String("closing") || state == QLatin1String("closed")) return;
  gst_webrtc_data_channel_close(m_native);
}

void WebRtcDataChannel::onOpened() {
  // Both the on-open handler and the adoption of a remote channel can lead here, so the second
  // call does nothing, as does an opening that comes after the close.
  if (m_openReported || m_closedReported || m_detached) return;
  m_openReported = true;
  emit opened();
}

void WebRtcDataChannel::onClosed() {
  if (m_closedReported || m_detached) return;
  m_closedReported = true;
  emit closed();
}
