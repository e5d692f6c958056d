#pragma once

// What an access scope lets an app do, in the reader's words: "devices:read"
// reads "See your devices". A scope the app does not know is shown as the
// service wrote it.

#include <QString>

class AppLocalizations;

namespace OAuthScopeText {

QString describe(const AppLocalizations& t, const QString& scope);

}  // namespace OAuthScopeText
