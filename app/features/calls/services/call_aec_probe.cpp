/*
 * Turns a statistics report into an echo cancellation sample, judges the sample, and renders it as
 * a log line or a breadcrumb map. The sample holds plain values and works out its verdict on each
 * call, so the text and the map can't disagree with the numbers. The gate keeps the last sample it
 * let through and compares later ones with that, so one gate should see the samples of one call in
 * order, with a reset before another series.
 */
#include "features/calls/services/call_aec_probe.h"

#include <cmath>

namespace {

QString decibels(std::optional<double> value) {
  return value ? QString::number(*value, 'f', 1) + QStringLiteral("dB") : QStringLiteral("absent");
}

QVariant optionalValue(std::optional<double> value) { return value ? QVariant(*value) : QVariant(); }
QVariant optionalValue(std::optional<bool> value) { return value ? QVariant(*value) : QVariant(); }

bool moved(std::optional<double> before, std::optional<double> now) {
  if (before.has_value() != now.has_value()) return true;
  return before && std::abs(*before - *now) > 1.0;
}

}  // namespace

QString aecVerdictName(AecVerdict verdict) {
  switch (verdict) {
    case AecVerdict::softwareAec: return QStringLiteral("softwareAec");
    case AecVerdict::none: return QStringLiteral("none");
    case AecVerdict::unknown: break;
  }
  return QStringLiteral("unknown");
}

AecVerdict AecSample::verdict() const {
  // Presence decides, not size: a reported 0.0 still gives softwareAec.
  if (echoReturnLossDb || echoReturnLossEnhancementDb) return AecVerdict::softwareAec;
  return sawAudioMediaSource ? AecVerdict::none : AecVerdict::unknown;
}

QString AecSample::describe() const {
  return QStringLiteral("platform=%1 verdict=%2 erl=%3 erle=%4 mediaSource=%5 platformVoiceProcessing=n/a")
      .arg(platform, aecVerdictName(verdict()), decibels(echoReturnLossDb), decibels(echoReturnLossEnhancementDb),
           sawAudioMediaSource ? QStringLiteral("true") : QStringLiteral("false"));
}

QVariantMap AecSample::toBreadcrumb() const {
  return {{QStringLiteral("platform"), platform},
          {QStringLiteral("verdict"), aecVerdictName(verdict())},
          {QStringLiteral("echoReturnLossDb"), optionalValue(echoReturnLossDb)},
          {QStringLiteral("echoReturnLossEnhancementDb"), optionalValue(echoReturnLossEnhancementDb)},
          {QStringLiteral("sawAudioMediaSource"), sawAudioMediaSource},
          {QStringLiteral("platformVoiceProcessingEnabled"), optionalValue(platformVoiceProcessingEnabled)},
          {QStringLiteral("platformVoiceProcessingBypassed"), optionalValue(platformVoiceProcessingBypassed)}};
}

AecSample readAecSample(const WebRtcStatsReport& report) {
  AecSample sample;
  for (const WebRtcStatsEntry& entry : report) {
    if (entry.type != QLatin1String("media-source") || entry.text(QStringLiteral("kind")) != QLatin1String("audio"))
      continue;
    sample.sawAudioMediaSource = true;
    // Each value is filled on its own, so with several audio sources the two may come from
    // different entries.
    if (!sample.echoReturnLossDb) sample.echoReturnLossDb = entry.number(QStringLiteral("echoReturnLoss"));
    if (!sample.echoReturnLossEnhancementDb)
      sample.echoReturnLossEnhancementDb = entry.number(QStringLiteral("echoReturnLossEnhancement"));
  }
  return sample;
}

bool AecLogGate::shouldLog(const AecSample& sample) {
  const AecVerdict verdict = sample.verdict();
  // Leaves before anything is stored, so a report without an audio source doesn't make the next
  // unchanged sample log again.
  if (verdict == AecVerdict::unknown) return false;
  if (m_verdict == verdict && !moved(m_erl, sample.echoReturnLossDb) &&
      !moved(m_erle, sample.echoReturnLossEnhancementDb))
    return false;
  // Stored only for a logged sample, so slow drift adds up: after 12.0 is logged, 12.8 is held
  // back and 13.6 passes.
  m_verdict = verdict;
  m_erl = sample.echoReturnLossDb;
  m_erle = sample.echoReturnLossEnhancementDb;
  return true;
}

void AecLogGate::reset() {
  m_verdict.reset();
  m_erl.reset();
  m_erle.reset();
}
