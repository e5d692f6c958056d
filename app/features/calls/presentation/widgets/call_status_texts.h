#pragma once

// What a call's status line says in the user's language. The call layer keeps
// its statuses as fixed English words, which it and its callers compare; the
// screens show them through this table. A status it does not know (a reason a
// server gave, a name) is shown as it came.

#include <QString>

class AppLocalizations;

class CallStatusTexts {
public:
  static QString shown(const AppLocalizations& texts, const QString& status);
};
