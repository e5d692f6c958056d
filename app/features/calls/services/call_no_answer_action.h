#pragma once

// What the user chose after an outgoing call nobody answered.
enum class CallNoAnswerAction { callAgain, message, voiceMessage, videoMessage, cancel };
