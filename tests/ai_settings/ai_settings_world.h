/*
 * Runs the AI Settings page's state object against a scripted backend without building the page's
 * widgets. Setup signs in, starts the chat hub and scripts healthy answers; a test replaces the
 * answers it cares about and then calls open, which wires the ports and starts the first load.
 * What the state would show, ask or open lands in plain members that the test reads or sets.
 * Waiting is done by turning the real event loop, and recorded requests can be filtered, counted
 * or checked for key order. Close disposes the state before it is destroyed.
 */
#pragma once

// The AI Settings page's state on the TLS fake backend: a signed-in account,
// the six first-phase answers (and the later ones) scripted, the AI chat hub
// at "/ChatHub", and the snack bar kept in `snacks`.

#include "support/fake_hub.h"
#include "support/test_world.h"

#include "features/ai_provider/presentation/controller/ai_provider_screen_state.h"
#include "features/ai_host/services/ai_host_progress_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <memory>

class AiSettingsWorld : public TestWorld {
protected:
  // The answers are in place before a test opens the page, because the first load starts inside
  // open. A derived fixture overrides single routes after calling this.
  void SetUp() override {
    TestWorld::SetUp();
    signIn(QStringLiteral("u1"));
    chatHub = std::make_unique<FakeHub>(backend, QStringLiteral("/ChatHub"));
    defaults();
  }
  void TearDown() override { close(); }

  // Every route answers as a healthy account's would.
  void defaults() {
    // The catalogue has one managed provider, which needs no key, and OpenAI, which does.
    answer("/AiProvider/catalog", QJsonObject{{"value", QJsonArray{provider("halvix", "Halvix AI", true), openAi()}}});
    answer("/AiProvider/config", QJsonObject{{"provider", "openai"}, {"baseUrl", "https://api.openai.com/v1"},
                                             {"model", "gpt-4o"}, {"hasApiKey", true}, {"apiKeyMasked", "sk-…abcd"}});
    answer("/AiProvider/hf-token", QJsonObject{{"hasUserToken", false}, {"source", "none"}});
    // The host has one running engine with two models. Tests that need another set of hosts call
    // setHosts again.
    setHosts(QJsonArray{host("pc-1", "Desk", "linux", QJsonArray{engine("ollama", "running", {"llama3.2:latest", "phi3"})})});
    answer("/AiProvider/shared", QJsonObject{{"value", QJsonArray{}}});
    answer("/AiProvider/voice", QJsonObject{{"sttProvider", "managed"}, {"ttsProvider", "managed"}});
    answer("/AiProvider/credits", QJsonObject{{"planKey", "free"}, {"totalRemaining", 40}});
    answer("/AiProvider/credits/packs", QJsonObject{{"value", QJsonArray{}}});
    answer("/AiProvider/byo-usage", QJsonObject{{"items", QJsonArray{}}});
    answer("/AiProvider/default-hf-token", QJsonObject{{"token", ""}});
    backend.on("PUT", "/AiProvider/config", ok());
    backend.on("POST", "/AiProvider/test", ok(QJsonObject{{"ok", true}, {"sample", "Hi"}}));
    // The star covers the actions below a host's path, whichever host or action the test uses.
    backend.on("POST", "/AiProvider/hosts/*", ok());
  }

  static FakeReply ok(const QJsonObject& data = {}) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  static FakeReply failure(int status = 500) {
    return FakeReply::json(QJsonObject{{"success", false}, {"message", "Down"}}, status);
  }
  void answer(const char* path, const QJsonObject& data) { backend.on("GET", QString::fromLatin1(path), ok(data)); }
  void setHosts(const QJsonArray& hosts) { answer("/AiProvider/hosts", QJsonObject{{"value", hosts}}); }

