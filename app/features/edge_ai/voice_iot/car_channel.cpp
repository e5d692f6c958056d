/*
 * Serves the calls that arrive on the car channel. carServe starts carAnswerCall as a detached
 * coroutine, which awaits CarBridge::handle and turns its map into a success answer or its
 * exception into an error answer. handle picks the branch by method name and delegates to the
 * device commands, the shortcuts, CarHome or CarAssistant. The conversation methods share the
 * transcript and chat room in CarBridgeState, so one call sees the turns that earlier calls left.
 * registerCarChannel has to run before a call can arrive.
 */
#include "features/edge_ai/voice_iot/car_channel.h"

#include "core/local_ai/iot_command_service.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "features/edge_ai/voice_iot/car_ai_conversation.h"
#include "features/edge_ai/voice_iot/car_home_overview.h"
#include "features/shortcuts/services/shortcut_runner.h"
#include "features/shortcuts/services/shortcut_store.h"
#include "platform/method_channel.h"

#include <QCoreApplication>
#include <QVariantList>

#include <exception>
#include <memory>

namespace {

const QString kOk = QStringLiteral("ok");
const QString kSpoken = QStringLiteral("spoken");

// The sentence of a call: a map's "text", or the value itself.
QString carArgText(const QVariant& arguments) {
  if (arguments.typeId() == QMetaType::QVariantMap) return arguments.toMap().value(QStringLiteral("text")).toString();
  return arguments.toString();
}

// Arguments that are no map become an empty one, so lookups after it read as empty text or false
// instead of failing.
QVariantMap carArgMap(const QVariant& arguments) {
  return arguments.typeId() == QMetaType::QVariantMap ? arguments.toMap() : QVariantMap();
}

QString carArgString(const QVariantMap& map, const char* key) { return map.value(QLatin1String(key)).toString(); }

// Only the boolean true: the text "true" is no flag.
bool carArgFlag(const QVariantMap& map, const char* key) {
  const QVariant v = map.value(QLatin1String(key));
  return v.typeId() == QMetaType::Bool && v.toBool();
}

QVariantMap carResult(const IotCommandResult& r) { return {{kOk, r.ok}, {kSpoken, r.spoken}}; }

// Names must match exactly, case included, and the first matching pair of device and socket is
// switched. When a device of the right name lacks the socket, the search goes on to later devices
// of the same name. An "on" that is missing or not a boolean switches off.
QCoro::Task<QVariantMap> carSetSocket(QVariantMap args) {
  const QString deviceName = carArgString(args, "device");
  const QString socketName = carArgString(args, "socket");
  const bool on = carArgFlag(args, "on");
  co_await IotCommandService::instance().loadDevices(false);
  IotCommandService& iot = IotCommandService::instance();
  for (const ExtensionModel& device : iot.devices()) {
    if (device.deviceName != deviceName) continue;
    for (const SocketModel& socket : device.sockets) {
      if (socket.name != socketName) continue;
      // Copied before the co_await, so the command does not depend on the list's elements staying
      // in place while this coroutine is suspended.
      const ExtensionModel targetDevice = device;
      const SocketModel targetSocket = socket;
      const IotCommandResult result = co_await iot.executeOnSocket(targetDevice, targetSocket, on);
      co_return carResult(result);
    }
  }
  co_return QVariantMap{{kOk, false}, {kSpoken, QStringLiteral("Device not found.")}};
}

// Gives one row per socket, not per device: a device with three sockets yields three rows that
// repeat its name and "alive", and a device without sockets yields none.
QCoro::Task<QVariantMap> carListDevices() {
  co_await IotCommandService::instance().loadDevices(true);
  QVariantList rows;
  for (const ExtensionModel& device : IotCommandService::instance().devices())
    for (const SocketModel& socket : device.sockets)
      rows.append(QVariantMap{{QStringLiteral("device"), device.deviceName},
                              {QStringLiteral("socket"), socket.name},
                              {QStringLiteral("on"), socket.status},
                              {QStringLiteral("alive"), device.isAlive},
                              {QStringLiteral("icon"), socket.icon.value_or(QString())}});
  co_return QVariantMap{{QStringLiteral("devices"), rows}, {QStringLiteral("connectivity"), CarHome::connMode()}};
}

QVariantMap carTranscript() { return {{QStringLiteral("turns"), CarBridgeState::instance().conversation.toWire()}}; }

// Parameters are taken by value because the coroutine can outlive the call that started it;
// references would dangle after the first suspension.
QCoro::Task<> carAnswerCall(QString method, QVariant arguments, std::shared_ptr<MethodResult> result) {
  try {
    const QVariantMap answer = co_await CarBridge::handle(method, arguments);
    result->success(answer);
  } catch (const PlatformException& e) {
    // Caught ahead of the general handlers so that code, message and details reach the caller
    // unchanged; other exceptions are reduced to the code "error".
    result->error(e.code, e.message, e.details);
  } catch (const std::exception& e) {
    result->error(QStringLiteral("error"), QString::fromUtf8(e.what()));
  } catch (...) {
    // Nothing is known of such an exception, not even a text, so it is reported here and the
    // answer names the method instead.
    AppErrors::reportCaught(QStringLiteral("car.call"));
    result->error(QStringLiteral("error"), QStringLiteral("The car method %1 failed.").arg(method));
  }
}

void carServe(const MethodCall& call, std::unique_ptr<MethodResult> result) {
  if (!result) return;  // nobody waits for an answer, so there is nothing to do
  // Hands the result over to the coroutine. carServe returns as soon as the coroutine first
  // suspends, and the answer is given later from there.
  fireAndForget(carAnswerCall(call.method, call.arguments, std::shared_ptr<MethodResult>(std::move(result))),
                QStringLiteral("car.call"));
}

}  // namespace

