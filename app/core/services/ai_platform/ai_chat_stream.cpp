/*
 * Runs one streamed chat request, from reading the token to the final callback. listen() starts
 * streamStart(), which opens the exchange; its head, pieces and end then arrive in streamOnHead(),
 * streamOnPiece() and streamOnEnd(), which pass parsed chunks to the listener. All of them share
 * one State, whose closed flag is checked on entry, so whatever arrives after a cancel or an end
 * is dropped. An answer that is not an event stream is collected whole and delivered as a single
 * chunk.
 */
#include "core/services/ai_platform/ai_chat_stream.h"

#include "core/config/app_env.h"
#include "core/config/build_settings.h"
#include "core/runtime/async.h"
#include "core/services/ai_platform/ai_platform_api.h"
#include "core/services/ai_platform/ai_sse_reader.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/utils/ordered_json.h"

#include <QPointer>
#include <QStringDecoder>
#include <QUrl>

#include <stdexcept>
#include <utility>

// Owned by the AiChatStream. Callbacks hold it weakly and lock it while they run, so it outlives a
// listener that destroys the stream from inside a callback.
struct AiChatStream::State {
  QString message;
  QList<ComposerAttachment> attachments;
  Listener listener;
  QPointer<QObject> context;
  QMetaObject::Connection contextGone;
  // Declared before the exchange it opens, so the exchange is destroyed first.
  std::unique_ptr<PinnedHttpClient> client;
  std::unique_ptr<HttpStreamExchange> exchange;
  AiSseReader reader;
  QByteArray wholeBody;  // only for an answer that is not an event stream
  bool eventStream = false;
  bool listened = false;
  bool closed = false;

  void close() {
    if (closed) return;
    // Set before the abort, so a callback the abort sets off finds the stream closed and returns.
    // Closing by itself calls neither onDone nor onError, which makes a cancel silent.
    closed = true;
    QObject::disconnect(contextGone);
    if (exchange) exchange->abort();
    if (client) client->close();
    // Not destroyed here: the exchange may be calling us right now.
  }
  void done() {
    // The handler runs from a copy and after close(), so it already sees isClosed() as true and
    // does not depend on the state's own listener.
    const Listener l = listener;
    close();
    if (l.onDone) l.onDone();
  }
  void fail(const QString& text) {
    const Listener l = listener;
    close();
    if (l.onError) l.onError(text);
  }
  // Hands on the chunks of one read step; false once the stream is over.
  bool deliver(const AiSseReader::Step& step) {
    for (const AiPlatformStreamChunk& chunk : step.chunks) {
      // Any onChunk call may cancel the stream, so the flag is checked before each chunk and once
      // more after the last.
      if (closed) return false;
      if (listener.onChunk) listener.onChunk(chunk);
    }
    if (closed) return false;
    // Checked before the end mark: a step that carries both counts as a failure, after its chunks
    // were delivered.
    if (step.error) {
      fail(*step.error);
      return false;
    }
    if (step.ended) {
      done();
      return false;
    }
    return true;
  }
};

