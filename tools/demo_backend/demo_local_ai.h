#pragma once

#include "support/fake_backend.h"

#include <QJsonObject>
#include <QTcpServer>

#include <memory>

// Local AI for the demo: the hosted MCP endpoint ("/mcp") with
// list_my_devices and toggle_socket over the demo home, and a chat engine on
// 127.0.0.1:11434 (when nothing else holds that port) that switches the
// kitchen plug through a tool call and otherwise says hello.
struct DemoLocalAi {
  explicit DemoLocalAi(FakeBackend& backend);
  QTcpServer engine;
  bool kitchenPlugOn = true;
  void addSettings(QJsonObject& settings, const FakeBackend& backend) const;
};

std::unique_ptr<DemoLocalAi> addDemoLocalAi(FakeBackend& backend);
