/*
 * Reads homes, members and invitations from the backend's JSON, and interprets what surrounds an
 * invitation: role labels, failure reasons and the token in a pasted link. The fromMap functions
 * go through sharingFirstPresent, which tolerates several spellings of a key, and keep a field's
 * default when none is present. InviteFailureReader maps preview reasons and accept errors onto
 * one enum, so both steps can be reported alike. InviteToken::fromEntered narrows user input down
 * to a token and lets isUsable have the last word.
 */
#include "features/sharing/access/sharing_records.h"

#include "core/config/app_config.h"
#include "core/shared/services/deep_link_parser.h"
#include "core/shared/utils/display_names.h"
#include "features/sharing/access/access_records.h"
#include "l10n/keys/home.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <stdexcept>

namespace {

// A null is skipped like a missing key, but an empty text counts as present: {"id": null, "Id":
// "7"} gives "7", while {"id": "", "Id": "7"} gives "". Undefined is returned when nothing is
// found, which callers test to keep their defaults.
QJsonValue sharingFirstPresent(const QJsonObject& o, std::initializer_list<const char*> keys) {
  for (const char* k : keys) {
    const QJsonValue v = o.value(QLatin1String(k));
    if (!v.isUndefined() && !v.isNull()) return v;
  }
  return QJsonValue(QJsonValue::Undefined);
}

// The first present key's text form, an empty one included.
QString sharingStrictText(const QJsonObject& o, std::initializer_list<const char*> keys, const QString& fallback = {}) {
  const QJsonValue v = sharingFirstPresent(o, keys);
  return v.isUndefined() ? fallback : AccessJson::textForm(v);
}

}  // namespace

Home Home::fromMap(const QJsonObject& o) {
  Home h;
  h.id = sharingStrictText(o, {"id", "Id", "homeId"});
  h.name = sharingStrictText(o, {"name", "Name"});
  // The role keeps the sender's letter case here; HomeRoles::label ignores case when it looks the
  // role up.
  h.role = sharingStrictText(o, {"role", "Role"});
  return h;
}

HomeMember HomeMember::fromMap(const QJsonObject& o) {
  HomeMember m;
  m.userId = sharingStrictText(o, {"userId", "UserId", "id"});
  const QString first = sharingStrictText(o, {"firstName", "FirstName"}).trimmed();
  const QString last = sharingStrictText(o, {"lastName", "LastName"}).trimmed();
  QStringList names;
  if (!first.isEmpty()) names << first;
  if (!last.isEmpty()) names << last;
  // The name is built from the parts that are not blank, so " Ana " without a last name gives
  // "Ana" and no stray space. If both are blank, the e-mail address is used, and after that a
  // short form of the user id.
  m.displayName = names.join(QLatin1Char(' ')).trimmed();
  if (m.displayName.isEmpty()) m.displayName = sharingStrictText(o, {"email", "Email"}).trimmed();
  if (m.displayName.isEmpty() && !m.userId.trimmed().isEmpty()) m.displayName = deviceIdSuffix(m.userId.trimmed());
  const QJsonValue role = sharingFirstPresent(o, {"role", "Role"});
  if (!role.isUndefined()) {
    const QString sent = AccessJson::textForm(role);
    // A known role is stored in lower case, so "Owner" becomes "owner", while an unknown one such
    // as "Manager" stays as sent for label to show. Without any role the default "guest" remains.
    m.role = HomeRoles::all.contains(sent.toLower()) ? sent.toLower() : sent;
  }
  m.validFromUtc = AccessJson::date(o, {"validFromUtc", "ValidFromUtc", "validFrom"});
  m.expiresAtUtc = AccessJson::date(o, {"expiresAtUtc", "ExpiresAtUtc", "expiresAt"});
  return m;
}

