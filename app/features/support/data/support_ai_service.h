#pragma once

// The text conversation with the support assistant. The support-AI service
// is a service of its own beside the backend, at the HTTPS address of the
// setting "supportAiBaseUrl": a turn is started, answered with a job id, and
// the job is polled until it is done, has failed or the client gives up.
// Nothing is kept between turns but the conversation id the caller passes
// back. Every failure reaches the caller as a SupportAiException holding the
// sentence the member reads; answers that should not happen are recorded in
// the diagnostic log with their secrets redacted.
//
// The member's bearer token goes only to an https address, and no redirect
// of these requests is followed.

#include "core/runtime/async.h"
#include "core/runtime/clock.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <string>

struct SupportReply {
  QString conversationId;  // empty when neither side named one
  QString text;
  QList<QJsonObject> clientActions;
};

class SupportAiException : public std::exception {
public:
  explicit SupportAiException(QString message) : m_message(std::move(message)), m_what(m_message.toStdString()) {}
  const QString& message() const { return m_message; }
  const char* what() const noexcept override { return m_what.c_str(); }

private:
  QString m_message;
  std::string m_what;
};

namespace SupportSentences {
inline const QString signIn = QStringLiteral("Please sign in to use support.");
inline const QString network = QStringLiteral("Network issue — please try again.");
inline const QString signInFailed = QStringLiteral(
    "Support sign-in failed — please sign out and back in. If it keeps happening, our team has been notified.");
inline const QString busy = QStringLiteral("Support AI is busy right now — please try again in a moment.");
inline const QString unavailable = QStringLiteral("Support is temporarily unavailable — please try again shortly.");
inline const QString notStarted = QStringLiteral("Could not start the support request.");
inline const QString failed = QStringLiteral("The support request failed.");
inline const QString stillWorking = QStringLiteral("Support is still working — please try again in a moment.");
}  // namespace SupportSentences

class SupportAiService {
public:
  static constexpr const char* baseSetting = "supportAiBaseUrl";
  static constexpr const char* logTag = "support_ai";
  static constexpr int bodyLogLimit = 500;

  // The limits of one turn; tests shorten them.
  Millis startTimeout{25000};
  Millis pollTimeout{20000};
  Millis pollInterval{2500};
  int maxPolls = 70;

  // The service's address from the settings: https only, without a
  // trailing "/"; none for anything else.
  static std::optional<QUrl> baseUrl();

  // One turn. `alive` belongs to whoever waits for the answer: once it has
  // gone no further request is sent and the turn ends without a result
  // (a SupportAiException nobody reads).
  // The limits are copied when the turn starts, so the service may go
  // before its turn ends.
  QCoro::Task<SupportReply> ask(std::optional<QString> conversationId, QString message,
                                std::optional<AliveToken::Watch> alive = std::nullopt) const;

  // The sentence for a start answered `status` with `body`.
  static QString userMessageFor(int status, const QString& body);
  // "detail", else "error" of a JSON body, else "Error " and the status.
  static QString errorFrom(const QString& body, int status);
  static bool looksLikeProvidersBusy(const QString& text);

  // A job id as one path segment; none for one that is empty, "." or ".."
  // or holds anything but letters, digits and "-_.".
  static std::optional<QString> jobSegment(const QString& jobId);

  // Records a failed request at `stage` ("turn-async" or "result") and
  // returns the exception to throw. Never fails itself.
  static QCoro::Task<SupportAiException> report(QString stage, QString message, std::optional<int> status = std::nullopt,
                                                std::optional<QString> body = std::nullopt,
                                                std::optional<QString> cause = std::nullopt);

private:
  struct Limits {
    Millis startTimeout, pollTimeout, pollInterval;
    int maxPolls;
  };
  static QCoro::Task<SupportReply> run(Limits limits, std::optional<QString> conversationId, QString message,
                                       std::optional<AliveToken::Watch> alive);
};

// The body text of an answer decoded by the charset its content type names
// (UTF-8 when it names none or one that is unknown).
QString supportDecodeBody(const QByteArray& body, const std::optional<QString>& contentType);
