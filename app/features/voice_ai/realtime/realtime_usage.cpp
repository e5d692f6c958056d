/*
 * Sums token counts from provider usage objects, which may leave fields out or write numbers as
 * text. add() reads one object and counts an unreadable or missing number as 0, so a partial
 * answer still adds what it has. absorb() merges another total field by field, and toJson() writes
 * the sums out.
 */
#include "features/voice_ai/realtime/realtime_usage.h"

#include <QJsonObject>

#include <cmath>
#include <limits>

namespace {

qint64 lenientInt(const QJsonValue& value) {
  if (value.isDouble()) {
    const double number = value.toDouble();
    // double(max) rounds up to 2^63, so >= also refuses the first value whose cast to qint64 would
    // be undefined. 12.9 gives 12.
    if (!std::isfinite(number) || std::abs(number) >= double(std::numeric_limits<qint64>::max())) return 0;
    return qint64(std::trunc(number));
  }
  if (value.isString()) {
    bool ok = false;
    // Text must be a whole number once trimmed: " 7 " gives 7, while "7.5" gives 0.
    const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
    return ok ? parsed : 0;
  }
  return 0;
}

}  // namespace

void RealtimeUsage::add(const QJsonValue& usage) {
  if (!usage.isObject()) return;
  const QJsonObject object = usage.toObject();
  promptTokens += lenientInt(object.value(QStringLiteral("input_tokens")));
  completionTokens += lenientInt(object.value(QStringLiteral("output_tokens")));
  const QJsonValue input = object.value(QStringLiteral("input_token_details"));
  // The details are optional; without them the audio and cached sums stay as they were.
  if (input.isObject()) {
    audioInTokens += lenientInt(input.toObject().value(QStringLiteral("audio_tokens")));
    cachedInputTokens += lenientInt(input.toObject().value(QStringLiteral("cached_tokens")));
  }
  const QJsonValue output = object.value(QStringLiteral("output_token_details"));
  if (output.isObject()) audioOutTokens += lenientInt(output.toObject().value(QStringLiteral("audio_tokens")));
}

void RealtimeUsage::absorb(const RealtimeUsage& other) {
  promptTokens += other.promptTokens;
  completionTokens += other.completionTokens;
  audioInTokens += other.audioInTokens;
  audioOutTokens += other.audioOutTokens;
  cachedInputTokens += other.cachedInputTokens;
}

bool RealtimeUsage::isEmpty() const {
  return promptTokens == 0 && completionTokens == 0 && audioInTokens == 0 && audioOutTokens == 0;
}

OrderedJson RealtimeUsage::toJson() const {
  OrderedJson out = OrderedJson::object();
  out["promptTokens"] = promptTokens;
  out["completionTokens"] = completionTokens;
  out["audioInTokens"] = audioInTokens;
  out["audioOutTokens"] = audioOutTokens;
  out["cachedInputTokens"] = cachedInputTokens;
  return out;
}
