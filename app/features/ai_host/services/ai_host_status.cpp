#include "features/ai_host/services/ai_host_status.h"

AiHostStatus AiHostStatus::copyWith(const Changes& c) const {
  AiHostStatus out = *this;
  if (c.connecting) out.connecting = *c.connecting;
  if (c.connected) out.connected = *c.connected;
  if (c.backends) out.backends = *c.backends;
  if (c.models) out.models = *c.models;
  if (c.modelsByBackend) out.modelsByBackend = *c.modelsByBackend;
  if (c.cliStatus) out.cliStatus = *c.cliStatus;
  if (c.keepWarm) out.keepWarm = *c.keepWarm;
  if (c.loadedModels) out.loadedModels = *c.loadedModels;
  out.error = c.error;
  out.busy = c.busy;
  if (c.serveLlm) out.serveLlm = *c.serveLlm;
  if (c.serveStt) out.serveStt = *c.serveStt;
  if (c.serveTts) out.serveTts = *c.serveTts;
  if (c.serveMcp) out.serveMcp = *c.serveMcp;
  if (c.sttReady) out.sttReady = *c.sttReady;
  if (c.ttsReady) out.ttsReady = *c.ttsReady;
  if (c.ttsEngine) out.ttsEngine = *c.ttsEngine;
  if (c.mcpRunning) out.mcpRunning = *c.mcpRunning;
  if (c.mcpUrl) out.mcpUrl = *c.mcpUrl;
  if (c.installedEngines) out.installedEngines = *c.installedEngines;
  return out;
}