bool registerCarChannel() {
  MethodChannelRegistry::instance().setAppHandler(QString::fromLatin1(carChannelName), carServe);
  return true;
}

bool carMain() {
  // Both objects are checked up front because the calls served later rely on them:
  // CarBridgeState::instance(), for one, resolves through the current AppRoot.
  if (!QCoreApplication::instance() || !AppRoot::currentOrNull()) return false;
  return registerCarChannel();
}

namespace CarBridge {

QCoro::Task<QVariantMap> runShortcut(QVariantMap arguments) {
  const QString id = arguments.value(QStringLiteral("id")).toString().trimmed();
  if (id.isEmpty()) co_return QVariantMap{{kOk, false}, {kSpoken, QStringLiteral("No shortcut was specified.")}};
  // The runner is told neither to announce nor to show a banner; its message goes back as
  // "spoken", so the car does the telling.
  ShortcutRunOptions silent;
  silent.announce = false;
  silent.showBanner = false;
  const ShortcutRunResult result = co_await ShortcutRunner::instance().runById(id, silent);
  co_return QVariantMap{{kOk, result.ok}, {kSpoken, result.message}};
}

// Passes on id and name alone; the id is what runShortcut expects back.
QCoro::Task<QVariantMap> listShortcuts() {
  const QList<UserShortcut> list = co_await ShortcutStore::instance().load(true);
  QVariantList items;
  for (const UserShortcut& s : list) items.append(QVariantMap{{QStringLiteral("id"), s.id}, {QStringLiteral("name"), s.name}});
  co_return QVariantMap{{QStringLiteral("shortcuts"), items}};
}

// Method names are compared exactly, case included, and the first match returns. Branches that
// need a sentence read the raw `arguments`, so a plain string works there as well as a map with
// "text"; the others read `args`, which is empty for a plain string.
QCoro::Task<QVariantMap> handle(QString method, QVariant arguments) {
  const QVariantMap args = carArgMap(arguments);
  if (method == u"handleUtterance") {
    const QString text = carArgText(arguments);
    // Goes straight to the device interpreter: no turn is added to the transcript here and the
    // chat is not tried afterwards. "ask" does both.
    const IotCommandResult result = co_await IotCommandService::instance().handleUtterance(text);
    co_return carResult(result);
  }
  if (method == u"ask") {
    const QString text = carArgText(arguments);
    const QVariantMap answer = co_await CarAssistant::handleAsk(text);
    co_return answer;
  }
  if (method == u"setSocket") {
    const QVariantMap answer = co_await carSetSocket(args);
    co_return answer;
  }
  if (method == u"setAll") {
    const bool on = carArgFlag(args, "on");
    const IotCommandResult result = co_await IotCommandService::instance().executeOnAll(on);
    co_return carResult(result);
  }
  if (method == u"runShortcut") {
    const QVariantMap answer = co_await runShortcut(args);
    co_return answer;
  }
  if (method == u"listShortcuts") {
    const QVariantMap answer = co_await listShortcuts();
    co_return answer;
  }
  if (method == u"listDevices") {
    const QVariantMap answer = co_await carListDevices();
    co_return answer;
  }
  if (method == u"listClimate") {
    const QVariantList sensors = co_await CarHome::loadClimate();
    co_return QVariantMap{{QStringLiteral("sensors"), sensors}, {QStringLiteral("connectivity"), CarHome::connMode()}};
  }
  if (method == u"summary") {
    const QVariantMap answer = co_await CarHome::homeSummary();
    co_return answer;
  }
  if (method == u"overview") {
    const QVariantMap answer = co_await CarHome::homeOverview();
    co_return answer;
  }
  // Two names for the same answer; neither changes the transcript.
  if (method == u"assistantHistory" || method == u"getAiTranscript") co_return carTranscript();
  if (method == u"startAiConversation") {
    CarBridgeState& state = CarBridgeState::instance();
    // Needs the boolean true; otherwise the kept turns come back along with the greeting. The room
    // is forgotten together with the turns: with an empty owner the comparison in askAi fails for
    // a signed-in user, so the next question is sent without a room id.
    if (carArgFlag(args, "reset")) {
      state.conversation.clear();
      state.chatRoomId.clear();
      state.chatRoomUserId.clear();
    }
    co_return QVariantMap{{QStringLiteral("greeting"), QStringLiteral("Hi, I'm QOV. Ask me anything, or tell me what to do at home.")},
                          {QStringLiteral("turns"), state.conversation.toWire()},
                          {QStringLiteral("connectivity"), CarHome::connMode()}};
  }
  if (method == u"sendAiTurn") {
    const QString text = carAiTurnText(arguments);
    QVariantMap answer = co_await CarAssistant::handleAsk(text);
    // Read after handleAsk has finished, so the list already holds this question and its answer.
    // Blank text adds no turn, and the list comes back unchanged.
    answer.insert(QStringLiteral("turns"), CarBridgeState::instance().conversation.toWire());
    answer.insert(QStringLiteral("connectivity"), CarHome::connMode());
    co_return answer;
  }
  // Lets the caller add a turn that was spoken elsewhere. The role is stored as given, and blank
  // text is dropped by add; the answer is an empty map in both cases.
  if (method == u"recordAssistantTurn") {
    (void)CarBridgeState::instance().conversation.add(carArgString(args, "role"), carArgString(args, "text"));
    co_return QVariantMap{};
  }
  if (method == u"connMode") co_return QVariantMap{{QStringLiteral("mode"), CarHome::connMode()}};
  if (method == u"initiateCall") {
    const QString contact = carArgString(args, "contact");
    const QVariantMap answer = co_await CarAssistant::initiateCall(contact);
    co_return answer;
  }
  // carAnswerCall turns this into an error answer with the code "unimplemented".
  throw PlatformException(QStringLiteral("unimplemented"), QStringLiteral("Unknown car method ") + method);
}

}  // namespace CarBridge
