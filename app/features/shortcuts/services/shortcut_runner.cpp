/*
 * Turns each saved action into a call on the service behind it and folds the outcomes into one
 * result. runById() fetches the shortcut from the store and hands it to run(), which awaits
 * runAction() for one action after the other. A failure comes back as a result with a sentence to
 * say, not as an exception, where this code catches it. Device and message actions belong to the
 * signed-in account, so they check after a wait that it is still the same one.
 */
#include "features/shortcuts/services/shortcut_runner.h"

#include "core/app_root/account_session.h"
#include "core/local_ai/iot_command_service.h"
#include "core/runtime/service_owner.h"
#include "core/services/ai_chat/chat_service.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "features/shortcuts/services/shortcut_store.h"
#include "l10n/app_localizations.h"
#include "platform/announcer.h"

#include <QRegularExpression>

namespace {

ShortcutRunResult failure(const QString& message) { return ShortcutRunResult{false, message, false}; }

ShortcutRunResult fromCommand(const IotCommandResult& result) { return ShortcutRunResult{result.ok, result.spoken, false}; }

QString trimmed(const std::optional<QString>& text) { return text.value_or(QString()).trimmed(); }

// An empty stored name matches nothing; otherwise an action without a name would pick the first
// nameless device. Case is ignored: "lamp" finds "Lamp".
bool sameText(const std::optional<QString>& stored, const QString& actual) {
  return stored && !stored->isEmpty() && stored->compare(actual, Qt::CaseInsensitive) == 0;
}

}  // namespace

ShortcutRunner& ShortcutRunner::instance() { return AppRoot::current().get<ShortcutRunner>(); }

// With null the installed runner is destroyed and the next instance() call asks the root for one
// again. A reference taken before that must not be kept.
void ShortcutRunner::setInstance(std::unique_ptr<ShortcutRunner> runner) {
  if (runner)
    AppRoot::current().install(std::move(runner));
  else
    AppRoot::current().destroy<ShortcutRunner>();
}

QCoro::Task<std::optional<ShortcutPreview>> ShortcutRunner::preview(QString id) {
  const std::optional<UserShortcut> shortcut = co_await ShortcutStore::instance().byId(id);
  if (!shortcut) co_return std::nullopt;
  co_return ShortcutPreview{shortcut->name, shortcut->summaries(AppLocalizations::of(nullptr))};
}

QCoro::Task<ShortcutRunResult> ShortcutRunner::runById(QString id, ShortcutRunOptions options) {
  const std::optional<UserShortcut> shortcut = co_await ShortcutStore::instance().byId(id);
  if (!shortcut) co_return failure(QStringLiteral("That shortcut no longer exists."));
  auto result = co_await run(*shortcut, options);
  co_return result;
}

// One success is enough for the whole run to count as ok. With two actions, the first failing and
// the second working, ok is true and the message holds both sentences, so the failure is still
// told.
QCoro::Task<ShortcutRunResult> ShortcutRunner::run(UserShortcut shortcut, ShortcutRunOptions options) {
  if (shortcut.actions.isEmpty()) co_return failure(QStringLiteral("This shortcut has no actions."));
  bool ok = false;
  bool opened = false;
  QStringList sentences;
  for (const ShortcutAction& action : shortcut.actions) {
    const ShortcutRunResult result = co_await runAction(action);
    ok = ok || result.ok;
    opened = opened || result.openedScreen;
    if (!result.message.isEmpty()) sentences.append(result.message);
    // The sentence is added before the loop ends, so the message still says what was opened. If
    // the second of three actions opens a screen, the third does not run.
    if (result.openedScreen) break;
  }
  QString message = sentences.join(QLatin1Char(' '));
  // Actions may all return empty sentences; the message still needs words for speech and banner.
  if (message.isEmpty()) message = ok ? QStringLiteral("Done.") : QStringLiteral("That did not work.");
  if (options.announce) Announcer::instance().announce(message, Qt::LeftToRight);
  // A run that opened a screen shows no banner, though it is still announced.
  if (options.showBanner && !opened) {
    MessageOptions banner;
    banner.report = false;
    MessageService::show(message, banner);
  }
  co_return ShortcutRunResult{ok, message, opened};
}

