#pragma once

// The text conversation with the support assistant. The support-AI service
// is a service of its own beside the backend, at the HTTPS address of the
// setting "supportAiBaseUrl": a turn is started, answered with a job id, and
// the job is polled until it is done, has failed or the client gives up.
// Nothing is kept between turns but the conversation id the caller passes
// back. Every failure reaches the caller as a SupportAiException holding the
// sentence the member reads, in their language; what the service said of it
// and answers that should not happen are recorded in the diagnostic log with
// their secrets redacted.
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

// What went wrong with a support turn, as the member is told it.
enum class SupportFailure { signIn, network, signInFailed, busy, unavailable, notStarted, failed, stillWorking };

namespace SupportSentences {
// The member's sentence for `failure`, in the language in effect.
QString text(SupportFailure failure);
}  // namespace SupportSentences

class SupportAiException : public std::exception {
public:
  // `detail` is what the service or the transport said: for the record, not
  // for the member, whose sentence is fixed by `failure`.
  explicit SupportAiException(SupportFailure failure, QString detail = QString())
      : m_failure(failure),
        m_message(SupportSentences::text(failure)),
        m_what((detail.isEmpty() ? m_message : detail).toStdString()) {}
  SupportFailure failure() const { return m_failure; }
  // The member's sentence, in the language in effect when it was thrown.
  const QString& message() const { return m_message; }
  const char* what() const noexcept override { return m_what.c_str(); }

private:
  SupportFailure m_failure;
  QString m_message;
  std::string m_what;
};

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

  // The failure of a start answered `status` with `body`; what the body
  // says goes to the record only.
  static SupportFailure failureFor(int status, const QString& body);
  static bool looksLikeProvidersBusy(const QString& text);

  // A job id as one path segment; none for one that is empty, "." or ".."
  // or holds anything but letters, digits and "-_.".
  static std::optional<QString> jobSegment(const QString& jobId);

  // Records a failed request at `stage` ("turn-async" or "result") and
  // returns the exception to throw. Never fails itself.
  static QCoro::Task<SupportAiException> report(QString stage, SupportFailure failure, std::optional<int> status = std::nullopt,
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
