#pragma once

// What an answer source reports while it works on one answer (around each
// tool call), so a spoken conversation can fill the wait.

#include <functional>

enum class AiTurnSignal { toolCallStarted, toolCallSucceeded, toolCallFailed };

using AiTurnListener = std::function<void(AiTurnSignal)>;
