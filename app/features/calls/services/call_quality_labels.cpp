#include "features/calls/services/call_quality_labels.h"

#include "l10n/keys/call.h"

QString callQualityLabel(const AppLocalizations& texts, CallQuality grade) {
  switch (grade) {
    case CallQuality::unknown: return texts.text(tx::callUiNetUnknown);
    case CallQuality::excellent: return texts.text(tx::callUiNetExcellent);
    case CallQuality::good: return texts.text(tx::callUiNetGood);
    case CallQuality::fair: return texts.text(tx::callUiNetFair);
    case CallQuality::poor: return texts.text(tx::callUiNetPoor);
  }
  return texts.text(tx::callUiNetUnknown);
}
