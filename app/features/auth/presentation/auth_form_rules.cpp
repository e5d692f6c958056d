/*
 * Small helpers that judge typed text and turn a failure into words or a notice for the user.
 */
#include "features/auth/presentation/auth_form_rules.h"

#include "core/runtime/guarded_zone.h"
#include "core/shared/services/message_service.h"
#include "l10n/keys/comm.h"

#include <QRegularExpression>

bool isEmailLike(const QString& text) {
  // Static, so the pattern is built once and reused by later calls.
  static const QRegularExpression emailLike(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
  return emailLike.match(text).hasMatch();
}

QString authFailureText(std::exception_ptr error) { return GuardedZone::describe(error); }

QString authRequestFailureMessage(const AppLocalizations& texts, std::exception_ptr error, const QString& otherwise) {
  // The search is case-sensitive: a text with only "network" gives `otherwise`.
  return authFailureText(error).contains(QLatin1String("Network")) ? texts.text(tx::commAuthNetworkNotConnected) : otherwise;
}

void showAuthValidationNotice(const QString& text) {
  MessageOptions options;
  options.report = false;
  MessageService::show(text, options);
}
