#pragma once

// What the model is told about one tool, and the routine that answers it.
// Every routine takes the model's argument map and answers one sentence; it
// never throws, failures included.

#include "core/shared/utils/ordered_json.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace agentskills {

struct Tool {
  QString name;
  QString description;
  // A JSON-schema object: "type", "properties" (each with "type", an
  // optional "enum" and "description", in that order), "required".
  OrderedJson parameters;
};

using ToolRoutine = std::function<QCoro::Task<QString>(OrderedJson args)>;

struct ToolImpl {
  Tool tool;
  ToolRoutine execute;
};

// The thirteen tools, in the order the model and the tool strip see them.
QList<ToolImpl> buildAgentTools();

// The model's arguments read leniently: a trimmed text, the text form of a
// number or flag, the first element of a list, the likely value of a map;
// none when nothing usable is there.
std::optional<QString> coerceString(const OrderedJson& value);
// `coerceString` of args[key]; none when args is not a map or lacks it.
std::optional<QString> coerceArg(const OrderedJson& args, const char* key);

}  // namespace agentskills