// Each device action loads the list first, then looks up its target, then sends the command. Cases
// that return inside the switch are complete; only openScreen breaks out and continues below it.
QCoro::Task<ShortcutRunResult> ShortcutRunner::runAction(ShortcutAction action) {
  // The device service is the account's: after a change of account it is gone,
  // and the shortcut acts on nothing.
  const SessionGuard account;
  IotCommandService& iot = IotCommandService::instance();
  switch (action.type) {
    case ShortcutActionType::toggleSocket: {
      co_await iot.loadDevices();
      // This check has to stand between the wait and the next use of iot or findDevice(): both
      // rely on the service of the account the run began with.
      if (!account) co_return failure(QStringLiteral("The account changed."));
      // The lookup returns a copy, so the device stays valid during the command even if the list
      // is loaded again meanwhile.
      const std::optional<ExtensionModel> device = findDevice(action);
      if (!device) co_return notFound(action.deviceName);
      const std::optional<SocketModel> socket = findSocket(*device, action);
      if (!socket) co_return notFound(action.socketName);
      const IotCommandResult result = co_await iot.executeOnSocket(*device, *socket, action.desired);
      co_return fromCommand(result);
    }
    case ShortcutActionType::toggleDevice: {
      co_await iot.loadDevices();
      if (!account) co_return failure(QStringLiteral("The account changed."));
      const std::optional<ExtensionModel> device = findDevice(action);
      if (!device) co_return notFound(action.deviceName);
      const IotCommandResult result = co_await iot.executeOnExtension(*device, action.desired);
      co_return fromCommand(result);
    }
    case ShortcutActionType::allOnOff: {
      const IotCommandResult result = co_await iot.executeOnAll(action.desired);
      co_return fromCommand(result);
    }
    case ShortcutActionType::sendMessage: {
      auto result = co_await sendMessage(action);
      co_return result;
    }
    case ShortcutActionType::askQovAi: {
      auto result = co_await askQovAi(action.text.value_or(QString()));
      co_return result;
    }
    case ShortcutActionType::askLocalAi: {
      QVariantMap args;
      args.insert(QStringLiteral("prompt"), action.text.value_or(QString()));
      co_return navigate(QStringLiteral("/dashboard/edge-ai"), QStringLiteral("Opening on-device AI."), args);
    }
    case ShortcutActionType::openScreen:
      break;
  }
  // A route of blanks only counts as none, so the navigator never gets an empty name from here.
  const QString route = trimmed(action.route);
  if (route.isEmpty()) co_return failure(QStringLiteral("No screen set."));
  co_return navigate(route, QStringLiteral("Opening."));
}

// Success means the route was pushed, not that the screen has loaded. The result carries
// openedScreen, which makes run() stop. Without a navigator nothing is opened and the run may go
// on.
ShortcutRunResult ShortcutRunner::navigate(const QString& route, const QString& message, const QVariantMap& args) {
  AppNavigator* navigator = AppNavigator::key();
  if (!navigator) return failure(QStringLiteral("Open Halvix to use this shortcut."));
  navigator->pushNamed(route, args);
  return ShortcutRunResult{true, message, true};
}

// The question is checked for blanks but sent as it was written. Anything thrown while reading the
// session or asking ends in the one failure at the bottom.
QCoro::Task<ShortcutRunResult> ShortcutRunner::askQovAi(QString question) {
  if (question.trimmed().isEmpty()) co_return failure(QStringLiteral("No question set for the AI."));
  try {
    const AuthSession session = co_await AuthStorage::read();
    const QString userId = session.userId.value_or(QString());
    if (userId.isEmpty()) co_return failure(QStringLiteral("Please sign in first."));
    const ChatSendResult answer = co_await ChatService::sendMessageMeta(question, userId);
    // Each assistant message overwrites the one before, so the last in the room is the answer. It
    // stays empty when there is none.
    QString reply;
    for (const ChatMessage& m : answer.chatRoom.messages)
      if (m.role == u"assistant") reply = m.text;
    reply = reply.trimmed();
    // The question was delivered, so an empty answer still counts as a success.
    if (reply.isEmpty()) co_return ShortcutRunResult{true, QStringLiteral("Done."), false};
    co_return ShortcutRunResult{true, concise(reply), false};
  } catch (...) {
    // The user hears that the assistant could not be reached.
  }
  co_return failure(QStringLiteral("Could not reach the assistant."));
}

