#pragma once

// What both modes of call_peer_node share: events printed one JSON object a
// line, commands read the same way, and what a connection received of the
// far side.

#include <QJsonObject>
#include <QString>

#include <functional>

class QObject;
class WebRtcPeerConnection;

void printEvent(const QJsonObject& event);

// Each JSON object a line on the standard input goes to `onCommand`, and
// `onClosed` runs once the input ends; both while `context` lives.
void readCommands(QObject* context, std::function<void(const QJsonObject&)> onCommand, std::function<void()> onClosed);

// The far side's audio level and pictures on one connection.
struct FarSide {
  double level = -200;
  double peakHz = 0;
  quint64 frames = 0;
  QString colour;

  // Counts what `pc` receives from here on and prints its states and the
  // DTMF tones it hears.
  void watch(WebRtcPeerConnection* pc, QObject* context);
  // {"event":"stats","rtp","level","peakHz","frames","colour","ufrag","transports","dtmfPackets","ms"}
  QJsonObject stats(const WebRtcPeerConnection* pc, qint64 ms) const;
};
