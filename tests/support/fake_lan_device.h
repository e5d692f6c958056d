#pragma once

// A product device on the LAN, for tests: a small HTTP/1.1 server that takes
// POST /status and POST /firmware/upload, checks the "X-Halvix-Auth"
// signature (key id and MAC; the test checks the time window, so the device
// never reads the app clock and may run on a thread of its own), records
// every request and answers as scripted: a status and body, an oversized
// body, or silence.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <optional>

class QTcpServer;
class QTcpSocket;

class FakeLanDevice : public QObject {
public:
  struct Request {
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers;  // lower-case names
    QByteArray body;
    QByteArray file;          // the "File" part of a firmware upload
    bool signatureOk = false;  // key id and MAC match the device's credential
  };
  enum class Answer { reply, silence, flood };

  // `keyId` and `psk` (Base64) are the credential the device shares with the account.
  FakeLanDevice(QString keyId, QString psk, QObject* parent = nullptr);
  ~FakeLanDevice() override;

  bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
  quint16 port() const;

  // Thread-safe: may be called from another thread than the device's.
  void setAnswer(Answer answer, int status = 200, QByteArray body = {});
  QList<Request> requests() const;
  // Requests to `path` (such as "/ping") are answered without a signature.
  void setUnsignedPath(QByteArray path);
  // Requests to `path` get this answer whether signed or not (a power strip
  // checks no signature); `headers` join the answer's (a redirect's Location).
  void setPathAnswer(QByteArray path, Answer answer, int status = 200, QByteArray body = {},
                     QList<std::pair<QByteArray, QByteArray>> headers = {});

private:
  void onConnection();
  void onData(QTcpSocket* socket);
  void respond(QTcpSocket* socket, const Request& request);
  bool signatureMatches(const Request& request) const;

  QString m_keyId;
  QString m_psk;
  QTcpServer* m_server = nullptr;
  QHash<QTcpSocket*, QByteArray> m_buffers;
  mutable QMutex m_mutex;
  QList<Request> m_requests;
  Answer m_answer = Answer::reply;
  int m_status = 200;
  QByteArray m_body;
  QByteArray m_unsignedPath;
  struct PathAnswer {
    Answer answer = Answer::reply;
    int status = 200;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
  };
  QHash<QByteArray, PathAnswer> m_pathAnswers;
};
