/*
 * Maps call modes, delivery kinds and request statuses to translated text, and statuses also to
 * theme colours, through plain switches that keep no state. The texts and colours come from the
 * localizations and palette passed in, so callers ask again after a language or theme change.
 */
#include "features/company/presentation/widgets/company_call_labels.h"

#include "core/design_system/halvix_tokens.h"
#include "l10n/keys/call.h"
#include "l10n/keys/company.h"
#include "l10n/keys/outbound.h"

QString CallModeText::label(CallMode mode, const AppLocalizations& t) {
  switch (mode) {
    case CallMode::announcement:
      return t.text(tx::callModeAnnouncement);
    case CallMode::conversational:
      return t.text(tx::callModeConversational);
  }
  // With no default case above, a compiler can warn when an enumerator is left out. A value that
  // matches no case reads as an announcement.
  return t.text(tx::callModeAnnouncement);
}

QString CallModeText::blurb(CallMode mode, const AppLocalizations& t) {
  switch (mode) {
    case CallMode::announcement:
      return t.text(tx::callModeAnnouncementBlurb);
    case CallMode::conversational:
      return t.text(tx::callModeConversationalBlurb);
  }
  return t.text(tx::callModeAnnouncementBlurb);
}

QString CallDeliveryText::label(CallDelivery delivery, const AppLocalizations& t) {
  switch (delivery) {
    case CallDelivery::push:
      return t.text(tx::companyCallDeliveryPush);
    case CallDelivery::softphone:
      return t.text(tx::companyCallDeliverySoftphone);
    case CallDelivery::sip:
      return t.text(tx::companyCallDeliverySip);
  }
  return t.text(tx::companyCallDeliveryPush);
}

QString OutboundStatusText::label(OutboundStatus status, const AppLocalizations& t) {
  switch (status) {
    case OutboundStatus::draft:
      return t.text(tx::outboundStatusDraft);
    case OutboundStatus::launched:
      return t.text(tx::outboundStatusLaunched);
    case OutboundStatus::completed:
      return t.text(tx::outboundStatusCompleted);
    case OutboundStatus::failed:
      return t.text(tx::outboundStatusFailed);
  }
  return t.text(tx::outboundStatusDraft);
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
  // Falls back to the draft colour, as label() falls back to the draft text, so the two agree.
  return c.textMuted;
}

QString LandlineText::localizedSubtitle(const Landline& line, const AppLocalizations& t) {
  // Unset and empty count the same, so an empty number lets the SIP address show. Nothing is
  // trimmed: a number of blanks would be shown.
  if (line.number && !line.number->isEmpty()) return *line.number;
  if (line.sipUri && !line.sipUri->isEmpty()) return *line.sipUri;
  // The kind is lowercased to sit inside the sentence, which also turns capitals such as "SIP"
  // into "sip".
  return t.text(tx::companyLandlineNoNumber, CallDeliveryText::label(line.kind, t).toLower());
}
