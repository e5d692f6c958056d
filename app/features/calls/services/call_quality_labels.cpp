#include "features/calls/services/call_quality_labels.h"

#include "l10n/app_localizations.h"

QString callQualityLabel(const AppLocalizations& texts, CallQuality grade) {
  switch (grade) {
    case CallQuality::unknown: return texts.callUiNetUnknown();
    case CallQuality::excellent: return texts.callUiNetExcellent();
    case CallQuality::good: return texts.callUiNetGood();
    case CallQuality::fair: return texts.callUiNetFair();
    case CallQuality::poor: return texts.callUiNetPoor();
  }
  return texts.callUiNetUnknown();
}
