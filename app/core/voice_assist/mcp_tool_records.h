#pragma once

// A tool as an MCP server describes it, and a tool's answer.

#include <QJsonObject>
#include <QString>

#include <optional>

struct McpToolDef {
  QString name;
  QString description;
  QJsonObject parameters;  // the JSON input schema
  // The server's "readOnlyHint" annotation; absent when it gave none.
  std::optional<bool> readOnlyHint;
};

struct McpToolResult {
  bool isError = false;
  QString text;
};
