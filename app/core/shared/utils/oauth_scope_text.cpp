/*
 * Turns a scope such as "notes:write" into a sentence in the reader's language: the part before
 * the colon picks a noun, the part after it picks the sentence around that noun. Matching ignores
 * case. A scope with an unlisted part comes back trimmed, in its own spelling.
 */
#include "core/shared/utils/oauth_scope_text.h"

#include "l10n/keys/oauth.h"

#include <QStringList>

namespace OAuthScopeText {

namespace {

// An empty result marks an unlisted resource, on which `describe` falls back to the raw scope.
QString resourceWords(const AppLocalizations& t, const QString& resource) {
  if (resource == u"devices" || resource == u"device") return t.text(tx::oauthResourceDevices);
  if (resource == u"cameras" || resource == u"camera") return t.text(tx::oauthResourceCameras);
  if (resource == u"notes" || resource == u"note") return t.text(tx::oauthResourceNotes);
  if (resource == u"messages" || resource == u"chat") return t.text(tx::oauthResourceMessages);
  if (resource == u"profile") return t.text(tx::oauthResourceProfile);
  if (resource == u"email") return t.text(tx::oauthResourceEmail);
  return {};
}

}  // namespace

QString describe(const AppLocalizations& t, const QString& scope) {
  const QString trimmed = scope.trimmed();
  const QStringList parts = trimmed.toLower().split(u':');
  if (parts.size() > 2) return trimmed;
  const QString what = resourceWords(t, parts.first());
  if (what.isEmpty()) return trimmed;
  // A bare "email" counts as reading; "notes:" has an empty action instead and ends in the raw
  // text.
  const QString action = parts.size() == 2 ? parts.last() : QStringLiteral("read");
  QString out;
  if (action == u"read" || action == u"view" || action == u"list")
    out = t.text(tx::oauthScopeRead, what);
  else if (action == u"write" || action == u"manage" || action == u"control" || action == u"edit")
    out = t.text(tx::oauthScopeWrite, what);
  else
    return trimmed;
  // A line of its own begins with a capital ("Deine Geräte sehen").
  if (!out.isEmpty()) out[0] = out[0].toUpper();
  return out;
}

}  // namespace OAuthScopeText
