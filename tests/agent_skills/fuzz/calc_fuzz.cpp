// Any text into the calculator: it gives a value or a FormatException,
// never a crash, a hang or a sanitizer report.

#include "core/local_ai/use_cases/agent_skills/expression_parser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  try {
    const agentskills::CalcValue value = agentskills::evaluateExpression(text);
    (void)value.toString();
  } catch (const agentskills::FormatException& e) {
    (void)e.toString();
  }
  return 0;
}
