#pragma once

// What the user chose after an outgoing call nobody answered.
enum class CallNoAnswerAction { callAgain, message, voiceMessage, videoMessage, cancel };

// Why nobody answered: the ringing ran out, or the callee was in another call.
enum class CallUnanswered { noAnswer, busy };
