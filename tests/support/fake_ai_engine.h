#pragma once

// A local AI engine on a free loopback port, speaking plain HTTP as Ollama
// or LM Studio do: the model list ("/api/tags" or "/v1/models"), one-shot
// and streamed chat completions ("/v1/chat/completions"), "/api/generate"
// and "/api/ps"; Ollama also pulls ("/api/pull": a paced NDJSON progress
// stream, or one answer with "stream" false, the model listed once done)
// and deletes models ("/api/delete"). Every request is logged. Tests script statuses, bodies,
// streams (pieces sent apart on the app clock, ended, cut or stalled) and
// answers that never come; stop() makes the port refuse.

#include "core/runtime/clock.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

struct EngineRequest {
  QString method;
  QString path;
  QByteArray body;
  QJsonObject json() const;
};

struct EngineReply {
  int status = 200;
  QByteArray body;
  QByteArray contentType = "application/json";
  // A streamed body: each line is sent with "\n" after `pause`.
  bool streamed = false;
  QList<QByteArray> lines;
  Millis pause{0};
  bool stallAtEnd = false;  // keep the connection open after the last line
  bool never = false;       // no answer at all
  std::function<void()> onEnd;  // runs once the last line went

  static EngineReply json(const QJsonObject& body, int status = 200);
  static EngineReply text(int status, QByteArray body);
  static EngineReply stream(QList<QByteArray> lines, Millis pause = Millis(0));
};

class FakeAiEngine : public QObject {
  Q_OBJECT
public:
  enum class Flavour { ollama, lmstudio };
  explicit FakeAiEngine(Flavour flavour = Flavour::ollama, QObject* parent = nullptr);
  ~FakeAiEngine() override;

  quint16 port() const { return m_port; }
  Flavour flavour() const { return m_flavour; }

  // The model list the tags route gives (two models by default).
  void setModels(QStringList models) { m_models = std::move(models); }
  QStringList models() const { return m_models; }
  // What "/api/ps" reports as loaded.
  void setLoaded(QStringList models) { m_loaded = std::move(models); }
  // Replaces the default answer of a path (one-shot chat, the tags...).
  void on(const QString& path, std::function<EngineReply(const EngineRequest&)> handler);
  void on(const QString& path, EngineReply reply);
  void clearRoute(const QString& path) { m_routes.remove(path); }
  // The pause between the lines of a pull and its layer's size in bytes.
  void setPullPace(Millis pause) { m_pullPace = pause; }
  void setPullBytes(qint64 bytes) { m_pullBytes = bytes; }
  // The lines of a pull of `model` that ends well: manifest, the layer's
  // progress in tenths, verifying, writing, success.
  QList<QByteArray> pullLines(const QString& model) const;

  // The default answers of chat: one-shot says `answer` with usage; a
  // stream sends `answer`'s words as pieces, a usage chunk and "[DONE]".
  void setAnswer(QString answer) { m_answer = std::move(answer); }
  static QByteArray pieceLine(const QString& content);
  static QByteArray usageLine(int prompt, int completion);
  static QByteArray oneShotBody(const QString& content, std::optional<std::pair<int, int>> usage);

  QList<EngineRequest> requests() const { return m_requests; }
  QList<EngineRequest> requestsTo(const QString& path) const;
  bool waitForRequests(const QString& path, int count, Millis timeout = Millis(5000));
  void clearLog() { m_requests.clear(); }

  // Closes the listening port (connections are refused) or opens it again.
  void stop();
  void restart();

private:
  struct Conn {
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
  };
  void onReadable(QTcpSocket* socket);
  void answer(QTcpSocket* socket, const EngineRequest& request);
  EngineReply defaultReply(const EngineRequest& request) const;
  std::optional<EngineReply> modelChange(const EngineRequest& request);
  void writeLines(QPointer<QTcpSocket> socket, QList<QByteArray> lines, Millis pause, bool stall,
                  std::function<void()> onEnd = {});

  Flavour m_flavour;
  std::unique_ptr<QTcpServer> m_server;
  quint16 m_port = 0;
  QStringList m_models;
  QStringList m_loaded;
  QString m_answer = QStringLiteral("Hello from the engine");
  Millis m_pullPace{0};
  qint64 m_pullBytes = 2147483648;
  QHash<QString, std::function<EngineReply(const EngineRequest&)>> m_routes;
  QHash<QTcpSocket*, QByteArray> m_buffers;
  QList<EngineRequest> m_requests;
  std::vector<ClockTimer> m_timers;
};
