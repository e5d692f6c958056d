/*
 * Both calls build a JSON body, post it through apiPostJson and reduce the answer to its success
 * flag, so a refusal reported in the answer reads as false while a thrown failure passes to the
 * caller.
 */
#include "features/auth/services/phone_verification_service.h"

#include "core/shared/services/api/api_json_post.h"
#include "core/shared/utils/ordered_json.h"

QCoro::Task<bool> PhoneVerificationService::requestCode(QString phone) {
  OrderedJson body = OrderedJson::object();
  body["phone"] = OrderedJsonIo::fromQString(phone);
  const ApiResponse answer = co_await apiPostJson(QStringLiteral("/phone/verify/request"), std::move(body));
  co_return answer.success;
}

QCoro::Task<bool> PhoneVerificationService::confirmCode(QString phone, QString code) {
  OrderedJson body = OrderedJson::object();
  // The number goes along again, since nothing is kept here between the two calls.
  body["phone"] = OrderedJsonIo::fromQString(phone);
  body["code"] = OrderedJsonIo::fromQString(code);
  const ApiResponse answer = co_await apiPostJson(QStringLiteral("/phone/verify/confirm"), std::move(body));
  co_return answer.success;
}
