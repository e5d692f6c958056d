#pragma once

// The words and colours of call requests: the call modes with their short
// explanations, the ways a line delivers a call, a request's status, and
// the second line under a company line's name.

#include "features/company/domain/company_models.h"

#include <QColor>
#include <QString>

class AppLocalizations;
class HalvixColors;

namespace CallModeText {
QString label(CallMode mode, const AppLocalizations& t);
QString blurb(CallMode mode, const AppLocalizations& t);
}  // namespace CallModeText

namespace CallDeliveryText {
QString label(CallDelivery delivery, const AppLocalizations& t);
}  // namespace CallDeliveryText

namespace OutboundStatusText {
QString label(OutboundStatus status, const AppLocalizations& t);
// Draft muted, launched blue, completed green, failed red.
QColor color(OutboundStatus status, const HalvixColors& c);
}  // namespace OutboundStatusText

namespace LandlineText {
// The number, else the SIP address, else "No number — " and the kind.
QString localizedSubtitle(const Landline& line, const AppLocalizations& t);
}  // namespace LandlineText
