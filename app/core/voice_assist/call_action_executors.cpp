/*
 * Looks contacts up, places, answers and ends calls, and describes the outcomes as JSON worded for
 * a model to relay. startCall tests its target in a fixed order: the assistant, the user, then the
 * saved contacts. Ringing a person depends on the approval in the ActionContext: the id found here
 * must equal the approved one, and startAiPhoneCall takes its whole plan from there. Answers with
 * "ok" false, like thrown errors, become failures in AppActionRegistry::perform. Calls go through
 * ActionCallPort, except AI-spoken ones, which AiSpokenCall places.
 */
#include "core/voice_assist/call_action_executors.h"

#include "core/services/session/account_calls.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/voice_assist/ai_spoken_call.h"
#include "core/voice_assist/call_action_port.h"
#include "core/voice_assist/call_target_resolver.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QVariantMap>

#include <exception>
#include <optional>

namespace {

// Passed to the port in place of a user id. namesTheAssistant accepts it as a target too, since it
// drops the hyphen and finds "halvixai" in its table.
const QString assistantTarget = QStringLiteral("halvix-ai");

// Since "ok" is false, perform makes this a failed result whose text is the code, and hands the
// object on with its message.
QJsonObject notPlaced(const QString& code, const QString& message) {
  return QJsonObject{{"ok", false}, {"placed", false}, {"error", code}, {"message", message}};
}

QJsonObject callInProgress() {
  return notPlaced(QStringLiteral("call_in_progress"),
                   QStringLiteral("The user is already on a call; nothing was dialled."));
}

QJsonObject approvalMismatch() {
  return notPlaced(QStringLiteral("approval_mismatch"),
                   QStringLiteral("The contact approved on screen is not the one this would dial. Nothing was called. "
                                  "Ask the user again, by name."));
}

// Starts a call placed for the user; a start that fails is the answer that
// nothing was placed, with its reason.
QCoro::Task<std::optional<QJsonObject>> dial(ActionCallPort& calls, QString userId, bool video) {
  try {
    // The last argument marks the call as made on the user's behalf; the call to the assistant
    // passes false there.
    co_await calls.startCall(userId, video, true);
  } catch (const std::exception& error) {
    // The exception's text becomes the message under the code call_failed. Something thrown that
    // is not a std::exception passes through, for perform to report.
    co_return notPlaced(QStringLiteral("call_failed"), QString::fromUtf8(error.what()));
  }
  co_return std::nullopt;
}

QString inQuotes(const QString& text) { return u'"' + text + u'"'; }

// None of these answers carries "ok", so perform counts even not_found and ambiguous as success:
// the lookup itself worked, and "status" says what it found. An empty query throws instead.
QCoro::Task<QJsonValue> lookupContact(QJsonObject args, ActionContext) {
  const QString query = args.value("query").toString().trimmed();
  if (query.isEmpty()) throw ActionArgumentError(QStringLiteral("query is required"));
  const CallTargetResolution found = co_await CallTargetResolver::resolve(query);
  switch (found.status) {
    case CallTargetStatus::notFound:
      co_return QJsonValue(QJsonObject{
          {"status", "not_found"},
          {"query", query},
          {"message",
           "No saved contact matches. Tell the user plainly; do not invent a contact and do not try to call this name."}});
    case CallTargetStatus::ambiguous:
      co_return QJsonValue(QJsonObject{
          {"status", "ambiguous"},
          {"query", query},
          {"candidates", QJsonArray::fromStringList(found.candidates)},
          {"message", "More than one saved contact matches. Ask the user which one they mean — do not pick one "
                      "yourself."}});
    case CallTargetStatus::self:
      co_return QJsonValue(QJsonObject{
          {"status", "self"},
          {"query", query},
          {"message", "That is the user themselves. To ring their own other devices, call start_call with target "
                      "\"me\"."}});
    case CallTargetStatus::resolved: break;
  }
  // The target is read after the switch has returned for the other statuses, so it is dereferenced
  // for a resolved contact alone.
  co_return QJsonValue(QJsonObject{{"status", "resolved"},
                                   {"query", query},
                                   {"userId", found.target->userId},
                                   {"displayName", found.target->displayName}});
}

// Rings the user's own other devices and, from a screen the user talks on,
// opens the assistant's room in agent-call mode.
QCoro::Task<QJsonValue> callSelf(QString userId, bool video, std::optional<QString> message, ActionContext context,
                                 bool openedUi) {
  ActionCallPort& calls = ActionCallPort::current();
  // An empty id means nobody is signed in: nothing is dialled, yet the room below may still open
  // before the answer reports not_signed_in.
  if (!userId.isEmpty()) {
    // Ringing the user's own devices needs an approval too, for exactly this id.
    if (!context.approvedCallTargetId || *context.approvedCallTargetId != userId) co_return QJsonValue(approvalMismatch());
    if (calls.isCallLive()) co_return QJsonValue(callInProgress());
    if (const std::optional<QJsonObject> failed = co_await dial(calls, userId, video)) co_return QJsonValue(*failed);
  }
  auto* navigator = dynamic_cast<Navigator*>(AppNavigator::key());
  // Comes after the ringing, so a refused or failed start returns without opening the room.
  if (openedUi && navigator) {
    QVariantMap arguments{{"agentCall", true}, {"callMode", "conversational"}};
    if (message) arguments.insert("brief", *message);
    (void)co_await navigator->push(QStringLiteral("/dashboard/ai-room"), arguments);
  }
  const QJsonObject answer{{"ok", !userId.isEmpty()},
                           {"placed", !userId.isEmpty()},
                           {"target", "self"},
                           {"video", video},
                           {"surface", hvActionSurfaceWireName(context.surface)},
                           {"openedUi", openedUi}};
  // The answer keeps its fields for a user who is not signed in; "ok" and "placed" are already
  // false, and the added error becomes the failure text.
  if (userId.isEmpty()) {
    QJsonObject refused = answer;
    refused.insert("error", "not_signed_in");
    co_return QJsonValue(refused);
  }
  co_return QJsonValue(answer);
}

// Sends the target down one of three roads. For a contact the order is: resolve, compare with the
// approval, explain an unresolved target, require an approval, check for a live call, dial. The
// checks return an answer saying that nothing was placed, so the caller can tell the user why; an
// empty target throws instead.
QCoro::Task<QJsonValue> startCall(QJsonObject args, ActionContext context) {
  const QString target = args.value("target").toString().trimmed();
  const bool video = args.value("mode").toString() == u"video";
  const QString said = args.value("message").toString().trimmed();
  const std::optional<QString> message = said.isEmpty() ? std::nullopt : std::optional<QString>(said);
  if (target.isEmpty()) throw ActionArgumentError(QStringLiteral("target is required"));
  // Read before the first wait: the registry's surface belongs to whoever runs then.
  const bool openedUi =
      context.surface == HvActionSurface::aiChatPage || context.surface == HvActionSurface::voiceConversation;
  ActionCallPort& calls = ActionCallPort::current();

  // Tested before any lookup, so words such as "AI" or "my assistant" reach the assistant even if
  // a contact bears that name. The call is a voice call whatever mode was asked for.
  if (namesTheAssistant(target)) {
    if (calls.isCallLive()) co_return QJsonValue(callInProgress());
    co_await calls.startCall(assistantTarget, false, false);
    co_return QJsonValue(QJsonObject{{"answered", true}, {"target", assistantTarget}, {"video", false}});
  }

  if (co_await CallTargetResolver::isSelfTargetForCurrentUser(target)) {
    // The self test yields a plain yes or no, so the session is read again for the id to ring.
    const AuthSession session = co_await AuthStorage::read();
    const QString ownId = session.userId.value_or(QString()).trimmed();
    const QJsonValue rungSelf = co_await callSelf(ownId, video, message, context, openedUi);
    co_return rungSelf;
  }

  const CallTargetResolution found = co_await CallTargetResolver::resolve(target);
  const QString resolvedId = found.target ? found.target->userId : QString();
  const QString approved = context.approvedCallTargetId.value_or(QString());
  // Compared before the status is looked at. An unresolved target has an empty resolvedId, so with
  // an approval for id 7, a name that now matches nobody or resolves to id 9 ends here. Without an
  // approval the code goes on, so that a missing or ambiguous contact is explained first.
  if (!approved.isEmpty() && approved != resolvedId) co_return QJsonValue(approvalMismatch());
  switch (found.status) {
    case CallTargetStatus::notFound: {
      QJsonObject missing = notPlaced(
          QStringLiteral("contact_not_found"),
          QStringLiteral("No saved contact matches ") + inQuotes(target) +
              QStringLiteral(". Ask the user who they mean, or tell them to add the contact first. Do not claim the "
                             "call was placed."));
      co_return QJsonValue(missing);
    }
    case CallTargetStatus::ambiguous: {
      QJsonObject several{{"ok", false},
                         {"placed", false},
                         {"error", "contact_ambiguous"},
                         {"candidates", QJsonArray::fromStringList(found.candidates)},
                         {"message", inQuotes(target) + QStringLiteral(" matches more than one saved contact. Ask the "
                                                                     "user which one, then call again with the exact "
                                                                     "name. Do not claim the call was placed.")}};
      co_return QJsonValue(several);
    }
    case CallTargetStatus::self:
      co_return QJsonValue(notPlaced(QStringLiteral("self_target"),
                                     QStringLiteral("That is the user themselves — use target \"me\".")));
    case CallTargetStatus::resolved: break;
  }
  // Only the person the user approved on screen is ever dialled.
  if (approved.isEmpty()) co_return QJsonValue(approvalMismatch());
  // Asked after the lookups, since a call may have begun while they were awaited.
  if (calls.isCallLive()) co_return QJsonValue(callInProgress());
  if (const std::optional<QJsonObject> failed = co_await dial(calls, resolvedId, video)) co_return QJsonValue(*failed);
  if (openedUi) calls.expandCall();
  const QString name = found.target->displayName;
  // Several fields repeat that the call is ringing and that the user does the talking, so a model
  // reading them neither reports a failure nor promises to speak.
  QJsonObject placed{{"ok", true},
                     {"placed", true},
                     {"callPlaced", true},
                     {"outcome", "call_placed_and_ringing"},
                     {"target", resolvedId},
                     {"targetName", name},
                     {"video", video},
                     {"surface", hvActionSurfaceWireName(context.surface)},
                     {"openedUi", openedUi},
                     {"assistantOnTheLine", false},
                     {"assistantCanSpeak", false},
                     {"whoSpeaks", "user"}};
  // The port's startCall takes no message, so on this road it goes back in the answer.
  if (message) placed.insert("userMessageShownToUser", *message);
  placed.insert("tellTheUser",
                QStringLiteral("The call to ") + name + QStringLiteral(" is ringing on your phone now — please speak when they answer."));
  placed.insert("note", QStringLiteral("THE CALL WAS PLACED SUCCESSFULLY and is ringing on the user's own device; the "
                                       "callee sees ") +
                            inQuotes(name) +
                            QStringLiteral(" being called by the user. Report it as placed. Separately: the assistant "
                                           "is not on this call and the USER does the talking, so do not promise to "
                                           "say anything — but do NOT report this as a failure, because the call is "
                                           "connected."));
  co_return QJsonValue(placed);
}

// The arguments are ignored: the plan comes from the context, where the confirmation puts it, so a
// model cannot supply one. A missing plan and one that is not ok both give approval_required.
QCoro::Task<QJsonValue> startAiPhoneCall(QJsonObject, ActionContext context) {
  std::optional<AiSpokenCallPlan> plan;
  if (context.aiSpokenCallPlan) plan = AiSpokenCallPlan::fromJson(*context.aiSpokenCallPlan);
  if (!plan || !plan->ok()) {
    const QString code = QStringLiteral("approval_required");
    co_return QJsonValue(notPlaced(code, AiSpokenCall::refusalBriefForModel(code)));
  }
  const AiCallResult result = co_await AiSpokenCall::place(*plan);
  // "ok" and "ringing" are separate facts. With both true the call succeeded. With ok but ringing
  // false or absent, the call was placed and no phone rang, which is answered below as ok false,
  // placed true. Without ok, nothing was placed.
  if (result.ok && result.ringing.value_or(false))
    co_return QJsonValue(QJsonObject{
        {"ok", true},
        {"placed", true},
        {"ringing", true},
        {"callId", result.callId},
        {"maxSeconds", result.maxSeconds},
        {"callee", plan->whoLabel},
        {"message", "It is ringing now, and you will do the talking when they answer. Tell the user it is ringing — "
                    "not that the conversation has happened."}});
  if (result.ok) {
    const QString code = result.ringReasonCode.value_or(QStringLiteral("ring_bridge_not_configured"));
    co_return QJsonValue(QJsonObject{
        {"ok", false},
        {"placed", true},
        {"ringing", false},
        {"callId", result.callId},
        {"error", code},
        {"message", QStringLiteral("The call was authorised but NOBODY'S PHONE RANG. Do not tell the user the call is "
                                   "happening. ") +
                        AiSpokenCall::refusalBriefForModel(code)}});
  }
  const QString code = result.reasonCode.value_or(QStringLiteral("place_unreachable"));
  co_return QJsonValue(notPlaced(code, AiSpokenCall::refusalBriefForModel(code)));
}

QCoro::Task<QJsonValue> answerCall(QJsonObject, ActionContext) {
  ActionCallPort& calls = ActionCallPort::current();
  // A call that is already running is a state error here as well. A ringing one is accepted in its
  // own kind, video or voice.
  if (calls.phase() != CallPhase::ringing) throw ActionStateError(QStringLiteral("no incoming call to answer"));
  co_await calls.acceptCall(calls.isVideoCall());
  co_return QJsonValue(true);
}

QCoro::Task<QJsonValue> endCall(QJsonObject, ActionContext) {
  ActionCallPort& calls = ActionCallPort::current();
  // Any phase but idle can be ended, so this also ends a call that is still ringing.
  if (calls.phase() == CallPhase::idle) throw ActionStateError(QStringLiteral("no call in progress"));
  co_await calls.endCall();
  co_return QJsonValue(true);
}

}  // namespace

