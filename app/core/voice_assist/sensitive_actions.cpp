#include "core/voice_assist/sensitive_actions.h"

#include "core/runtime/service_owner.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include <exception>
#include <initializer_list>
#include <utility>

namespace {

QSet<QString> wordSet(std::initializer_list<const char*> list) {
  QSet<QString> out;
  for (const char* word : list) out.insert(QString::fromUtf8(word));
  return out;
}

QStringList splitToolName(const QString& name) {
  static const QRegularExpression camel(QStringLiteral("([a-z0-9])([A-Z])"));
  static const QRegularExpression separators(QStringLiteral("[^a-z0-9]+"));
  QString spaced = name;
  spaced.replace(camel, QStringLiteral("\\1_\\2"));
  return spaced.toLower().split(separators, Qt::SkipEmptyParts);
}

QString trimmedText(const QJsonObject& args, const char* key) {
  const QJsonValue value = args.value(QLatin1String(key));
  if (value.isString()) return value.toString().trimmed();
  if (value.isDouble()) return QString::number(value.toDouble()).trimmed();
  if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return {};
}

// The first of `keys` with a non-empty text.
QString firstText(const QJsonObject& args, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QString text = trimmedText(args, key);
    if (!text.isEmpty()) return text;
  }
  return {};
}

// A person as the dialog names them: an e-mail address by its part before "@".
QString targetName(const QString& text) {
  const QString trimmed = text.trimmed();
  const qsizetype at = trimmed.indexOf(u'@');
  return at >= 0 ? trimmed.left(at) : trimmed;
}

QString cut(const QString& text, int length) {
  return text.size() > length ? text.left(length) + QStringLiteral("…") : text;
}

QString startCallDetail(const QString& name, bool video, const QString& message) {
  QString detail = QStringLiteral("Start ") + (video ? QStringLiteral("a video") : QStringLiteral("an audio")) +
                   QStringLiteral(" call to ") + name +
                   QStringLiteral(". They will see it is you, marked as placed by your assistant.");
  const QString said = message.trimmed();
  if (said.isEmpty()) return detail;
  return detail + QStringLiteral("\n\nYou wanted to say: “") + cut(said, 120) +
         QStringLiteral("” — you will need to say it yourself; the assistant does not talk on the call.");
}

}  // namespace

QSet<QString> toolNameTokens(const QString& name) {
  const QStringList words = splitToolName(name);
  return QSet<QString>(words.begin(), words.end());
}

bool isSensitiveMcpTool(const QString& rawName) {
  const QString name = rawName.trimmed().toLower();
  if (name.isEmpty()) return false;
  static const QSet<QString> always =
      wordSet({"start_call", "start_ai_phone_call", "call_user", "send_chat_message", "share_devices"});
  if (always.contains(name)) return true;
  const QStringList ordered = splitToolName(rawName.trimmed());
  if (ordered.isEmpty()) return false;
  const QSet<QString> words(ordered.begin(), ordered.end());

  static const QSet<QString> readVerbs = wordSet({"list", "get", "find", "search", "lookup", "count", "show", "describe",
                                                  "diagnose", "fetch", "read", "query", "summarise", "summarize"});
  static const QSet<QString> callControl =
      wordSet({"answer_call", "accept_call", "pick_up_call", "end_call", "hangup_call", "hang_up_call", "reject_call",
               "decline_call", "ignore_call", "mute_call", "unmute_call", "hold_call", "resume_call", "call_history",
               "call_log", "call_logs", "call_state", "call_status"});
  static const QSet<QString> callWords =
      wordSet({"call", "calls", "calling", "dial", "dials", "dialing", "dialling", "phone", "telephone", "pstn", "ring"});
  if (!readVerbs.contains(ordered.first()) && !callControl.contains(name) && words.intersects(callWords)) return true;

  static const std::vector<QSet<QString>> groups = {
      wordSet({"send", "message"}), wordSet({"send", "chat"}), wordSet({"send", "sms"}), wordSet({"send", "email"}),
      wordSet({"relay", "message"}), wordSet({"post", "message"}), wordSet({"reply", "message"}), wordSet({"share"}),
      wordSet({"unshare"}), wordSet({"grant"}), wordSet({"revoke"}), wordSet({"delete"}), wordSet({"remove"}),
      wordSet({"destroy"}), wordSet({"wipe"}), wordSet({"unregister"}), wordSet({"factory", "reset"}), wordSet({"buy"}),
      wordSet({"purchase"}), wordSet({"checkout"}), wordSet({"pay"}), wordSet({"topup"}), wordSet({"top", "up"}),
      wordSet({"withdraw"}), wordSet({"transfer"}), wordSet({"refund"}), wordSet({"spend"}), wordSet({"subscribe"}),
      wordSet({"logout"}), wordSet({"log", "out"}), wordSet({"signout"}), wordSet({"sign", "out"}),
      wordSet({"reset", "password"}), wordSet({"disable", "email"}),
  };
  for (const QSet<QString>& group : groups)
    if (words.contains(group)) return true;
  return false;
}

bool mcpToolNeedsConfirmation(const McpToolDef& tool, bool serverTrusted) {
  if (isSensitiveMcpTool(tool.name)) return true;
  if (tool.readOnlyHint == true) return false;
  return !serverTrusted;
}

