#pragma once

// A connection's state in the reader's words. The server names it in its
// own words, which differ by answer: "accepted" and "pending" in the lists,
// "Connected", "Incoming", "Outgoing" and "None" in a search. A word the app
// does not know gives an empty text, so no server word is ever shown as it
// came.

#include <QString>

class AppLocalizations;

namespace ConnectionStatusText {

QString describe(const AppLocalizations& t, const QString& status);

}  // namespace ConnectionStatusText
