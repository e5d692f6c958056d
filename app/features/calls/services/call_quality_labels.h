#pragma once

// How good the call's link is, as the call screens grade it, and the grade's
// name in the interface's language.

#include <QString>

class AppLocalizations;

enum class CallQuality { unknown, excellent, good, fair, poor };

struct CallQualityStats {
  CallQuality grade = CallQuality::unknown;
  bool operator==(const CallQualityStats&) const = default;
};

QString callQualityLabel(const AppLocalizations& texts, CallQuality grade);
