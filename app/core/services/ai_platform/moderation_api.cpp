/*
 * Lists blocked users and sends block, unblock and report requests. The three actions share
 * moderationPost(), which turns exceptions into false, while blocked() lets them through to its
 * caller. Blocking and unblocking first pass the id through usableUserId(), so an unusable one
 * ends the call before any request. No state is held between calls, so the list has to be fetched
 * again to show a change.
 */
#include "core/services/ai_platform/moderation_api.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_id_segment.h"
#include "core/shared/services/api/api_json_post.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QChar>
#include <QJsonValue>

QCoro::Task<QList<BlockedUser>> ModerationApi::blocked() {
  const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/Report/blocked"));
  QList<BlockedUser> users;
  if (!answer.data) co_return users;
  // The choice goes by the key's presence, not its type: when "value" exists but is no array, the
  // result is empty and "items" is not tried.
  const QJsonValue listed = answer.data->contains(QLatin1String("value")) ? answer.data->value(QLatin1String("value"))
                                                                          : answer.data->value(QLatin1String("items"));
  for (const QJsonValue& item : listed.toArray()) {
    BlockedUser user;
    if (item.isObject()) {
      const QJsonObject o = item.toObject();
      user.userId = JsonRead::string(o, u"userId").trimmed();
      user.name = JsonRead::string(o, u"name");
      user.email = JsonRead::string(o, u"email");
      user.pictureUrl = JsonRead::string(o, u"pictureUrl");
    } else {
      // A bare id leaves name and e-mail empty, so label() gives an empty text for such a user.
      user.userId = JsonRead::optString(item).value_or(QString()).trimmed();
    }
    // The id was trimmed above, so one made of blanks is dropped too.
    if (!user.userId.isEmpty()) users.append(user);
  }
  co_return users;
}

// Trims before testing, so a name of blanks falls through to the e-mail.
QString BlockedUser::label() const {
  const QString trimmedName = name.trimmed();
  if (!trimmedName.isEmpty()) return trimmedName;
  return email.trimmed();
}

namespace {

// Whether the POST went through; any failure is false.
QCoro::Task<bool> moderationPost(QString path, OrderedJson body) {
  try {
    const ApiResponse answer = co_await apiPostJson(path, std::move(body));
    co_return answer.success;
  } catch (...) {
    // The REST client has reported the failure; the caller only needs yes or no.
    co_return false;
  }
}

// Empty, "." and ".." name nobody (and no path).
bool usableUserId(const QString& userId) {
  try {
    (void)ApiPath::idSegment(userId);
    // idSegment() is called only for its exception; the segment itself is not needed here.
    return true;
  } catch (const ApiException&) {
    return false;
  }
}

// The id is sent as given, without trimming.
OrderedJson userBody(const QString& userId) {
  OrderedJson body = OrderedJson::object();
  body["userId"] = OrderedJsonIo::fromQString(userId);
  return body;
}

}  // namespace

QCoro::Task<bool> ModerationApi::block(QString userId) {
  // The id goes into the body here, not the path, yet the same check applies, so block() and
  // unblock() refuse the same ids.
  if (!usableUserId(userId)) co_return false;
  co_return co_await moderationPost(QStringLiteral("/Report/block"), userBody(userId));
}

QCoro::Task<bool> ModerationApi::unblock(QString userId) {
  if (!usableUserId(userId)) co_return false;
  const bool posted = co_await moderationPost(QStringLiteral("/Report/unblock"), userBody(userId));
  // Any failure of the POST leads to the second route, a lost connection as well as a refusal, so
  // one call may send two requests.
  if (posted) co_return true;
  try {
    // Here the id becomes part of the path, so it must go through idSegment() and not be appended
    // raw.
    const QString path = QStringLiteral("/Report/block/") + ApiPath::idSegment(userId);
    ApiRequestOptions options;
    options.method = QStringLiteral("DELETE");
    const ApiResponse answer = co_await ApiClient::request(path, std::move(options));
    co_return answer.success;
  } catch (...) {
    // The REST client has reported the failure; the caller only needs yes or no.
    co_return false;
  }
}

// Four of the parameters are plain strings, so a wrong order compiles; check each call against
// this list.
QCoro::Task<bool> ModerationApi::report(QString details, QString reason, QString reportedText,
                                        std::optional<QString> targetId, QString targetType) {
  OrderedJson body = OrderedJson::object();
  body["targetType"] = OrderedJsonIo::fromQString(targetType);
  // Presence decides, not content: an id that is given but empty is still sent, unlike the empty
  // texts below, which are left out.
  if (targetId) body["targetId"] = OrderedJsonIo::fromQString(*targetId);
  body["reason"] = OrderedJsonIo::fromQString(reason);
  if (!details.isEmpty()) body["details"] = OrderedJsonIo::fromQString(details);
  if (!reportedText.isEmpty()) body["reportedText"] = OrderedJsonIo::fromQString(reportedText);
  co_return co_await moderationPost(QStringLiteral("/Report"), std::move(body));
}
