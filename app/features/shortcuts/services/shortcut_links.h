#pragma once

// The app's "shortcut" links: "halvix://shortcut/run?id=<id>" runs one of
// the user's shortcuts once they said yes to what it does; any other opens
// the shortcuts page.

#include "core/shared/services/app_link_actions.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

namespace ShortcutLinks {
QCoro::Task<> handle(QUrl link, AppLinkActions& links);
QCoro::Task<> run(QString action, QString id, AppLinkActions& links);
}  // namespace ShortcutLinks
