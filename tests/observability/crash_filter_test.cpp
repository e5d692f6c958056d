/*
 * Pins down which errors are worth sending and which are expected noise, such as lost connections
 * and ended sessions. The small predicates are tested first with tables of texts, sites and
 * addresses, and then crashEventFilter, which applies such rules to a whole event. These tests
 * need no reporter or transport, as they call the functions directly. In the send functions true
 * means the event goes out, whereas in the noise functions true means it is dropped.
 */
#include "core/observability/app_errors.h"
#include "core/observability/crash_report_filter.h"
#include "core/observability/crash_reporter.h"

#include <gtest/gtest.h>

TEST(CrashNoise, EveryMarkerAndSessionNoiseIsNoise) {
  // Each marker is upper-cased and placed in the middle of a sentence, so matching must ignore
  // case and accept a substring.
  for (const auto& marker : CrashNoise::markers()) {
    EXPECT_TRUE(isExpectedNoiseEvent("Failure: " + marker.toUpper() + " at x")) << marker.toStdString();
  }
  struct Case {
    const char* text;
    bool noise;
  };
  // The pairs mark the borders: 401 by itself is not noise, but 401 with "Unauthorized" is. A
  // failed TLS handshake is noise, while a pin mismatch with the same prefix must get through.
  const Case cases[] = {
      {"HTTP 401 Unauthorized", true},
      {"401 but authorised", false},
      {"Missing refresh token", true},
      {"ApiException(0): transport failed", true},
      {"Network error while loading", true},
      {"null pointer in DevicesScreen", false},
      // The REST client's own reports of Qt's failures.
      {"HttpTransportError(offline): ConnectionRefusedError", true},
      {"HttpTransportError(offline): HostNotFoundError", true},
      {"HttpTransportError(offline): RemoteHostClosedError", true},
      {"HttpTransportError(transport): SslHandshakeFailedError", true},
      {"HttpTransportError(transport): TLS pin mismatch (CertPinning)", false},
      {"HttpTransportError(transport): ProtocolFailure", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isExpectedNoiseEvent(c.text), c.noise) << c.text;
}

TEST(CrashNoise, CombinedTextPutsTheSecondFirst) {
  // Empty parts are skipped together with their separator, so the leading "" in the list leaves no
  // double space.
  EXPECT_EQ(combineEventText("first", "second", {"", "e1", "e2"}), "second first e1 e2");
  EXPECT_EQ(combineEventText("", "", {}), "");
  // The stack takes part: a frame of the MQTT websocket class makes an error noise.
  EXPECT_FALSE(shouldCaptureDirectError("bad state", "at MqttWebSocketConnection.onData"));
  EXPECT_FALSE(shouldCaptureDirectError("Connection refused", ""));
  EXPECT_TRUE(shouldCaptureDirectError("bad state", "at DevicesScreen.build"));
}

TEST(CrashNoise, SelfReferentialSitesAndAgentGateway) {
  struct Site {
    const char* site;
    bool self;
  };
  // Sites of the reporting path itself are recognised whatever their case, as "api.ClientLogs"
  // shows; an empty site is not one of them.
  for (const auto& c : {Site{"diagnostics.flush", true}, Site{"api.ClientLogs", true}, Site{"crash_report.send", true},
                        Site{"api.transport", false}, Site{"", false}}) {
    EXPECT_EQ(isSelfReferentialWhereTag(c.site), c.self) << c.site;
  }
  struct Gateway {
    bool appReported;
    const char* type;
    const char* mechanism;
    const char* url;
    bool noise;
  };
  // Noise takes three things together: an automatic event, the agent path in the address in
  // whatever case, and an HTTP client named by either type or mechanism. The first row qualifies
  // by its mechanism and the second by its type; the last has neither and is kept.
  const Gateway gateway[] = {
      {false, "Error", "HTTP_CLIENT", "https://api.x/api/agent/run", true},
      {false, "HttpClientError", "generic", "https://api.x/API/AGENT/run", true},
      {true, "HttpClientError", "http_client", "https://api.x/api/agent/run", false},
      {false, "HttpClientError", "http_client", "https://api.x/api/devices", false},
      {false, "HttpClientError", "http_client", "", false},
      {false, "Error", "generic", "https://api.x/api/agent/run", false},
  };
  for (const auto& c : gateway) EXPECT_EQ(isAgentGatewayHttpNoise(c.appReported, c.type, c.mechanism, c.url), c.noise) << c.url;
}

TEST(CrashNoise, WhichTextsAreSent) {
  struct Case {
    const char* text;
    bool appReported;
    const char* site;
    bool send;
  };
  // A time-out gets through when the app reported it from an ordinary site. The same text is
  // dropped when it is automatic, comes from a diagnostics site, or also mentions a refused
  // connection or a lost session.
  const Case cases[] = {
      {"NullPointer in screen", false, "", true},
      {"Socket operation timed out", true, "api.transport", true},
      {"TimeoutException after 12s", true, "api.transport", true},
      {"Socket operation timed out: connection refused", true, "api.transport", false},
      {"Socket operation timed out", true, "diagnostics.ship", false},
      {"Socket operation timed out", false, "api.transport", false},
      {"ApiException(0): transport", false, "", false},
      {"Connection refused", true, "api.transport", false},
      {"operation timed out 401 unauthorized", true, "api.http", false},
      {"operation timed out, missing refresh token", true, "api.http", false},
  };
  for (const auto& c : cases) EXPECT_EQ(shouldSendEventText(c.text, c.appReported, c.site), c.send) << c.text;
}

TEST(CrashNoise, EventFilterReadsTagsExceptionsAndAddress) {
  CrashEvent automatic;
  automatic.exceptions << CrashException{"HttpClientError", "500", "http_client", ""};
  // The exception looks like an HTTP client's and the tag points to the agent path, which together
  // make the event gateway noise.
  automatic.tags.insert("url", "https://api/api/agent/x");
  EXPECT_FALSE(crashEventFilter(automatic));
  // Only this tag changes, and it lifts the gateway rule; the remaining text holds no noise
  // marker, so the same event now passes.
  automatic.tags.insert("app_reported", "true");
  EXPECT_TRUE(crashEventFilter(automatic));  // judged by its text only

  CrashEvent refused;
  // "boom" alone would pass. The event is dropped for its exception's text, so the filter has to
  // read both.
  refused.thrownError = "boom";
  refused.exceptions << CrashException{"SocketException", "Connection refused", "generic", ""};
  EXPECT_FALSE(crashEventFilter(refused));

  CrashEvent message;
  message.message = "Upload failed";
  EXPECT_TRUE(crashEventFilter(message));
}
