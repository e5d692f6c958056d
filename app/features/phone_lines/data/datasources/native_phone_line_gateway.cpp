#include "features/phone_lines/data/datasources/native_phone_line_gateway.h"

#include <QVariantHash>

namespace {

// A value of the codec as text: a number 7 gives "7"; absent when missing.
std::optional<QString> nativeLineText(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  return value.toString();
}

// The codec's maps, whichever of Qt's two map types carries them.
std::optional<QVariantMap> nativeLineMap(const QVariant& value) {
  if (value.typeId() == QMetaType::QVariantMap) return value.toMap();
  if (value.typeId() == QMetaType::QVariantHash) {
    QVariantMap out;
    const QVariantHash hash = value.toHash();
    for (auto it = hash.constBegin(); it != hash.constEnd(); ++it) out.insert(it.key(), it.value());
    return out;
  }
  return std::nullopt;
}

// The first of the keys present with a value.
QVariant nativeLineField(const QVariantMap& map, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QVariant v = map.value(QLatin1String(key));
    if (v.isValid() && !v.isNull()) return v;
  }
  return {};
}

}  // namespace

NativePhoneLineGateway::NativePhoneLineGateway(QObject* parent)
    : PhoneLineGateway(parent), m_eventChannel(QString::fromLatin1(eventChannelName)) {}

NativePhoneLineGateway::~NativePhoneLineGateway() = default;

QCoro::Task<QList<PhoneLine>> NativePhoneLineGateway::listLines() {
  const MethodChannel channel(QString::fromLatin1(methodChannelName));
  const QString method = QStringLiteral("listLines");
  QVariant answer;
  QList<PhoneLine> none;
  try {
    answer = co_await channel.invokeMethod(method);
  } catch (const MissingPluginException&) {
    // No driver on this computer: no lines, and the page runs the simulated ones.
    co_return none;
  } catch (const PlatformException&) {
    // The driver refused: no lines either, as for a missing driver.
    co_return none;
  }
  QList<PhoneLine> lines = parseLines(answer);
  co_return lines;
}

QCoro::Task<> NativePhoneLineGateway::dial(QString lineId, QString number) {
  const QString method = QStringLiteral("dial");
  const QVariantMap arguments{{QStringLiteral("lineId"), lineId}, {QStringLiteral("number"), number}};
  co_await invoke(method, arguments);
}

QCoro::Task<> NativePhoneLineGateway::answer(QString lineId) {
  const QString method = QStringLiteral("answer");
  const QVariantMap arguments{{QStringLiteral("lineId"), lineId}};
  co_await invoke(method, arguments);
}

QCoro::Task<> NativePhoneLineGateway::hangup(QString lineId) {
  const QString method = QStringLiteral("hangup");
  const QVariantMap arguments{{QStringLiteral("lineId"), lineId}};
  co_await invoke(method, arguments);
}

// Static, so that nothing of the gateway is touched when the answer comes.
QCoro::Task<> NativePhoneLineGateway::invoke(QString method, QVariantMap arguments) {
  const MethodChannel channel(QString::fromLatin1(methodChannelName));
  const QVariant sent(arguments);
  try {
    (void)co_await channel.invokeMethod(method, sent);
  } catch (const MissingPluginException&) {
    // Without a driver the call has no effect; the outcome would come as events.
  } catch (const PlatformException&) {
    // The driver's refusal: outcomes reach the page only as events, so there is nothing to show.
  }
}

PhoneLineEventStream& NativePhoneLineGateway::events() {
  ensureNativeSubscription();
  return m_events;
}

void NativePhoneLineGateway::ensureNativeSubscription() {
  if (m_subscribed || m_disposed) return;
  m_subscribed = true;
  const EventStream stream = m_eventChannel.receiveBroadcastStream();
  auto onEvent = [this](const QVariant& value) {
    const auto event = parseEvent(value);
    if (event) m_events.add(*event);
  };
  // Errors of the native stream are not the page's business; the stream goes on.
  auto onError = [](const PlatformException&) {};
  try {
    m_native = stream.listen(std::move(onEvent), std::move(onError), {}, this);
  } catch (const MissingPluginException&) {
    // No driver: the stream stays silent, and is not asked again.
  }
}

QCoro::Task<> NativePhoneLineGateway::dispose() {
  m_disposed = true;
  m_native.cancel();
  m_events.close();
  co_return;
}

QList<PhoneLine> NativePhoneLineGateway::parseLines(const QVariant& answer) {
  QList<PhoneLine> lines;
  if (answer.typeId() != QMetaType::QVariantList) return lines;
  for (const QVariant& item : answer.toList())
    if (auto line = parseLine(item)) lines.append(*line);
  return lines;
}

std::optional<PhoneLine> NativePhoneLineGateway::parseLine(const QVariant& value) {
  const auto map = nativeLineMap(value);
  if (!map) return std::nullopt;
  const auto id = nativeLineText(nativeLineField(*map, {"id", "lineId"}));
  if (!id || id->isEmpty()) return std::nullopt;
  PhoneLine line;
  line.id = *id;
  line.label = nativeLineText(nativeLineField(*map, {"label", "name"})).value_or(*id);
  line.adapter =
      nativeLineText(nativeLineField(*map, {"adapter", "adapterName"})).value_or(QString::fromLatin1(defaultAdapter));
  line.state = parseState(map->value(QStringLiteral("state")));
  line.remoteNumber = nativeLineText(nativeLineField(*map, {"remoteNumber", "number"}));
  return line;
}

PhoneLineState NativePhoneLineGateway::parseState(const QVariant& value) {
  const QString word = nativeLineText(value).value_or(QString()).toLower();
  if (word == QLatin1String("ringing")) return PhoneLineState::ringing;
  if (word == QLatin1String("incall") || word == QLatin1String("in_call") || word == QLatin1String("active"))
    return PhoneLineState::inCall;
  if (word == QLatin1String("offline") || word == QLatin1String("disconnected")) return PhoneLineState::offline;
  return PhoneLineState::idle;
}

std::optional<PhoneLineEventType> NativePhoneLineGateway::parseEventType(const QVariant& value) {
  const QString word = nativeLineText(value).value_or(QString()).toLower();
  if (word == QLatin1String("connected")) return PhoneLineEventType::connected;
  if (word == QLatin1String("disconnected")) return PhoneLineEventType::disconnected;
  if (word == QLatin1String("ringing")) return PhoneLineEventType::ringing;
  if (word == QLatin1String("callstarted") || word == QLatin1String("call_started")) return PhoneLineEventType::callStarted;
  if (word == QLatin1String("callended") || word == QLatin1String("call_ended")) return PhoneLineEventType::callEnded;
  return std::nullopt;
}

std::optional<PhoneLineEvent> NativePhoneLineGateway::parseEvent(const QVariant& value) {
  const auto map = nativeLineMap(value);
  if (!map) return std::nullopt;
  const auto type = parseEventType(nativeLineField(*map, {"type", "event"}));
  if (!type) return std::nullopt;
  // The line nested under "line", or the event map itself when there is none.
  const QVariant nested = map->value(QStringLiteral("line"));
  const bool hasNested = nested.isValid() && !nested.isNull();
  const auto line = parseLine(hasNested ? nested : QVariant(*map));
  if (!line) return std::nullopt;
  PhoneLineEvent event;
  event.type = *type;
  event.line = *line;
  const auto number = nativeLineText(map->value(QStringLiteral("number")));
  event.number = number ? number : line->remoteNumber;
  return event;
}
