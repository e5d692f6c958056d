#pragma once

// Whether the call's echo cancellation is at work, read from the audio
// media source of a statistics report (echo return loss and its
// enhancement), and a gate that lets only changes reach the log and the
// crash-report breadcrumbs.

#include "platform/webrtc/webrtc_stats.h"

#include <QString>
#include <QVariantMap>

#include <optional>

enum class AecVerdict { softwareAec, none, unknown };

QString aecVerdictName(AecVerdict verdict);

struct AecSample {
  std::optional<double> echoReturnLossDb;
  std::optional<double> echoReturnLossEnhancementDb;
  bool sawAudioMediaSource = false;
  // The platform's own voice processing, which this platform does not report.
  std::optional<bool> platformVoiceProcessingEnabled;
  std::optional<bool> platformVoiceProcessingBypassed;
  QString platform = QStringLiteral("windows");

  AecVerdict verdict() const;
  // "platform=windows verdict=softwareAec erl=12.0dB erle=absent
  // mediaSource=true platformVoiceProcessing=n/a".
  QString describe() const;
  QVariantMap toBreadcrumb() const;
  bool operator==(const AecSample&) const = default;
};

// The first usable values among the report's audio media sources.
AecSample readAecSample(const WebRtcStatsReport& report);

class AecLogGate {
public:
  // True when the verdict is known and it or one of the values moved (by
  // more than 1 dB, or appeared or went) since the last logged sample.
  bool shouldLog(const AecSample& sample);
  void reset();

private:
  std::optional<AecVerdict> m_verdict;
  std::optional<double> m_erl;
  std::optional<double> m_erle;
};
