#pragma once

// The direct-message hub brought up for a send of the signed-in account:
// true when it is connected or could be connected now.

#include <qcoro/qcorotask.h>

QCoro::Task<bool> dmEnsureHubConnected();
