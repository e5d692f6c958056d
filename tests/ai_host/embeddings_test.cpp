// Embeddings on the fake local engines: the shapes of Ollama and LM Studio
// answers, the model filled in, null inputs, the failures, and the pull of a
// missing model that only the owner's request for an allowed model makes.

#include "ai_host_world.h"

#include "features/ai_usage/data/ai_share_store.h"
#include "features/ai_usage/domain/ai_share_grant.h"

#include <QJsonArray>

class AiHostEmbeddingsTest : public AiHostWorld {
protected:
  // The base sets up the host and the fakes, so it runs first. A failed ASSERT here makes
  // googletest skip the test body, so no test runs without hosting.
  void SetUp() override {
    AiHostWorld::SetUp();
    ASSERT_TRUE(startHosting());
  }
  // Sends one request through the fake hub and returns its final reply. The counter gives each
  // request its own id, so replies to earlier ones cannot mix in. An empty model is left out of
  // the payload, which leaves the choice to the host. Anything but exactly one reply comes back as
  // "none" with empty text, so a duplicate fails a test just as silence does.
  HostReply embed(const QString& backend, const QJsonValue& input, const QString& model = {},
                  const QString& requester = "u1") {
    const QString id = QStringLiteral("e%1").arg(++m_next);
    QJsonObject payload{{"correlationId", id}, {"kind", "embed"}, {"backend", backend},
                        {"request", QJsonObject{{"input", input}}}, {"requesterUserId", requester}};
    if (!model.isEmpty()) payload.insert("model", model);
    aiHub->runRequest(payload);
    const QList<HostReply> replies = aiHub->waitForFinal(id, Millis(20000));
    return replies.size() == 1 ? replies[0] : HostReply{"none", {}};
  }
  int m_next = 0;
};

TEST_F(AiHostEmbeddingsTest, AnswersOfBothEngines) {
  ollama.on("/api/embed", EngineReply::json(QJsonObject{{"embeddings", QJsonArray{QJsonArray{0.1, 0.2}}}}));
  lmstudio.on("/v1/embeddings", EngineReply::json(
                                    QJsonObject{{"data", QJsonArray{QJsonObject{{"embedding", QJsonArray{0.3}}}}}, {"model", "their-name"}}));
  HostReply r = embed("ollama", QJsonArray{"a", QJsonValue::Null, 3});
  ASSERT_EQ(r.method, "ChatComplete") << r.text.toStdString();
  QJsonObject o = QJsonDocument::fromJson(r.text.toUtf8()).object();
  // Nobody named a model here, neither the request nor the engine's answer, so the default is
  // reported. In the LM Studio case below the engine's own "their-name" wins over the requested
  // name.
  EXPECT_EQ(o["model"].toString(), "nomic-embed-text");
  EXPECT_EQ(o["embeddings"].toArray().size(), 1);
  const QJsonObject sent = ollama.requestsTo("/api/embed").last().json();
  EXPECT_EQ(sent["model"].toString(), "nomic-embed-text");
  // Null becomes an empty string and 3 becomes "3". No input is dropped, so positions still match
  // the caller's list.
  EXPECT_EQ(sent["input"].toArray(), (QJsonArray{"a", "", "3"}));

  r = embed("lmstudio", QJsonArray{"x"}, "text-embedding-3");
  ASSERT_EQ(r.method, "ChatComplete");
  o = QJsonDocument::fromJson(r.text.toUtf8()).object();
  EXPECT_EQ(o["model"].toString(), "their-name");
  EXPECT_EQ(lmstudio.requestsTo("/v1/embeddings").last().json()["model"].toString(), "text-embedding-3");

  // The error code arrives as the text of the reply. A bare string is not wrapped into a list; it
  // is refused just like an empty one.
  const struct {
    const char* name;
    QString backend;
    QJsonValue input;
    QString error;
  } failures[] = {
      {"no engine row", "vllm", QJsonArray{"x"}, "engine_cannot_embed:vllm"},
      {"no list", "ollama", "text", "empty_input"},
      {"an empty list", "ollama", QJsonArray{}, "empty_input"},
  };
  for (const auto& f : failures) EXPECT_EQ(embed(f.backend, f.input).text, f.error) << f.name;
}

TEST_F(AiHostEmbeddingsTest, AMissingModelIsPulledOnlyForTheOwner) {
  // The engine embeds only once the model is there.
  ollama.setModels({"llama3.2:latest"});
  FakeAiEngine* engine = &ollama;
  // The model list is read at each request, not when the handler is set, so the same handler
  // answers 404 before the pull and an embedding after it.
  ollama.on("/api/embed", [engine](const EngineRequest&) {
    return engine->models().contains("nomic-embed-text")
               ? EngineReply::json(QJsonObject{{"embeddings", QJsonArray{QJsonArray{1.0}}}})
               : EngineReply::text(404, "{\"error\":\"model not found\"}");
  });
  lmstudio.on("/v1/embeddings", EngineReply::text(500, "down"));
  EXPECT_EQ(embed("lmstudio", QJsonArray{"x"}).text, "embed_failed:nomic-embed-text");

  // This makes ann a sharee while "u1" stays the owner. Her request matches the owner's last one
  // below in engine, input and missing model, so the requester is what decides about the pull.
  AiShareGrant grant;
  grant.id = "g1";
  grant.shareeUserId = "ann";
  grant.features = {AiFeature::language};
  AiShareStore(Preferences::instance(), "u1").upsert(grant);
  EXPECT_EQ(embed("ollama", QJsonArray{"x"}, {}, "ann").text, "embed_failed:nomic-embed-text");
  EXPECT_TRUE(ollama.requestsTo("/api/pull").isEmpty());
  // A model outside the allowed list is not pulled either.
  EXPECT_EQ(embed("ollama", QJsonArray{"x"}, "huge-embedder").text, "embed_failed:huge-embedder");
  EXPECT_TRUE(ollama.requestsTo("/api/pull").isEmpty());

  // Clearing the log lets the counts below cover this request alone: the embed that fails with
  // 404, one pull, then the embed that succeeds.
  ollama.clearLog();
  const HostReply r = embed("ollama", QJsonArray{"x"});
  ASSERT_EQ(r.method, "ChatComplete") << r.text.toStdString();
  EXPECT_EQ(ollama.requestsTo("/api/pull").size(), 1);
  EXPECT_EQ(ollama.requestsTo("/api/embed").size(), 2);
}
