#pragma once

// The local socket the running instance takes links on, and a later
// launch's hand-over to it. Each connection carries one line; a peer that
// does not run as this user is let go before a byte of it is read.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class LinkServer final : public QObject {
public:
  // The longest line a peer may send; a longer one drops its connection.
  static constexpr qsizetype kMaxLineBytes = 8192;

  explicit LinkServer(QObject* parent = nullptr);
  ~LinkServer() override;

  // Serves at `path`, taking over whatever is left there (the caller holds
  // the instance's lock); false, with `error` set, when it cannot.
  bool listen(const QString& path, QString* error);
  // Stops serving and removes the socket.
  void close();
  // Called with each line (without its end) a peer of this user sent, once
  // its connection is closed.
  void setOnLine(std::function<void(const QString&)> onLine);

private:
  class Impl;
  std::unique_ptr<Impl> d;
};

enum class LinkHandOff {
  done,     // the running instance took the line
  refused,  // something not run by this user answers
  noAnswer  // nothing listens, or it never took the line
};

// Hands `line` (which must not hold a line end) to the instance serving at
// `path`: waits up to `connectMs` to reach it and `waitMs` for it to take the
// line.
LinkHandOff handLinkOver(const QString& path, const QByteArray& line, int connectMs, int waitMs);
