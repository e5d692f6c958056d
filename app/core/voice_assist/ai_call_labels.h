#pragma once

// The texts of the AI calls' codes and values: the blocked label of every
// refusal code, whatever produced it, and the labels of transports, call
// states, end reasons and answer policies.

#include "core/voice_assist/ai_calls_api.h"

#include <QString>

#include <optional>

class AppLocalizations;

// The sentence fragment of a refusal or block code (exact, case-sensitive);
// any other code, none and client codes such as "local_hangup" included,
// gives the generic one.
QString aiCallBlockedLabel(const AppLocalizations& texts, const QString& reasonCode);
QString aiCallBlockedLabel(const AppLocalizations& texts, const std::optional<QString>& reasonCode);

namespace AiCallTransportL10n {
QString localizedLabel(AiCallTransport transport, const AppLocalizations& texts);
}
namespace AiCallStateL10n {
QString localizedLabel(AiCallState state, const AppLocalizations& texts);
}
namespace AiCallEndReasonL10n {
QString localizedLabel(AiCallEndReason reason, const AppLocalizations& texts);
}
namespace AiAnswerPolicyL10n {
QString localizedDescription(AiAnswerPolicy policy, const AppLocalizations& texts);
}
