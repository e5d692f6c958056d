#pragma once

// Opens a page of the product's web site in the system browser, already
// signed in as the app's user: a one-time hand-off code for the current
// session goes with the page to continue to. Without a code the page opens
// plainly.

#include <QList>
#include <QPair>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

using WebQuery = QList<QPair<QString, QString>>;  // in order

class WebHandoff {
public:
  // True when the browser took the address.
  static QCoro::Task<bool> openWebAuthed(QString path, std::optional<WebQuery> extraQuery = std::nullopt);
  // The path (and query) to open on the web site.
  static QString targetPath(const QString& path, const std::optional<WebQuery>& extraQuery);

private:
  static QCoro::Task<std::optional<QString>> mintHandoffCode();
};

inline QCoro::Task<bool> openWebAuthed(QString path, std::optional<WebQuery> extraQuery = std::nullopt) {
  return WebHandoff::openWebAuthed(std::move(path), std::move(extraQuery));
}
