// A failed request leaves one line in the log, under the category of the
// feature whose code sent it, naming its method, its path without the query
// and what failed; never its body nor a token. A feature that catches the
// failure and carries on (as the connectors' unlink does) leaves that line
// and no other.

#include "support/test_world.h"

#include "features/settings/data/connectors_api.h"

#include <QLoggingCategory>

#include <memory>

namespace {

struct LoggedLine {
  QString category;
  QString text;
};

// Every line written to the log while it lives.
class LogCapture {
public:
  LogCapture() {
    lines().clear();
    m_previous = qInstallMessageHandler(&LogCapture::keep);
  }
  ~LogCapture() { qInstallMessageHandler(m_previous); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  static QList<LoggedLine>& lines() {
    static QList<LoggedLine> kept;
    return kept;
  }
  QList<LoggedLine> mentioning(const QString& text) const {
    QList<LoggedLine> out;
    for (const LoggedLine& l : lines())
      if (l.text.contains(text)) out.append(l);
    return out;
  }

private:
  static void keep(QtMsgType, const QMessageLogContext& context, const QString& text) {
    lines().append({QString::fromUtf8(context.category ? context.category : ""), text});
  }
  QtMessageHandler m_previous = nullptr;
};

class FailureLogTest : public ApiWorld {
protected:
  // Runs the unlink in the background while the fake clock moves; its answer.
  std::optional<bool> unlink(const QString& id) {
    auto result = std::make_shared<std::optional<bool>>();
    auto run = [](QString target, std::shared_ptr<std::optional<bool>> into) -> QCoro::Task<> {
      *into = co_await ConnectorsApi::unlink(target);
    };
    fireAndForget(run(id, result), QStringLiteral("test.unlink"));
    EXPECT_TRUE(driveUntil(clock, [&] { return result->has_value(); }, kDriveLimitMs, Millis(50)));
    return *result;
  }
};

TEST_F(FailureLogTest, AFailedRequestCaughtByAFeatureIsLoggedOnceUnderItsCategory) {
  struct Case {
    const char* what;
    FakeReply reply;
    QString failure;
    bool refreshRefused = false;
  };
  const QJsonObject refused{{"success", false}, {"message", "secret-body-text"}};
  const std::vector<Case> cases{
      {"a refusal", FakeReply::json(refused, 404), "404"},
      {"a server failure", FakeReply::json(refused, 500), "500"},
      {"a refusal after the token was refreshed", FakeReply::json(refused, 401), "401"},
      {"a refusal whose token could not be renewed", FakeReply::json(refused, 401), "401", true},
      {"no answer in time", FakeReply::never(), "transport timeout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    signIn("u1", "access-secret", "refresh-secret");
    backend.on("POST", "/token/refresh", c.refreshRefused ? refusal() : refreshAnswer("access-again", "refresh-again"));
    backend.on("DELETE", "/Connectors/c-1", c.reply);
    LogCapture log;

    EXPECT_EQ(unlink("c-1"), std::optional<bool>(false)) << "the feature carries on";

    const QList<LoggedLine> lines = log.mentioning("/Connectors/c-1");
    ASSERT_EQ(lines.size(), 1) << "once, however the request failed";
    EXPECT_EQ(lines[0].category, "halvix.settings") << "the category of the feature that sent it";
    EXPECT_EQ(lines[0].text, "DELETE /Connectors/c-1 failed: " + c.failure);
    for (const LoggedLine& l : LogCapture::lines()) {
      EXPECT_FALSE(l.text.contains("secret")) << "no body, no token: " << l.text.toStdString();
    }
    clock.advance(Millis(7000));
  }
}

TEST_F(FailureLogTest, TheQueryStaysOutAndASuccessLeavesNothing) {
  signIn("u1");
  backend.on("GET", "/things", FakeReply::json(QJsonObject{{"success", false}}, 409));
  backend.on("GET", "/fine", FakeReply::json(QJsonObject{{"success", true}}));
  LogCapture log;
  ApiRequestOptions options;
  options.query = {{"email", QString("ann@example.com")}};
  EXPECT_EQ(call("/things?token=abc", options).status, 409);
  EXPECT_TRUE(call("/fine").response);

  const QList<LoggedLine> lines = log.mentioning("/things");
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0].text, "GET /things failed: 409");
  EXPECT_TRUE(log.mentioning("/fine").isEmpty());
  for (const LoggedLine& l : LogCapture::lines()) {
    EXPECT_FALSE(l.text.contains("abc") || l.text.contains("ann@")) << l.text.toStdString();
  }
}

}  // namespace
