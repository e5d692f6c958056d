#pragma once

// A device on its set-up hotspot: plain HTTP/1.1 GET and POST on an address
// of the test's choosing, per path an answer, silence or a closed connection.
// Every request is recorded with its headers; a held (silent) connection that
// the client closes is counted.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

class QTcpServer;
class QTcpSocket;

struct HotspotRequest {
  QByteArray method;
  QByteArray path;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;

  // Case-insensitive; empty when absent.
  QByteArray header(const QByteArray& name) const;
  bool hasHeader(const QByteArray& name) const;
};

struct HotspotAnswer {
  enum class Kind { reply, silence, close };
  Kind kind = Kind::reply;
  int status = 200;
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;

  static HotspotAnswer text(QByteArray body, int status = 200) { return {Kind::reply, status, std::move(body), {}}; }
  static HotspotAnswer silence() { return {Kind::silence, 0, {}, {}}; }
  static HotspotAnswer closed() { return {Kind::close, 0, {}, {}}; }
  static HotspotAnswer redirect(const QByteArray& location) {
    return {Kind::reply, 307, {}, {{"Location", location}}};
  }
  HotspotAnswer withHeader(const QByteArray& name, const QByteArray& value) const {
    HotspotAnswer a = *this;
    a.headers.append({name, value});
    return a;
  }
};

class FakeHotspotDevice : public QObject {
  Q_OBJECT
public:
  // Listens on `address` and `port` (0: any free one); listening() says whether it could.
  explicit FakeHotspotDevice(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0,
                             QObject* parent = nullptr);
  ~FakeHotspotDevice() override;

  bool listening() const;
  quint16 port() const;
  // "127.0.0.1:PORT", or the bare address on port 80: what the page is told as "localIP".
  QString address() const;

  // Unscripted paths answer 404.
  void on(const QByteArray& method, const QByteArray& path, HotspotAnswer answer);

  QList<HotspotRequest> requests() const { return m_log; }
  QList<HotspotRequest> requestsTo(const QByteArray& path) const;
  int heldClosedByClient() const { return m_heldClosedByClient; }
  int held() const;

private:
  void onConnection();
  void onData(QTcpSocket* socket);

  QTcpServer* m_server = nullptr;
  QHostAddress m_address;
  QMap<QByteArray, HotspotAnswer> m_answers;
  QList<HotspotRequest> m_log;
  QList<QPointer<QTcpSocket>> m_held;
  int m_heldClosedByClient = 0;
};
