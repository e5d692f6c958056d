#pragma once

// Which crash-report events are expected network or session noise. All pure
// functions of their arguments.

#include <QString>
#include <QStringList>

struct CrashEvent;

namespace CrashNoise {
// Texts that stand for the platform's connection, TLS and time-out failures
// (lower case), as the HTTP client reports them: "HttpTransportError(<kind>):
// <Qt's error name>". Code that throws these kinds should keep these words.
inline constexpr const char* mqttNoConnection = "mqttnoconnectionexception";
inline constexpr const char* mqttWebSocketConnection = "mqttwebsocketconnection";
// No connection: refused, host not found, closed or reset by the peer.
inline constexpr const char* socketException = "httptransporterror(offline)";
inline constexpr const char* tlsHandshake = "sslhandshakefailederror";
inline constexpr const char* timeoutException = "httptransporterror(timeout)";
inline constexpr const char* asyncTimeout = "operation canceled";  // Qt's text for a transfer time-out

// The fourteen noise markers, in order.
const QStringList& markers();
// Markers 13, 14 and 12.
const QStringList& timeoutMarkers();
const QStringList& selfReferentialSiteWords();

// Names of the HTTP-client integration's automatic events.
inline constexpr const char* httpClientMechanism = "http_client";
inline constexpr const char* httpClientErrorType = "httpclienterror";
inline constexpr const char* agentGatewayPath = "/api/agent/";
}  // namespace CrashNoise

QString combineEventText(const QString& first, const QString& second, const QStringList& exceptionTexts = {});
bool isExpectedNoiseEvent(const QString& text);
bool isSelfReferentialWhereTag(const QString& site);
bool isAgentGatewayHttpNoise(bool appReported, const QString& exceptionType, const QString& mechanismType,
                             const QString& url);
bool shouldSendEventText(const QString& text, bool appReported, const QString& site);

// The filter run on every event before it is sent: true to send it.
bool crashEventFilter(const CrashEvent& event);
