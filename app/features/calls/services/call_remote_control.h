#pragma once

// A call's remote-control session with its peer: the requests, grants and
// input events the peer sends during the call go through it, and it ends
// with the call (the account's remote control goes back to idle), so no
// control outlives the call it was granted in.

#include <QJsonObject>
#include <QString>

class CallManagerHost;

class CallRemoteControl {
public:
  explicit CallRemoteControl(CallManagerHost& host) : m_host(host) {}
  ~CallRemoteControl();
  CallRemoteControl(const CallRemoteControl&) = delete;
  CallRemoteControl& operator=(const CallRemoteControl&) = delete;

  // A message of `from` during a call with `peer`; false: not one of remote control.
  bool handle(const QString& from, const QJsonObject& payload, const QString& peer);
  // Ends what was granted, with the call or when its peer changes.
  void end();

private:
  CallManagerHost& m_host;
};
