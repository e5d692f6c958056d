#pragma once

// Where the browser comes back to after a payment: "halvix://wallet" after
// a wallet top-up (the wallet and its balance, as the server has it) and
// "halvix://plan" after a plan's checkout (the subscription page).

#include "core/shared/services/app_link_actions.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

namespace PaymentReturnLinks {
QCoro::Task<> wallet(QUrl link, AppLinkActions& links);
QCoro::Task<> plan(QUrl link, AppLinkActions& links);
}  // namespace PaymentReturnLinks
