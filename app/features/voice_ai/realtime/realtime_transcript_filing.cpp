/*
 * Pairs the final lines of a conversation into user and assistant turns and posts them to the
 * backend. file() builds the body through turns(), and its result says whether the transcript was
 * filed and which chat room it belongs to.
 */
#include "features/voice_ai/realtime/realtime_transcript_filing.h"

#include "features/voice_ai/voice_errors.h"

#include "core/observability/app_errors.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/utils/json_read.h"

#include <QJsonObject>

#include <exception>

// A user line always opens a turn, and an assistant line fills the last one if it has no answer
// yet. User "Hi", assistant "Hello", assistant "Ready?" gives two turns: {user, assistant} and
// {assistant}.
QJsonArray RealtimeTranscriptFiling::turns(const QList<RealtimeTranscript>& finalLines) {
  QJsonArray out;
  for (const RealtimeTranscript& line : finalLines) {
    if (line.fromUser) {
      out.append(QJsonObject{{QStringLiteral("user"), line.text}});
      continue;
    }
    if (out.isEmpty() || out.last().toObject().contains(QStringLiteral("assistant"))) {
      out.append(QJsonObject{{QStringLiteral("assistant"), line.text}});
      continue;
    }
    // last() yields a copy here, so the changed object has to be put back with replace().
    QJsonObject last = out.last().toObject();
    last.insert(QStringLiteral("assistant"), line.text);
    out.replace(out.size() - 1, last);
  }
  return out;
}

QCoro::Task<FiledTranscript> RealtimeTranscriptFiling::file(QList<RealtimeTranscript> finalLines,
                                                            std::optional<QString> chatRoomId) {
  const QJsonArray turnList = turns(finalLines);
  // Without turns no request is made, and a default result is returned.
  if (turnList.isEmpty()) {
    const FiledTranscript nothing;
    co_return nothing;
  }
  QJsonObject body{{QStringLiteral("turns"), turnList}};
  if (chatRoomId && !chatRoomId->isEmpty()) body.insert(QStringLiteral("chatRoomId"), *chatRoomId);
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.body = ApiBody(body);
  // A repeated post could file the same turns twice.
  options.allowRetry = false;
  std::exception_ptr failure;
  FiledTranscript out;
  try {
    const QString path = QStringLiteral("/AiPlatform/voice/realtime/transcript");
    const ApiResponse answer = co_await ApiClient::request(path, std::move(options));
    const QString room = JsonRead::optString(answer.data.value_or(QJsonObject()).value(QStringLiteral("chatRoomId")))
                             .value_or(QString());
    // The server's room wins; without one in the answer the caller's is kept.
    out.chatRoomId = !room.isEmpty() ? std::optional<QString>(room) : chatRoomId;
    out.filed = true;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    AppErrors::report(VoiceErrors::textOf(failure), QStringLiteral("realtime.transcript"));
    // After a failure the caller gets its own room back.
    out.chatRoomId = chatRoomId;
    out.filed = false;
  }
  co_return out;
}
