#pragma once

// Sorts a failed audio playback into a small set of kinds for failure reports.

#include <QString>

#include <optional>

enum class AudioPlaybackFailure { emptyPayload, undecodablePayload, unsupportedFormat, audioSessionBusy, unknown };

// The tag under which a failure report names the kind ("empty_payload", ...).
QString audioPlaybackFailureTag(AudioPlaybackFailure kind);

// `decodedBytes`: what the payload decoded to, nothing when decoding failed or
// never ran; `error`: the failure's text; `payloadLength`: the encoded
// payload's length in characters.
AudioPlaybackFailure classifyAudioPlaybackFailure(std::optional<qint64> decodedBytes, const QString& error,
                                                  qint64 payloadLength);