// Marks go first, so blanks left around them are merged by the later step. "**Hi**   there"
// becomes "Hi there".
QString ShortcutRunner::concise(const QString& reply) {
  static const QRegularExpression marks(QStringLiteral("[*_`#>]"));
  static const QRegularExpression breaks(QStringLiteral("(\\r?\\n){2,}"));
  static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
  QString text = reply;
  text.remove(marks);
  text.replace(breaks, QStringLiteral("\n"));
  text.replace(blanks, QStringLiteral(" "));
  text = text.trimmed();
  // A text of exactly 280 characters is returned whole, without the " …".
  if (ShortcutText::characterCount(text) <= 280) return text;
  QString cut = ShortcutText::leadingCharacters(text, 280);
  // Finds the last sentence mark in the cut text; -1 means there is none. With the last mark at
  // index 200 the text keeps 201 code units; with the last at 90 it stays at the full cut, since
  // ending there would drop too much.
  qsizetype end = -1;
  for (QChar c : {QLatin1Char('.'), QLatin1Char('!'), QLatin1Char('?')}) end = std::max(end, cut.lastIndexOf(c));
  if (end > 140) cut.truncate(end + 1);
  return cut + QStringLiteral(" …");
}

// The recipient gets a direct message from the signed-in user: the hub
// connection speaks for whoever is signed in.
QCoro::Task<ShortcutRunResult> ShortcutRunner::sendMessage(ShortcutAction action) {
  const QString text = trimmed(action.text);
  const QString recipient = trimmed(action.recipientUserId);
  if (text.isEmpty() || recipient.isEmpty()) co_return failure(QStringLiteral("Message shortcut is incomplete."));
  bool sent = false;
  try {
    // The hub is the account's: a change of account while it connects sends nothing.
    const SessionGuard account;
    DMSSignalRService& dms = DMSSignalRService::instance();
    // An open connection is used again. The account is checked after the connect, because the wait
    // is where it can change.
    if (!dms.connected()) co_await dms.connect();
    if (account) {
      co_await dms.sendText(recipient, text);
      sent = true;
    }
  } catch (...) {
    // The user hears that the message could not be sent.
    sent = false;
  }
  // Reached both when something threw and when the account changed; sent turns true only after
  // sendText() has finished.
  if (!sent) co_return failure(QStringLiteral("Could not send the message."));
  co_return ShortcutRunResult{true, QStringLiteral("Message sent."), false};
}

// The id is tried over the whole list before any name, so a renamed device is still found. An id
// that no device has falls back to the name, and the first match wins. findSocket() follows the
// same order within one device.
std::optional<ExtensionModel> ShortcutRunner::findDevice(const ShortcutAction& action) {
  const QList<ExtensionModel>& devices = IotCommandService::instance().devices();
  if (action.deviceId && !action.deviceId->isEmpty()) {
    for (const ExtensionModel& d : devices)
      if (d.deviceId == *action.deviceId) return d;
  }
  for (const ExtensionModel& d : devices)
    if (sameText(action.deviceName, d.deviceName)) return d;
  return std::nullopt;
}

std::optional<SocketModel> ShortcutRunner::findSocket(const ExtensionModel& device, const ShortcutAction& action) {
  if (action.socketId && !action.socketId->isEmpty()) {
    for (const SocketModel& s : device.sockets)
      if (s.socketId == *action.socketId) return s;
  }
  for (const SocketModel& s : device.sockets)
    if (sameText(action.socketName, s.name)) return s;
  return std::nullopt;
}

ShortcutRunResult ShortcutRunner::notFound(const std::optional<QString>& name) {
  if (name && !name->isEmpty()) return failure(*name + QStringLiteral(" is not available."));
  return failure(QStringLiteral("Device not found."));
}
