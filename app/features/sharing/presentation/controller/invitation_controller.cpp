/*
 * Takes one invitation, known by its token, from preview to accept or decline. load() turns an
 * invitation that cannot be accepted into a failure reason, and accept() and decline() share a
 * busy flag and return an outcome for the caller to act on. Failures of preview and accept are
 * kept as state, with detail text only when the reason is unknown; a failed decline is shown as a
 * message instead.
 */
#include "features/sharing/presentation/controller/invitation_controller.h"

#include "core/i18n/app_localization_scope.h"
#include "core/identity/context_switcher.h"
#include "core/observability/app_errors.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/company_access.h"
#include "core/shared/services/message_service.h"
#include "features/sharing/access/sharing_access_api.h"
#include "l10n/keys/comm.h"

#include <QPointer>

#include <exception>

InvitationController::InvitationController(QString token, QObject* parent) : QObject(parent), m_token(std::move(token)) {}

QCoro::Task<> InvitationController::load() {
  QPointer<InvitationController> self(this);
  m_loading = true;
  m_failure.reset();
  m_failureDetail.reset();
  emit changed();
  // An unusable token ends as notFound without a request, the same reason a 404 from the backend
  // gives.
  if (!InviteToken::isUsable(m_token)) {
    m_failure = InviteFailure::notFound;
    m_loading = false;
    emit changed();
    co_return;
  }
  try {
    const Invitation invitation = co_await SharingAccessApi::previewInvitation(m_token);
    if (!self) co_return;
    // Kept even when it cannot be accepted; accept() reads it to tell a company invitation from
    // another.
    m_invitation = invitation;
    // A reason the reader does not recognise becomes unknown, so an invitation that is not
    // acceptable still ends with a failure set.
    if (invitation.acceptable)
      m_failure.reset();
    else
      m_failure = InviteFailureReader::fromPreviewReason(invitation.reason).value_or(InviteFailure::unknown);
  } catch (const ApiException& e) {
    AppErrors::reportCaught(QStringLiteral("invitation.preview"));
    if (!self) co_return;
    // A 404 needs no detail, as notFound says it all. Other statuses keep the backend's message,
    // because unknown alone tells the user nothing.
    if (e.status() == 404) {
      m_failure = InviteFailure::notFound;
      m_failureDetail.reset();
    } else {
      m_failure = InviteFailure::unknown;
      m_failureDetail = e.message();
    }
  } catch (const std::exception& e) {
    AppErrors::reportCaught(QStringLiteral("invitation.preview"));
    if (!self) co_return;
    m_failure = InviteFailure::unknown;
    m_failureDetail = QString::fromUtf8(e.what());
  }
  m_loading = false;
  emit changed();
}

QCoro::Task<InvitationController::Outcome> InvitationController::accept() {
  if (m_busy) co_return Outcome::none;
  QPointer<InvitationController> self(this);
  // Read before the wait, so a preview that ends during the request cannot switch the branch taken
  // below. Without a preview this is false and the plain path is used.
  const bool company = m_invitation && m_invitation->isCompanyInvite();
  // A token no link could carry is never sent, whichever call it is for.
  if (!InviteToken::isUsable(m_token)) {
    m_failure = InviteFailure::notFound;
    m_failureDetail.reset();
    emit changed();
    co_return Outcome::none;
  }
  m_busy = true;
  emit changed();
  Outcome outcome = Outcome::none;
  try {
    co_await SharingAccessApi::acceptInvitation(m_token);
    // With the controller gone, the caller gets none, and neither the refresh nor the message
    // follows.
    if (!self) co_return Outcome::none;
    const AppLocalizations& t = AppLocalizationScope::instance().current();
    if (company) {
      // The new company shows in the spaces before the dashboard opens.
      const bool hasCompany = co_await CompanyAccess::refresh();
      (void)hasCompany;
      const SpacesResult spaces = co_await ContextSwitcher::refresh();
      (void)spaces;
      // Checked again, because the two refreshes above are waits too.
      if (!self) co_return Outcome::none;
      MessageService::show(t.text(tx::commShareCompanyInviteAccepted));
      outcome = Outcome::acceptedCompany;
    } else {
      MessageService::show(t.text(tx::commShareInviteAccepted));
      outcome = Outcome::accepted;
    }
    // Busy stays set: the page is replaced and nothing may be pressed again.
    co_return outcome;
  } catch (const ApiException& e) {
    AppErrors::reportCaught(QStringLiteral("invitation.accept"));
    if (self) {
      // Status and message together choose the reason. The message is kept as detail only when
      // they match no known reason; otherwise an older detail is cleared.
      const InviteFailure failure = InviteFailureReader::fromAcceptError(e.message(), e.status());
      m_failure = failure;
      if (failure == InviteFailure::unknown)
        m_failureDetail = e.message();
      else
        m_failureDetail.reset();
    }
  } catch (const std::exception& e) {
    AppErrors::reportCaught(QStringLiteral("invitation.accept"));
    if (self) {
      m_failure = InviteFailure::unknown;
      m_failureDetail = QString::fromUtf8(e.what());
    }
  }
  // Only a caught failure gets this far, with the outcome still none. Clearing busy lets the user
  // try again.
  if (!self) co_return outcome;
  m_busy = false;
  emit changed();
  co_return outcome;
}

QCoro::Task<InvitationController::Outcome> InvitationController::decline() {
  if (m_busy) co_return Outcome::none;
  QPointer<InvitationController> self(this);
  m_busy = true;
  emit changed();
  Outcome outcome = Outcome::none;
  try {
    co_await SharingAccessApi::declineInvitation(m_token);
    MessageService::show(AppLocalizationScope::instance().current().text(tx::commShareInviteDeclined));
    outcome = Outcome::declined;
  } catch (const ApiException& e) {
    AppErrors::reportCaught(QStringLiteral("invitation.decline"));
    // Shown as a message and not stored as a failure, so the invitation on the page stays as it
    // was.
    MessageService::show(e.message());
  } catch (const std::exception& e) {
    AppErrors::reportCaught(QStringLiteral("invitation.decline"));
    MessageService::show(QString::fromUtf8(e.what()));
  }
  // The outcome is returned even when the controller has gone, since the backend has already taken
  // the decline. Unlike accept(), a success here clears busy as well.
  if (!self) co_return outcome;
  m_busy = false;
  emit changed();
  co_return outcome;
}
