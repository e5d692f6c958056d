/*
 * Runs the dashboard's AI chat box: it holds the typed text, the messages and the ready and busy
 * flags, and announces changes through signals. A question goes to the local tool loop first, then
 * to a direct mesh chat, then to the cloud chat service, and the first one to answer ends the
 * search. Without a ready provider, sending opens the provider setup instead. The coroutines hold
 * a QPointer to the controller because it can be destroyed while they wait.
 */
#include "features/dashboard/presentation/controller/dashboard_ai_chat_controller.h"

#include "core/i18n/item_separator.h"
#include "core/i18n/message_format.h"
#include "core/local_ai/local_mcp_tool_loop.h"
#include "core/observability/app_errors.h"
#include "core/services/ai_chat/ai_chat_token_format.h"
#include "core/services/ai_chat/chat_service.h"
#include "core/services/ai_platform/ai_chat_routing.h"
#include "core/services/ai_platform/ai_provider_api.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "l10n/keys/dashboard.h"
#include "l10n/keys/msg.h"

#include <QPointer>
#include <QStringList>

namespace {

// An ApiException has its own message text, so it is tried before the general what().
QString errorText(const std::exception& e) {
  if (const auto* api = dynamic_cast<const ApiException*>(&e)) return api->message();
  return QString::fromUtf8(e.what());
}

// The comparison is case-sensitive, so aiErrorMessage lowers the text first and passes its parts
// in lower case.
bool containsAny(const QString& text, std::initializer_list<const char*> parts) {
  for (const char* part : parts)
    if (text.contains(QLatin1String(part))) return true;
  return false;
}

MessageOptions unreported() {
  MessageOptions options;
  options.report = false;
  return options;
}

}  // namespace

DashboardAiChatController::DashboardAiChatController(QString userId, OpenProviderSetup openProviderSetup,
                                                     QObject* parent)
    : QObject(parent), m_userId(std::move(userId)), m_openProviderSetup(std::move(openProviderSetup)) {}

void DashboardAiChatController::setInput(const QString& text) {
  // Unchanged text emits nothing, which stops a loop when a text field both follows inputChanged
  // and writes back here.
  if (text == m_input) return;
  m_input = text;
  Q_EMIT inputChanged(text);
}

QCoro::Task<bool> DashboardAiChatController::liveProviderReady() {
  const AiProviderConfig config = co_await AiProviderApi::getConfig();
  // A managed setup or a stored key is enough whatever the provider's name; otherwise the name
  // must match the list below exactly.
  if (config.managed || config.hasApiKey) co_return true;
  static const QStringList ready = {QStringLiteral("halvix"), QStringLiteral("managed"), QStringLiteral("shared"),
                                    QStringLiteral("local"), QStringLiteral("hub")};
  co_return ready.contains(config.provider);
}

QCoro::Task<> DashboardAiChatController::refreshConfig() {
  QPointer<DashboardAiChatController> self(this);
  try {
    const bool ready = co_await liveProviderReady();
    if (!self) co_return;
    m_providerReady = ready;
  } catch (const std::exception&) {
    // A failed check keeps what the box showed.
    if (!self) co_return;
  }
  Q_EMIT changed();
}

QCoro::Task<> DashboardAiChatController::openProviderSetup() {
  QPointer<DashboardAiChatController> self(this);
  // Calling an empty std::function would throw, so a missing setup callback is skipped and the
  // configuration is still read again.
  if (m_openProviderSetup) co_await m_openProviderSetup();
  if (!self) co_return;
  co_await refreshConfig();
}

void DashboardAiChatController::promptBuyCredits() {
  const AppLocalizations& t = AppLocalizations::of(this);
  MessageOptions options = unreported();
  options.duration = Millis(6000);
  QPointer<DashboardAiChatController> self(this);
  // With an action the snack bar stays until it is dismissed or used.
  options.action = SnackBarAction{t.text(tx::dashboardAiBuy), [self] {
                                    // The snack bar can outlive the controller, so the action
                                    // tests the pointer before it starts the setup.
                                    if (self) fireAndForget(self->openProviderSetup(), QStringLiteral("ai_chat.setup"));
                                  }};
  MessageService::show(t.text(tx::dashboardAiLimitReached), options);
}

