/*
 * Shared base of the form controllers: texts are looked up from the parent when there is one, and
 * setBusy announces itself through changed().
 */
#include "features/auth/presentation/controller/auth_form_controller.h"

#include "l10n/app_localizations.h"

AuthFormController::AuthFormController(AuthScreenPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)) {}

const AppLocalizations& AuthFormController::texts() const { return AppLocalizations::of(parent() ? parent() : this); }

void AuthFormController::setBusy(bool busy) {
  m_busy = busy;
  Q_EMIT changed();
}
