#include "features/calls/services/call_remote_control.h"

#include "features/calls/services/call_manager_host.h"

CallRemoteControl::~CallRemoteControl() { end(); }

bool CallRemoteControl::handle(const QString& from, const QJsonObject& payload, const QString& peer) {
  return m_host.handleRemoteControl(from, payload, peer);
}

void CallRemoteControl::end() { m_host.resetRemoteControl(); }