// Sends the given text, or the typed input when there is none. Blank text, or a call while an
// answer is pending, is dropped silently.
QCoro::Task<> DashboardAiChatController::send(std::optional<QString> text) {
  const QString question = (text ? *text : m_input).trimmed();
  if (question.isEmpty() || m_busy) co_return;
  // The question is not sent after the setup. The typed input is not cleared on this path, so the
  // user can send it again.
  if (!m_providerReady) {
    co_await openProviderSetup();
    co_return;
  }
  QPointer<DashboardAiChatController> self(this);
  m_messages.append({true, question, {}, {}, 0});
  // Set before the first wait, so that a second call arriving during the wait returns at the check
  // above.
  m_busy = true;
  setInput(QString());
  Q_EMIT changed();
  Q_EMIT appended();

  DashboardAiMessage answer;
  bool limitReached = false;
  try {
    const bool local = co_await AiChatRouting::prefersLocal();
    LocalMcpToolLoop& loop = LocalMcpToolLoop::instance();
    std::optional<LocalTurnResult> result;
    if (local)
      result = co_await loop.askLocalDetailed(question);
    else
      result = co_await loop.tryAskDetailed(question);
    // The loop's leftovers belong to this attempt: take them before any other wait.
    const QString notice = loop.takeSelfLimitNotice();
    // Read here but used further down, when the question goes to the cloud service.
    const QString sharedAiId = loop.takePreferredSharedAiId();
    if (!notice.isEmpty()) MessageService::show(notice, unreported());

    // A blocked result ends the search with its own text and asks for the credit prompt later. No
    // result at all means the loop gave no answer, and the question moves on to the mesh and the
    // cloud.
    if (result && result->blocked) {
      answer.text = result->reply;
      limitReached = true;
    } else if (result) {
      answer.text = result->reply;
      answer.source = DashboardAiMessage::Source::localAi;
      answer.model = result->modelKey;
      answer.tokens = result->promptTokens + result->completionTokens;
    } else {
      const std::optional<QString> direct = co_await AiChatRouting::tryDirectMeshChat(question);
      // An empty mesh reply counts as no answer, so the cloud is still asked.
      if (direct && !direct->isEmpty()) {
        answer.text = *direct;
        answer.source = DashboardAiMessage::Source::direct;
      } else {
        const AuthSession session = co_await AuthStorage::read();
        ChatSendOptions options;
        // The first question has no room and sends an empty id. The room id from the answer is
        // kept below, so later questions continue the same conversation.
        options.chatRoomId = m_roomId.value_or(QString());
        options.sharedProviderId = sharedAiId;
        const ChatSendResult sent =
            co_await ChatService::sendMessageMeta(question, session.userId.value_or(QString()), options);
        if (!self) co_return;
        m_roomId = sent.chatRoom.id;
        QString reply;
        // Searches from the end for the last assistant message. With messages user, assistant A,
        // user, assistant B it takes B, and if B is blank the search still stops, so the "done"
        // text appears instead of the older A.
        for (auto it = sent.chatRoom.messages.crbegin(); it != sent.chatRoom.messages.crend(); ++it) {
          if (it->role != u"assistant") continue;
          reply = it->text.trimmed();
          break;
        }
        answer.text = reply.isEmpty() ? AppLocalizations::of(this).text(tx::msgActionDone) : reply;
        answer.provider = sent.resolvedProviderName.value_or(QString());
        // Reached when local AI was preferred but the cloud answered. This notice takes precedence
        // over the fallback one, so at most one of them is shown.
        if (local) {
          AppErrors::message(QStringLiteral("local AI unavailable, used cloud"), QStringLiteral("ai_chat.local_fallback"),
                             QStringLiteral("info"));
          MessageService::show(AppLocalizations::of(this).text(tx::msgAiLocalUnavailableViaCloud), unreported());
        } else if (sent.usedFallback && !answer.provider.isEmpty()) {
          MessageService::show(AppLocalizations::of(this).text(tx::msgAiAnsweredByFallback, answer.provider), unreported());
        }
      }
    }
  } catch (const std::exception& e) {
    AppErrorReport report;
    report.stack = QStringLiteral("DashboardAiChatController::send");
    // Reported before the pointer test, so the failure is recorded even when the controller is
    // gone; nothing up to here uses its members.
    AppErrors::report(errorText(e), QStringLiteral("ai_chat.send"), report);
    if (!self) co_return;
    // Drops whatever the attempt had already filled in, so the error text carries no provider,
    // model or token count.
    answer = {};
    answer.text = aiErrorMessage(AppLocalizations::of(this), errorText(e));
    limitReached = false;
  }
  if (!self) co_return;
  m_messages.append(answer);
  // An answer and a caught failure both arrive here, which frees the box for the next question.
  m_busy = false;
  Q_EMIT changed();
  // The prompt waits until the blocked reply is in the list and the view has been told of it.
  if (limitReached) promptBuyCredits();
  Q_EMIT appended();
}

// Sorts an error text into one of five messages, and the order of the tests decides when several
// match: "Provider timeout" contains both "timeout" and "provider" and is told as a time-out,
// because that test comes first.
QString DashboardAiChatController::aiErrorMessage(const AppLocalizations& t, const QString& error) {
  const QString e = error.toLower();
  if (containsAny(e, {"token forbidden", "credits", "subscription"})) return t.text(tx::dashboardAiCreditsUsedUp);
  if (containsAny(e, {"api key", "unauthorized", "401"})) return t.text(tx::dashboardAiUnavailableApiKey);
  if (containsAny(e, {"timeout", "timed out", "socket"})) return t.text(tx::dashboardAiTimedOut);
  if (containsAny(e, {"provider", "reaching"})) return t.text(tx::dashboardAiUnavailableLater);
  return t.text(tx::dashboardAiUnavailableSettings);
}

// Builds the small line under an answer from the parts that are present. A local answer with a
// model and 120 + 30 tokens gives provider, model and a count of 150. A cloud answer from send has
// at most the provider part, and the caption is empty when no provider name came back.
QString DashboardAiChatController::captionFor(const DashboardAiMessage& message, const AppLocalizations& t) {
  QStringList parts;
  const QString provider = message.source == DashboardAiMessage::Source::localAi  ? t.text(tx::dashboardAiLocalProvider)
                           : message.source == DashboardAiMessage::Source::direct ? t.text(tx::dashboardAiDirectProvider)
                                                                                  : message.provider;
  if (!provider.isEmpty()) parts << t.text(tx::dashboardAiCaptionVia, provider);
  if (!message.model.isEmpty()) parts << message.model;
  // The count in the language's digits; the model's name stays as it is called.
  if (message.tokens > 0)
    parts << t.text(tx::dashboardAiCaptionTokens, 
        MessageFormat::localDigits(t.localeName(), AiChatRoomScreenState::fmtTokens(message.tokens)));
  return parts.join(MessageFormat::itemSeparator(t.localeName()));
}