// Matching ignores case and surrounding blanks, so " OWNER " gets the owner label. An unmatched
// role comes back exactly as passed in, blanks included.
QString HomeRoles::label(const AppLocalizations& t, const QString& role) {
  const QString r = role.trimmed().toLower();
  if (r == QLatin1String("owner")) return t.text(tx::homeRoleOwner);
  if (r == QLatin1String("parent")) return t.text(tx::homeRoleParent);
  if (r == QLatin1String("child")) return t.text(tx::homeRoleChild);
  if (r == QLatin1String("guest")) return t.text(tx::homeRoleGuest);
  return role;
}

bool Invitation::isCompanyInvite() const {
  const QString k = kind.trimmed().toLower();
  return k == QLatin1String("space") || k == QLatin1String("org");
}

QString Invitation::deepLink() const {
  if (!link.isEmpty()) return link;
  // Percent-encoding yields plain ASCII, which is why fromLatin1 loses nothing. A "/" in the token
  // becomes "%2F" and stays within its segment.
  return QStringLiteral("halvix://invite/") + QString::fromLatin1(QUrl::toPercentEncoding(token));
}

Invitation Invitation::fromMap(const QJsonObject& o) {
  Invitation i;
  i.id = sharingStrictText(o, {"id", "Id", "invitationId"});
  i.token = sharingStrictText(o, {"token", "Token"});
  i.link = sharingStrictText(o, {"link", "Link", "url"});
  i.code = sharingStrictText(o, {"code", "Code"});
  i.proposedAccessLevel =
      RequestedAccess::normalize(sharingStrictText(o, {"proposedAccessLevel", "ProposedAccessLevel"}, "control"));
  i.channel = sharingStrictText(o, {"channel", "Channel"}, QStringLiteral("link"));
  // The first key holding anything but null decides alone: an empty "resourceRefs" list gives no
  // devices even if "deviceIds" has some. A null counts as absent and does not reach the throw
  // below.
  const QJsonValue refs = sharingFirstPresent(o, {"resourceRefs", "ResourceRefs", "deviceIds", "DeviceIds"});
  if (!refs.isUndefined()) {
    if (!refs.isArray()) throw std::invalid_argument("resourceRefs is not a list");
    for (const QJsonValue& v : refs.toArray()) i.resourceRefs << AccessJson::textForm(v);
  }
  const QJsonValue expiry = sharingFirstPresent(o, {"expiresAt", "ExpiresAt", "expiresAtUtc"});
  if (!expiry.isUndefined()) i.expiresAt = AccessJson::parseUtc(AccessJson::textForm(expiry));
  i.kind = sharingStrictText(o, {"kind", "Kind"}, QStringLiteral("device")).toLower();
  // A boolean, or its text: a text "false" is not acceptable either.
  const QJsonValue acceptable = sharingFirstPresent(o, {"acceptable", "Acceptable"});
  // Only a false boolean or the text "false", in any case and with blanks around it, clears the
  // flag. A missing value, null or number leaves the default true.
  if (acceptable.isBool()) {
    i.acceptable = acceptable.toBool();
  } else if (acceptable.isString()) {
    const QString s = acceptable.toString().trimmed().toLower();
    if (s == QLatin1String("false")) i.acceptable = false;
  }
  const QJsonValue reason = sharingFirstPresent(o, {"reason", "Reason"});
  if (!reason.isUndefined()) {
    const QString r = AccessJson::textForm(reason).trimmed();
    // A blank reason leaves the field unset, which fromPreviewReason reads the same way as "none".
    if (!r.isEmpty()) i.reason = r;
  }
  return i;
}

// No value means that the preview names no obstacle. Case is ignored, so "NotPending" maps to
// notPending, and a reason not listed here becomes unknown rather than passing as no failure.
std::optional<InviteFailure> InviteFailureReader::fromPreviewReason(const std::optional<QString>& reason) {
  const QString r = reason.value_or(QString()).trimmed().toLower();
  if (r.isEmpty() || r == QLatin1String("none")) return std::nullopt;
  if (r == QLatin1String("notfound")) return InviteFailure::notFound;
  if (r == QLatin1String("notpending")) return InviteFailure::notPending;
  if (r == QLatin1String("expired")) return InviteFailure::expired;
  if (r == QLatin1String("exhausted")) return InviteFailure::exhausted;
  return InviteFailure::unknown;
}

