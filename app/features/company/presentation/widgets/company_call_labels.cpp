#include "features/company/presentation/widgets/company_call_labels.h"

#include "core/design_system/halvix_tokens.h"
#include "l10n/app_localizations.h"

QString CallModeText::label(CallMode mode, const AppLocalizations& t) {
  switch (mode) {
    case CallMode::announcement:
      return t.callModeAnnouncement();
    case CallMode::conversational:
      return t.callModeConversational();
  }
  return t.callModeAnnouncement();
}

QString CallModeText::blurb(CallMode mode, const AppLocalizations& t) {
  switch (mode) {
    case CallMode::announcement:
      return t.callModeAnnouncementBlurb();
    case CallMode::conversational:
      return t.callModeConversationalBlurb();
  }
  return t.callModeAnnouncementBlurb();
}

QString CallDeliveryText::label(CallDelivery delivery, const AppLocalizations& t) {
  switch (delivery) {
    case CallDelivery::push:
      return t.companyCallDeliveryPush();
    case CallDelivery::softphone:
      return t.companyCallDeliverySoftphone();
    case CallDelivery::sip:
      return t.companyCallDeliverySip();
  }
  return t.companyCallDeliveryPush();
}

QString OutboundStatusText::label(OutboundStatus status, const AppLocalizations& t) {
  switch (status) {
    case OutboundStatus::draft:
      return t.outboundStatusDraft();
    case OutboundStatus::launched:
      return t.outboundStatusLaunched();
    case OutboundStatus::completed:
      return t.outboundStatusCompleted();
    case OutboundStatus::failed:
      return t.outboundStatusFailed();
  }
  return t.outboundStatusDraft();
}

QColor OutboundStatusText::color(OutboundStatus status, const HalvixColors& c) {
  switch (status) {
    case OutboundStatus::draft:
      return c.textMuted;
    case OutboundStatus::launched:
      return c.info;
    case OutboundStatus::completed:
      return c.success;
    case OutboundStatus::failed:
      return c.alert;
  }
  return c.textMuted;
}

QString LandlineText::localizedSubtitle(const Landline& line, const AppLocalizations& t) {
  if (line.number && !line.number->isEmpty()) return *line.number;
  if (line.sipUri && !line.sipUri->isEmpty()) return *line.sipUri;
  return t.companyLandlineNoNumber(CallDeliveryText::label(line.kind, t).toLower());
}
