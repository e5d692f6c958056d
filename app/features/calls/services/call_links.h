#pragma once

// The app's "call" links ("halvix://call/<user>?video=true"): once the user
// said yes, a call to that user, and the call's page over wherever the app
// was.

#include "core/shared/services/app_link_actions.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

namespace CallLinks {
QCoro::Task<> handle(QUrl link, AppLinkActions& links);
// The call to `peerId` the link asks for.
QCoro::Task<> call(QString peerId, bool video, AppLinkActions& links);
}  // namespace CallLinks
