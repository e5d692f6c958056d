#pragma once

// A data channel of a peer connection: text messages over the connection's
// SCTP association. The connection makes it (`createDataChannel`, before the
// offer that carries its m-line) or hands over one the far side opened (the
// `dataChannel` signal), and keeps it until it closes; a channel lives on the
// transport it was made on, so an ICE restart does not carry it.
//
// webrtcbin reports the channel's events on its own threads; each is handed
// to the UI thread through the connection's queued, liveness-checked call,
// in the order webrtcbin reported them, and is dropped once the channel or
// its connection is gone. All methods run on the UI thread.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

typedef struct _GstWebRTCDataChannel GstWebRTCDataChannel;

struct WebRtcDataChannelInit {
  bool ordered = true;
  // -1: no limit; both -1 is a reliable channel.
  int maxRetransmits = -1;
  int maxPacketLifeTimeMs = -1;
  // Made by both sides with the same `id` instead of announced in-band.
  bool negotiated = false;
  int id = -1;
  QString protocol;
};

class WebRtcDataChannel : public QObject {
  Q_OBJECT
public:
  ~WebRtcDataChannel() override;

  QString label() const { return m_label; }
  // "connecting", "open", "closing" or "closed".
  QString readyState() const;
  bool isOpen() const { return readyState() == QLatin1String("open"); }

  // One text message. False, and nothing sent, unless the channel is open
  // or when the transport refuses it.
  bool send(const QString& text);
  // Closes the channel; `closed` follows once the far side has it too.
  void close();

signals:
  void opened();
  void message(const QString& text);
  void closed();
  void errorOccurred(const QString& error);

private:
  friend class WebRtcPeerConnection;
  friend struct WebRtcPeerConnectionDataChannels;
  friend struct WebRtcDataChannelHooks;
  struct Hook;
  // Runs a call on the UI thread while the connection lives; callable from
  // any thread.
  using Post = std::function<void(std::function<void()>)>;

  // A channel this side made (UI thread); takes over the reference to `native`.
  static WebRtcDataChannel* makeLocal(GstWebRTCDataChannel* native, Post post, QObject* parent);
  // A channel the far side opened, on webrtcbin's thread: its events are
  // heard from now on, and `adopted` gets the channel on the UI thread with
  // whatever it reported until then still to come. Keeps a reference of its own.
  static void makeRemote(GstWebRTCDataChannel* native, Post post, std::function<void(WebRtcDataChannel*)> adopted);

  WebRtcDataChannel(GstWebRTCDataChannel* native, std::shared_ptr<Hook> hook);
  // Stops hearing webrtcbin (its connection closed); the channel is closed.
  void detach();
  void onOpened();
  void onClosed();

  GstWebRTCDataChannel* m_native = nullptr;
  std::shared_ptr<Hook> m_hook;
  QString m_label;
  bool m_openReported = false;
  bool m_closedReported = false;
  bool m_detached = false;
};
