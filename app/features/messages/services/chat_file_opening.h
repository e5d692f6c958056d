#pragma once

// Opening a chat attachment's local copy with the system's default
// application. Its extension comes from whoever sent it, so a program,
// script or shortcut is never launched from here: the user is told what
// kind of file it is and may show it in its folder instead.

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace ChatFileOpening {

// The file's extension in lower case when opening it would run code
// (programs, installers, scripts, shortcuts, desktop entries); empty for
// every other file.
QString launchableType(const QString& path);

enum class Outcome { opened, notOpened, refused, shownInFolder };

// Opens `path`, or for a launchable type asks (a dialog over `context`)
// whether to show it in its folder.
QCoro::Task<Outcome> open(QWidget* context, QString path);

}  // namespace ChatFileOpening
