#pragma once

// One running program per user profile. The first launch takes a lock file
// and, while it holds it, serves a local socket in a folder only this user
// can enter; a later launch finds the lock taken and hands its link over
// that socket, but only to a peer running as the same user.

#include "link_socket.h"

#include <QString>

#include <memory>

class QObject;

class SingleInstance {
public:
  enum class Outcome {
    claimed,     // this launch is the running instance; serve `server()`
    handedOver,  // the running instance took the link
    refused,     // something not run by this user answers on the socket
    unreachable  // the instance holding the lock never answered
  };

  // `profileDir` is the app's private data folder of this user profile.
  explicit SingleInstance(QString profileDir);
  ~SingleInstance();

  // XDG_RUNTIME_DIR when it is a folder of this user's that nobody else may
  // enter; otherwise a folder made so inside the profile.
  static QString runtimeFolder(const QString& profileDir);

  QString socketPath() const { return m_socketPath; }
  Outcome claimOrHandOver(const QString& link, int waitMs, QObject* serverParent);
  LinkServer* server() const { return m_server; }
  // Stops serving, removes the socket and gives the lock back.
  void release();

private:
  bool serve(QObject* serverParent);

  class Lock;
  QString m_socketPath;
  std::unique_ptr<Lock> m_lock;
  LinkServer* m_server = nullptr;
};
