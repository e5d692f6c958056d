/*
 * Sends the moderation calls through the shared REST client and turns the answers into plain
 * values. The read goes through ApiClient::request and the tolerant JSON readers; the two writes
 * build an ordered JSON body, move it into apiPostJson and pass on only the success flag. Nothing
 * is kept between calls.
 */
#include "features/ai_platform/services/moderation_api.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_json_post.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

QCoro::Task<QList<BlockedUser>> ModerationApi::blocked() {
  const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/Report/blocked"));
  QList<BlockedUser> users;
  if (!answer.data) co_return users;
  // "value" wins whenever the key is present, even when it holds null; "items" is read only
  // without it. toArray() gives an empty array for anything else, so an odd answer ends as an
  // empty list.
  const QJsonValue listed = answer.data->contains(QLatin1String("value")) ? answer.data->value(QLatin1String("value"))
                                                                          : answer.data->value(QLatin1String("items"));
  for (const QJsonValue& item : listed.toArray()) {
    BlockedUser user;
    if (item.isObject()) {
      const QJsonObject o = item.toObject();
      // Trimmed before the emptiness test below, so an id of blanks counts as none.
      user.userId = JsonRead::string(o, u"userId").trimmed();
      user.name = JsonRead::string(o, u"name");
      user.email = JsonRead::string(o, u"email");
      user.pictureUrl = JsonRead::string(o, u"pictureUrl");
    } else {
      user.userId = JsonRead::optString(item).value_or(QString()).trimmed();
    }
    if (!user.userId.isEmpty()) users.append(user);
  }
  co_return users;
}

QCoro::Task<bool> ModerationApi::block(QString userId) {
  OrderedJson body = OrderedJson::object();
  body["userId"] = OrderedJsonIo::fromQString(userId);
  const ApiResponse answer = co_await apiPostJson(QStringLiteral("/Report/block"), std::move(body));
  co_return answer.success;
}

QCoro::Task<bool> ModerationApi::report(QString details, QString reason, QString reportedText,
                                        std::optional<QString> targetId, QString targetType) {
  OrderedJson body = OrderedJson::object();
  body["targetType"] = OrderedJsonIo::fromQString(targetType);
  // Here the optional decides, not the text: an id that is given but empty is still sent.
  if (targetId) body["targetId"] = OrderedJsonIo::fromQString(*targetId);
  body["reason"] = OrderedJsonIo::fromQString(reason);
  if (!details.isEmpty()) body["details"] = OrderedJsonIo::fromQString(details);
  if (!reportedText.isEmpty()) body["reportedText"] = OrderedJsonIo::fromQString(reportedText);
  const ApiResponse answer = co_await apiPostJson(QStringLiteral("/Report"), std::move(body));
  co_return answer.success;
}
