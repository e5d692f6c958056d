#pragma once

// The shortest note worth sending. Shared by the hold-to-record gesture and
// the messages screen, which applies the default minimum to its own takes.

#include <QtGlobal>

#include <optional>

inline constexpr qint64 defaultMinVoiceRecordingMs = 1000;

// True when the take never started or lasted less than `minMs` (whole
// milliseconds from `startMs` to `endMs`).
bool isVoiceRecordingTooShort(std::optional<qint64> startMs, qint64 endMs, qint64 minMs = defaultMinVoiceRecordingMs);
