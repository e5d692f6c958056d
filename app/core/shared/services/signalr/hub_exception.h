#pragma once

// Failures of the hub client. The texts follow the ones other SignalR
// clients use, because callers recognise dropped connections by them.

#include <QString>

#include <exception>
#include <string>
#include <utility>

class HubException : public std::exception {
public:
  enum class Kind {
    notConnected,       // nothing can be sent in the current state
    connectionClosed,   // the connection went away while waiting
    timeout,            // no answer within the time limit
    server,             // the hub answered with an error
    negotiation,        // the negotiate exchange failed
    transport,          // the websocket (or its TLS) failed
    handshake,          // the hub refused or did not answer the handshake
    stopped,            // stop() was called while starting
  };
  HubException(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)), m_what(m_text.toStdString()) {}
  Kind kind() const { return m_kind; }
  const QString& text() const { return m_text; }
  const char* what() const noexcept override { return m_what.c_str(); }

  static HubException notConnected() {
    return {Kind::notConnected, QStringLiteral("Cannot send data if the connection is not in the 'Connected' State.")};
  }
  static HubException closedWhileWaiting() {
    return {Kind::connectionClosed,
            QStringLiteral("Invocation canceled due to the underlying connection being closed.")};
  }

private:
  Kind m_kind;
  QString m_text;
  std::string m_what;
};
