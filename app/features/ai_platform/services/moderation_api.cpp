#include "features/ai_platform/services/moderation_api.h"

#include "core/shared/services/api/api_json_post.h"
#include "core/shared/utils/ordered_json.h"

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
  if (targetId) body["targetId"] = OrderedJsonIo::fromQString(*targetId);
  body["reason"] = OrderedJsonIo::fromQString(reason);
  if (!details.isEmpty()) body["details"] = OrderedJsonIo::fromQString(details);
  if (!reportedText.isEmpty()) body["reportedText"] = OrderedJsonIo::fromQString(reportedText);
  const ApiResponse answer = co_await apiPostJson(QStringLiteral("/Report"), std::move(body));
  co_return answer.success;
}