ConfirmSummary sensitiveMcpToolSummary(const QString& rawName, const QJsonObject& args) {
  const QString name = rawName.trimmed().toLower();
  if (name == u"call_user") {
    QString who = targetName(firstText(args, {"target_user_id", "target", "user_id"}));
    if (who.isEmpty()) who = QStringLiteral("a contact");
    return {QStringLiteral("Call ") + who + u'?', QStringLiteral("Place a call to ") + who + u'.'};
  }
  if (name == u"send_chat_message") {
    const QString message = cut(trimmedText(args, "message"), 80);
    return {QStringLiteral("Send this message?"),
            message.isEmpty() ? QStringLiteral("Send a message on your behalf.") : u'“' + message + u'”'};
  }
  if (name == u"start_ai_phone_call") {
    const QString number = firstText(args, {"phoneNumber", "phone_number", "number"});
    const QString userId = trimmedText(args, "userId");
    const QString label = firstText(args, {"calleeLabel", "callee_label"});
    const QString reason = trimmedText(args, "reason");
    const QString labelPart = label.isEmpty() ? QString() : QStringLiteral(" (") + label + u')';
    QString head;
    if (!number.isEmpty()) head = QStringLiteral("Ring ") + number + labelPart;
    else if (!userId.isEmpty())
      head = QStringLiteral("Ring ") + (label.isEmpty() ? QStringLiteral("your contact") : label) + QStringLiteral(" on Halvix");
    else head = QStringLiteral("Ring somebody");
    QString detail = !number.isEmpty()
                         ? QStringLiteral("The assistant will place this call and DO THE TALKING. The person answering is "
                                          "not a Halvix user and did not ask to be rung; they hear a spoken notice that "
                                          "they are talking to an AI.")
                         : QStringLiteral("The assistant will ring them on Halvix and DO THE TALKING, not you. They hear a "
                                          "spoken notice that they are talking to an AI.");
    if (!reason.isEmpty()) detail += QStringLiteral("\n\nReason: ") + reason;
    return {head + QStringLiteral(" — and speak for you?"), detail};
  }
  if (name == u"share_devices") {
    QString who = targetName(firstText(args, {"shared_email", "email"}));
    if (who.isEmpty()) who = QStringLiteral("another person");
    return {QStringLiteral("Share your devices with ") + who + u'?',
            QStringLiteral("Grant ") + who + QStringLiteral(" access to the selected devices.")};
  }
  return {QStringLiteral("Confirm this action?"),
          QStringLiteral("The AI wants to do something that affects your account or contacts. Approve only if you "
                         "asked for it.")};
}

ConfirmSummary sensitiveClientActionSummary(const HvAction& action, const QJsonObject& args) {
  if (action.name == u"start_call") {
    QString who = targetName(trimmedText(args, "target"));
    if (who.isEmpty()) who = QStringLiteral("this contact");
    const bool video = trimmedText(args, "mode") == u"video";
    return {(video ? QStringLiteral("Video-call ") : QStringLiteral("Call ")) + who + u'?',
            startCallDetail(who, video, trimmedText(args, "message"))};
  }
  return {QStringLiteral("Confirm this action?"), action.description};
}

struct ConfirmationQueue::Turn {
  ConfirmationQueue* queue;
  int ticket;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  bool suspended = false;
  bool resumed = false;

  Turn(ConfirmationQueue* q, int t) : queue(q), ticket(t) {}
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  ~Turn() {
    *alive = false;
    if (suspended && !resumed) queue->abandon(ticket);
  }
};

// The awaiter of a turn; the turn itself stays in the asking coroutine.
struct ConfirmationQueue::Wait {
  Turn* turn;
  bool await_ready() const noexcept { return turn->queue->m_serving == turn->ticket; }
  void await_suspend(std::coroutine_handle<> handle) {
    turn->suspended = true;
    turn->queue->m_waiting[turn->ticket] = Waiter{handle, turn->alive};
  }
  void await_resume() noexcept { turn->resumed = true; }
};

ConfirmationQueue& ConfirmationQueue::instance() { return AppRoot::current().get<ConfirmationQueue>(); }

void ConfirmationQueue::release() {
  ++m_serving;
  while (m_skipped.erase(m_serving) > 0) ++m_serving;
  const auto next = m_waiting.find(m_serving);
  if (next == m_waiting.end()) return;
  const Waiter waiter = next->second;
  m_waiting.erase(next);
  // The next dialog opens from the event loop, not inside the one closing.
  QTimer::singleShot(0, [waiter] {
    if (*waiter.alive) waiter.handle.resume();
  });
}

void ConfirmationQueue::abandon(int ticket) {
  if (m_waiting.erase(ticket) > 0) {
    m_skipped.insert(ticket);
  } else if (ticket == m_serving) {
    release();  // its turn had come and it will never take it
  }
}

QCoro::Task<bool> ConfirmationQueue::ask(std::function<QCoro::Task<bool>()> show) {
  const int ticket = m_next++;
  Turn turn(this, ticket);
  Wait wait{&turn};
  co_await wait;
  struct Done {
    ConfirmationQueue* queue;
    ~Done() { queue->release(); }
  } done{this};
  bool approved = false;
  try {
    approved = co_await show();
  } catch (...) {
    // A dialog that could not be shown or answered is a "no"; the next one
    // still gets its turn.
    approved = false;
  }
  co_return approved;
}