namespace {

QByteArray streamBody(const QString& message, const QList<ComposerAttachment>& attachments) {
  OrderedJson body = OrderedJson::object();
  body["message"] = message.toStdString();
  body["stream"] = true;
  if (!attachments.isEmpty()) body["attachments"] = AiPlatformApi::encodeAttachments(attachments);
  return OrderedJsonIo::toBytes(body);
}

void streamOnHead(const std::shared_ptr<AiChatStream::State>& s, const HttpAnswer& head) {
  if (s->closed) return;
  if (head.status < 200 || head.status >= 300) {
    // The body is not read: it may be long, and it says nothing the status does not.
    s->fail(QStringLiteral("stream HTTP %1").arg(head.status));
    return;
  }
  // Lowercased and searched, so "Text/Event-Stream; charset=utf-8" matches. Without the header the
  // body is treated as one whole answer.
  s->eventStream = head.header("content-type").value_or(QString()).toLower().contains(u"event-stream");
}

void streamOnPiece(const std::shared_ptr<AiChatStream::State>& s, const QByteArray& piece) {
  if (s->closed) return;
  if (!s->eventStream) {
    // A whole answer is one line as far as the limit goes.
    if (s->wholeBody.size() + piece.size() > AiSseReader::maxLineBytes) {
      s->fail(AiSseReader::lineTooLongText());
      return;
    }
    s->wholeBody.append(piece);
    return;
  }
  (void)s->deliver(s->reader.feed(piece));
}

void streamOnEnd(const std::shared_ptr<AiChatStream::State>& s, const std::optional<HttpTransportError>& failure) {
  if (s->closed) return;
  if (failure) {
    s->fail(failure->text());
    return;
  }
  if (s->eventStream) {
    // deliver() returns true when the last step neither ended nor failed the stream; the closing
    // of the connection then counts as its normal end.
    if (s->deliver(s->reader.finish())) s->done();
    return;
  }
  // Stateless makes a character cut off at the end an error instead of something kept for a next
  // call. The decoding happens on conversion to QString, so hasError() has to be asked after that.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(s->wholeBody);
  const std::optional<AiPlatformChatResult> result =
      decoder.hasError() ? std::nullopt : AiSseReader::resultFromBody(text);
  if (!result) {
    s->fail(QStringLiteral("non-stream, unparseable body"));
    return;
  }
  AiPlatformStreamChunk chunk;
  chunk.result = result;
  if (s->listener.onChunk) s->listener.onChunk(chunk);
  if (!s->closed) s->done();
}

QCoro::Task<> streamStart(std::weak_ptr<AiChatStream::State> weak) {
  const AuthSession session = co_await AuthStorage::read();
  // Reading the session may take a while; a stream cancelled or destroyed by then sends nothing.
  const auto s = weak.lock();
  if (!s || s->closed) co_return;

  QUrl url(AppEnv::apiBaseUrl());
  // Replaces the whole path: a base URL ending in "/v1?x=1" loses both the "/v1" and the query.
  url.setPath(QStringLiteral("/AiPlatform/chat/stream"));
  url.setQuery(QString());
  url.setFragment(QString());
  HttpOutgoing outgoing;
  outgoing.url = url;
  outgoing.method = "POST";
  outgoing.headers = {{"Content-Type", "application/json"}, {"Accept", "text/event-stream"}};
  const QString token = session.token.value_or(QString());
  if (!token.isEmpty()) outgoing.headers.append({"Authorization", "Bearer " + token.toUtf8()});
  outgoing.body = streamBody(s->message, s->attachments);
  outgoing.timeout = AiChatStream::idleLimit();

  HttpStreamCallbacks callbacks;
  // Weak, because the state owns the exchange these callbacks are given to; a strong pointer could
  // form a cycle that is never freed.
  callbacks.onHead = [weak](const HttpAnswer& head) {
    if (const auto st = weak.lock()) streamOnHead(st, head);
  };
  callbacks.onPiece = [weak](const QByteArray& piece) {
    if (const auto st = weak.lock()) streamOnPiece(st, piece);
  };
  callbacks.onEnd = [weak](const std::optional<HttpTransportError>& failure) {
    if (const auto st = weak.lock()) streamOnEnd(st, failure);
  };
  s->client = CertPinning::createPinnedClient();
  s->exchange = s->client->openStream(std::move(outgoing), std::move(callbacks));
}

}  // namespace

AiChatStream::AiChatStream(QString message, QList<ComposerAttachment> attachments)
    : m_state(std::make_shared<State>()) {
  m_state->message = std::move(message);
  m_state->attachments = std::move(attachments);
}

AiChatStream::~AiChatStream() { cancel(); }

void AiChatStream::listen(QObject* context, Listener listener) {
  if (m_state->listened) throw std::logic_error("the AI reply stream is listened to once");
  m_state->listened = true;
  m_state->listener = std::move(listener);
  m_state->context = context;
  if (context) {
    std::weak_ptr<State> weak = m_state;
    m_state->contextGone = QObject::connect(context, &QObject::destroyed, [weak] {
      if (const auto s = weak.lock()) s->close();
    });
  }
  // Started last, once listener and connection are in place. After an earlier cancel() it finds
  // the state closed and sends nothing.
  fireAndForget(streamStart(m_state), QStringLiteral("ai_chat.send.attachments.stream"));
}

void AiChatStream::cancel() {
  if (m_state) m_state->close();
}

bool AiChatStream::isClosed() const { return m_state->closed; }

Millis AiChatStream::idleLimit() {
  bool ok = false;
  const int seconds = BuildSettings::instance().string(QStringLiteral("aiStreamIdleSeconds")).trimmed().toInt(&ok);
  // "90" gives 90000 ms; "", "abc", "0" and "-5" give 60000. The cast comes before the
  // multiplication, which could overflow an int.
  return Millis(static_cast<qint64>(ok && seconds > 0 ? seconds : 60) * 1000);
}
