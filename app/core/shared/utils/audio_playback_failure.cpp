/*
 * Reduces a failed playback to one kind and maps kinds to report tags. The payload's sizes are
 * judged first; the error text is searched only when decoding gave a non-zero size.
 */
#include "core/shared/utils/audio_playback_failure.h"

#include <QStringList>

namespace {
// The search is case-sensitive on text already lowered, so a marker has to be written in lower
// case to match.
bool audioTextHasAny(const QString& lowered, const QStringList& markers) {
  for (const QString& m : markers)
    if (lowered.contains(m)) return true;
  return false;
}
}  // namespace

QString audioPlaybackFailureTag(AudioPlaybackFailure kind) {
  switch (kind) {
    case AudioPlaybackFailure::emptyPayload: return QStringLiteral("empty_payload");
    case AudioPlaybackFailure::undecodablePayload: return QStringLiteral("undecodable_payload");
    case AudioPlaybackFailure::unsupportedFormat: return QStringLiteral("unsupported_format");
    case AudioPlaybackFailure::audioSessionBusy: return QStringLiteral("audio_session_busy");
    case AudioPlaybackFailure::unknown: break;
  }
  return QStringLiteral("unknown");
}

AudioPlaybackFailure classifyAudioPlaybackFailure(std::optional<qint64> decodedBytes, const QString& error,
                                                  qint64 payloadLength) {
  static const QStringList sessionMarkers = {
      QStringLiteral("audiosession"), QStringLiteral("session activation"), QStringLiteral("cannot activate"),
      QStringLiteral("audio_focus"),  QStringLiteral("audiofocus"),         QStringLiteral("interrupt"),
      QStringLiteral("in use by another"), QStringLiteral("busy"),          QStringLiteral("-12985"),
      QStringLiteral("561017449")};
  static const QStringList formatMarkers = {
      QStringLiteral("unsupported"),   QStringLiteral("unsupportedformat"), QStringLiteral("cannot open"),
      QStringLiteral("no suitable"),   QStringLiteral("unknown format"),    QStringLiteral("mediacodec"),
      QStringLiteral("decoder"),       QStringLiteral("malformed"),         QStringLiteral("setdatasource"),
      QStringLiteral("-11828")};
  // Checked before the missing decode result, so a payload of length 0 that was never decoded
  // counts as empty and not as undecodable.
  if (payloadLength == 0) return AudioPlaybackFailure::emptyPayload;
  if (decodedBytes && *decodedBytes == 0) return AudioPlaybackFailure::emptyPayload;
  if (!decodedBytes) return AudioPlaybackFailure::undecodablePayload;
  const QString lowered = error.toLower();
  // The session markers win when a text holds markers of both lists: "Unsupported: device busy"
  // gives audioSessionBusy. Swapping the two checks would change that result.
  if (audioTextHasAny(lowered, sessionMarkers)) return AudioPlaybackFailure::audioSessionBusy;
  if (audioTextHasAny(lowered, formatMarkers)) return AudioPlaybackFailure::unsupportedFormat;
  return AudioPlaybackFailure::unknown;
}