  // requiresApiKey is derived as the opposite of managed: "halvix" passes true and gets false,
  // "openai" takes the default and gets true.
  static QJsonObject provider(const char* id, const char* name, bool managed = false) {
    return QJsonObject{{"id", id}, {"displayName", name}, {"managed", managed}, {"requiresApiKey", !managed}};
  }
  // Extends the plain provider record with default address, model and suggestions, so a test can
  // tell a provider's defaults from the stored config. The default model is gpt-4o-mini while the
  // config above holds gpt-4o.
  static QJsonObject openAi() {
    QJsonObject p = provider("openai", "OpenAI");
    p.insert("defaultBaseUrl", "https://api.openai.com/v1");
    p.insert("defaultModel", "gpt-4o-mini");
    p.insert("suggestedModels", QJsonArray{"gpt-4o-mini", "gpt-4o"});
    return p;
  }
  static QJsonObject engine(const char* id, const char* status, const QStringList& models, const char* kind = "engine") {
    return QJsonObject{{"id", id}, {"status", status}, {"kind", kind}, {"models", QJsonArray::fromStringList(models)}};
  }
  // Hosts made here are online. A test that wants an offline one has to change the record.
  static QJsonObject host(const char* id, const char* name, const char* os, const QJsonArray& engines) {
    return QJsonObject{{"deviceId", id}, {"name", name}, {"os", os}, {"online", true}, {"backends", engines}};
  }

  // The page opened and its first phase applied.
  void open(bool waitForLoad = true) {
    // The ports are set before start, since the first load may already need to show a message. The
    // answers in confirmAnswer and opens are read at the moment of the call, so a test can change
    // them after opening.
    state = std::make_unique<AiProviderScreenState>();
    AiProviderScreenState::Ports ports;
    ports.showMessage = [this](const QString& text) { snacks << text; };
    ports.confirm = [this](QString, QString) -> QCoro::Task<bool> { co_return confirmAnswer; };
    ports.openUrl = [this](const QString& url) {
      opened << url;
      return opens;
    };
    // When no test channel is given, the port keeps the default that Ports came with.
    if (directChannel) ports.directChannel = directChannel;
    state->setPorts(std::move(ports));
    state->start();
    // With false the call returns while the load is still running, which lets a test replace the
    // ports or watch the loading state. The assertion below leaves just this helper, so the test
    // itself goes on after a timeout.
    if (waitForLoad) {
      ASSERT_TRUE(settle([&] { return !state->loading(); }));
    }
  }
  // Does nothing when the state is already gone, so a test may close the page itself before
  // teardown. Disposal gets up to five seconds to finish before the object is destroyed.
  void close() {
    if (!state) return;
    (void)runTask(state->dispose(), Millis(5000));
    state.reset();
  }
  // Waits in real time while events are handled and does not move the fake clock. Use driveUntil
  // for something that waits on that clock.
  bool settle(const std::function<bool()>& done, int ms = 5000) { return QTest::qWaitFor(done, ms); }
  // Runs `task` while the event loop turns.
  void run(QCoro::Task<> task) { ASSERT_TRUE(runTask(std::move(task), Millis(10000))); }

  // The top-level keys of a recorded JSON body in the order they were sent.
  static QStringList keysInOrder(const RecordedRequest& r) {
    QStringList out;
    static const QRegularExpression key(QStringLiteral("\"([A-Za-z]+)\"\\s*:"));
    auto it = key.globalMatch(QString::fromUtf8(r.body));
    while (it.hasNext()) out << it.next().captured(1);
    return out;
  }
  // The path must match exactly, so asking for "/AiProvider/credits" leaves out requests to
  // "/AiProvider/credits/packs". The same comparison is used by count below.
  QList<RecordedRequest> sent(const char* method, const char* path) const {
    QList<RecordedRequest> out;
    for (const RecordedRequest& r : backend.requests())
      if (r.method == QLatin1String(method) && r.path == QLatin1String(path)) out << r;
    return out;
  }
  int count(const char* method, const char* path) const {
    int n = 0;
    for (const RecordedRequest& r : backend.requests())
      if (r.method == QLatin1String(method) && r.path == QLatin1String(path)) ++n;
    return n;
  }
  // The hub delivers event arguments as an array, so the single value is wrapped in one.
  void send(const char* event, const QJsonValue& first) {
    chatHub->sendEvent(QString::fromLatin1(event), QJsonArray{first});
  }

  std::unique_ptr<FakeHub> chatHub;
  // The ports hold a pointer to this fixture and write to the members below, so the state has to
  // be closed before the fixture is destroyed.
  std::unique_ptr<AiProviderScreenState> state;
  // Set this before open, which is where it is handed to the state.
  std::function<std::unique_ptr<AiDirectTestChannel>(const QString&)> directChannel;
  QStringList snacks;
  QStringList opened;
  bool opens = true;
  bool confirmAnswer = true;
};