// Reduces the words to joined letters and digits and looks up the whole result. "The AI!" becomes
// "theai" and matches; "AI friend" becomes "aifriend" and does not, so a name that merely contains
// such a word still counts as a person.
bool namesTheAssistant(const QString& target) {
  static const QSet<QString> names = [] {
    QSet<QString> set;
    for (const char* name : {"halvix", "halvixai", "halvixassistant", "qov", "qovai", "qovassistant", "ai",
                             "assistant", "theai", "theassistant", "myassistant", "هوشمصنوعی", "دستیار",
                             "دستیارهوشمند"})
      set.insert(QString::fromUtf8(name));
    return set;
  }();
  QString letters;
  for (const QChar c : target.toLower()) {
    const char16_t u = c.unicode();
    // Spaces and punctuation are dropped, which is why the table holds its entries joined. In the
    // Arabic block, isLetter also drops digits and vowel marks.
    if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || (u >= 0x0600 && u <= 0x06FF && c.isLetter()))
      letters.append(c);
  }
  return names.contains(letters);
}

void installCallActionExecutors(AppActionRegistry& registry) {
  registry.setExecutor(QStringLiteral("lookup_contact"), lookupContact);
  registry.setExecutor(QStringLiteral("start_ai_phone_call"), startAiPhoneCall);
  registry.setExecutor(QStringLiteral("start_call"), startCall);
  registry.setExecutor(QStringLiteral("answer_call"), answerCall);
  registry.setExecutor(QStringLiteral("end_call"), endCall);
}