// The most specific evidence is tried first: known sentences, then a code in round brackets, then
// the HTTP status. "Refused (Expired)" is lowered to "(expired)" and gives expired whatever the
// status. A bracketed word that is not listed falls through to the status, where 404 means
// notFound.
InviteFailure InviteFailureReader::fromAcceptError(const QString& message, std::optional<int> status) {
  const QString m = message.toLower();
  if (m.contains(QLatin1String("cannot accept your own"))) return InviteFailure::ownInvitation;
  if (m.contains(QLatin1String("names no space"))) return InviteFailure::noSpace;
  if (m.contains(QLatin1String("can no longer be accepted"))) return InviteFailure::cannotBeHonoured;
  static const QRegularExpression code(QStringLiteral("\\(([a-z]+)\\)"));
  const QRegularExpressionMatch match = code.match(m);
  if (match.hasMatch()) {
    const QString c = match.captured(1);
    if (c == QLatin1String("notfound")) return InviteFailure::notFound;
    if (c == QLatin1String("notpending")) return InviteFailure::notPending;
    if (c == QLatin1String("expired")) return InviteFailure::expired;
    if (c == QLatin1String("exhausted")) return InviteFailure::exhausted;
  }
  return status == 404 ? InviteFailure::notFound : InviteFailure::unknown;
}

bool InviteToken::isUsable(const QString& token) {
  static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9._~-]{1,256}$"));
  // Both dot forms would pass the pattern, but in a URL path they mean the current and the parent
  // level, so they are excluded by name.
  return token != QLatin1String(".") && token != QLatin1String("..") && shape.match(token).hasMatch();
}

std::optional<QString> InviteToken::fromEntered(const QString& text) {
  const QString entered = text.trimmed();
  if (entered.isEmpty()) return std::nullopt;
  QString token;
  // Neither "/" nor ":" belongs to the token alphabet, so a usable bare code cannot be mistaken
  // for a link, and anything containing one must parse as a URL.
  if (!entered.contains(QLatin1Char('/')) && !entered.contains(QLatin1Char(':'))) {
    token = entered;
  } else {
    const QUrl url(entered, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    // Split before decoding: an encoded "/" stays inside its segment and
    // fails the shape check below.
    const QStringList segments = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const auto decoded = [](const QString& segment) { return QUrl::fromPercentEncoding(segment.toUtf8()); };
    // In the app's link "invite" is the host, not part of the path: "invite/abc" after the scheme
    // leaves the single segment "abc". The query form is read only when the path is empty; with
    // two or more segments the token stays empty.
    if (scheme == AppConfig::current().urlScheme.toLower() && url.host().toLower() == u"invite") {
      if (segments.size() == 1)
        token = decoded(segments[0]);
      else if (segments.isEmpty())
        token = QUrlQuery(url).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    } else if ((scheme == u"https" && DeepLinkParser::isOwnWebHost(url.host())) ||
               (scheme.isEmpty() && url.host().isEmpty() && entered.startsWith(QLatin1Char('/')))) {
      // The segment count must match exactly, so "/dashboard/invite/abc" and "/invite/abc" both
      // give "abc", but a longer path gives nothing. A path without a host is accepted only with
      // its leading "/".
      if (segments.size() == 3 && segments[0] == u"dashboard" && segments[1] == u"invite")
        token = decoded(segments[2]);
      else if (segments.size() == 2 && segments[0] == u"invite")
        token = decoded(segments[1]);
    }
  }
  // This also catches input that matched no link form, since the token is then still empty and the
  // shape needs at least one character.
  if (!isUsable(token)) return std::nullopt;
  return token;
}
