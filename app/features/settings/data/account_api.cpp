/*
 * Wraps the account endpoints in coroutines that build the request options, send them through
 * ApiClient and return the answer's data or nothing. An answer without data becomes an empty
 * object for the functions returning QJsonObject. Handle and password calls pass through
 * refusalsStayRefusals(); the profile calls keep the client's default handling. profileWithin()
 * alone adds a time limit, by running the request as a separate task.
 */
#include "features/settings/data/account_api.h"

#include "core/runtime/async.h"

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Lets an unauthorized answer to a handle or password request reach the caller as that request's
// own failure.
ApiRequestOptions refusalsStayRefusals(ApiRequestOptions options) {
  options.autoHandleUnauthorized = false;
  return options;
}

}  // namespace

namespace AccountApi {

QCoro::Task<ApiResponse> profileWithin(QString userId, Millis limit) {
  struct Outcome {
    std::optional<ApiResponse> answer;
    std::exception_ptr error;
  };
  // Shared between this coroutine and the request task: after a timeout this frame is gone, and a
  // late answer still needs somewhere valid to be written.
  auto outcome = std::make_shared<Outcome>();
  ApiRequestOptions options;
  options.query = {{QStringLiteral("UserId"), userId}};
  std::vector<QCoro::Task<>> tasks;
  // The lambda captures nothing on purpose. Its closure dies at the end of this statement while
  // the coroutine goes on, whereas parameters are copied into the coroutine's own frame.
  tasks.push_back([](ApiRequestOptions o, std::shared_ptr<Outcome> out) -> QCoro::Task<> {
    try {
      out->answer = co_await ApiClient::request(QStringLiteral("/user/get"), std::move(o));
    } catch (...) {
      // Handed to the caller below, which maps it to the page's message.
      out->error = std::current_exception();
    }
  }(std::move(options), outcome));
  // The order below matters: the outcome may be read only once the task has finished in time, and
  // without an error the answer is then certain to be set, which the dereference relies on.
  const bool inTime = co_await waitAllWithin(std::move(tasks), limit);
  if (!inTime) throw std::runtime_error("TimeoutException: the profile did not arrive in time");
  if (outcome->error) std::rethrow_exception(outcome->error);
  co_return ApiResponse(*outcome->answer);
}

QCoro::Task<QJsonObject> profile(QString userId) {
  ApiRequestOptions options;
  options.query = {{QStringLiteral("UserId"), userId}};
  const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/user/get"), std::move(options));
  co_return answer.data.value_or(QJsonObject());
}

QCoro::Task<QJsonObject> checkHandle(QString candidate) {
  ApiRequestOptions options;
  options.query = {{QStringLiteral("accountName"), candidate}};
  // An availability answer goes stale as soon as someone else takes the handle.
  options.cacheOffline = false;
  const ApiResponse answer =
      co_await ApiClient::request(QStringLiteral("/User/CheckAccountName"), refusalsStayRefusals(std::move(options)));
  co_return answer.data.value_or(QJsonObject());
}

QCoro::Task<QJsonObject> saveHandle(QString candidate) {
  ApiRequestOptions options;
  options.method = QStringLiteral("PUT");
  options.body = ApiBody(QJsonObject{{"accountName", candidate}});
  const ApiResponse answer =
      co_await ApiClient::request(QStringLiteral("/User/UpdateAccountName"), refusalsStayRefusals(std::move(options)));
  co_return answer.data.value_or(QJsonObject());
}

QCoro::Task<> updateProfile(QString userId, QString firstName, QString lastName, QString phone) {
  ApiRequestOptions options;
  options.method = QStringLiteral("PUT");
  options.query = {{QStringLiteral("UserId"), userId}};
  options.body = ApiBody(QJsonObject{{"firstName", firstName}, {"lastName", lastName}, {"phone", phone}});
  (void)co_await ApiClient::request(QStringLiteral("/user/update"), std::move(options));
}

QCoro::Task<> changePassword(QString userId, QString current, QString next, QString confirm) {
  ApiRequestOptions options;
  options.method = QStringLiteral("PUT");
  options.query = {{QStringLiteral("userId"), userId}};
  options.body = ApiBody(QJsonObject{{"currentPassword", current}, {"newPassword", next}, {"confirmNewPassword", confirm}});
  (void)co_await ApiClient::request(QStringLiteral("/password/changepassword"), refusalsStayRefusals(std::move(options)));
}

QCoro::Task<> sendPasswordMail(QString email) {
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.body = ApiBody(QJsonObject{{"email", email}});
  (void)co_await ApiClient::request(QStringLiteral("/Password/ForgetPassword"), refusalsStayRefusals(std::move(options)));
}

}  // namespace AccountApi
