#include "features/devices/domain/device_config_type.h"

#include <QVariantMap>

namespace {

DeviceConfigKind configKind(DeviceConfigType type, const char* name, QStringList words, const char* resource,
                            const char* icon, bool listsByUser = true) {
  const QString res = QString::fromLatin1(resource);
  QString listKey = res;
  listKey[0] = listKey[0].toLower();
  listKey += u's';
  DeviceConfigKind k{type, QString::fromLatin1(name), std::move(words), {}, {}, res,
                     QStringLiteral("assets/icons/%1.svg").arg(QLatin1String(icon))};
  if (listsByUser) {
    k.listPath = u'/' + res + QStringLiteral("/getByUserId");
    k.listKeys = {listKey, res + u's'};
  }
  return k;
}

}  // namespace

const QList<DeviceConfigKind>& deviceConfigKinds() {
  using T = DeviceConfigType;
  static const QList<DeviceConfigKind> kinds = [] {
    QList<DeviceConfigKind> k;
    k << configKind(T::extension, "extension", {}, "Extension", "socket", false);
    k << configKind(T::temperature, "temperature", {"temperature"}, "Temperature", "temperature");
    DeviceConfigKind camera = configKind(T::camera, "camera", {"camera", "cameras"}, "Cameras", "camera", false);
    camera.listPath = QStringLiteral("/cameras");
    camera.listKeys = {QStringLiteral("cameras"), QStringLiteral("Cameras")};
    k << camera;
    k << configKind(T::flameDetector, "flameDetector", {"flamedetector"}, "FlameDetector", "flame");
    k << configKind(T::gasDetector, "gasDetector", {"gasdetector"}, "GasDetector", "gas");
    k << configKind(T::smokeDetector, "smokeDetector", {"smokedetector"}, "SmokeDetector", "smoke");
    k << configKind(T::curtain, "curtain", {"curtain"}, "Curtain", "curtain");
    k << configKind(T::garageDoor, "garageDoor", {"garagedoor"}, "GarageDoor", "garage");
    k << configKind(T::window, "window", {"window"}, "Window", "window");
    k << configKind(T::doorRail, "doorRail", {"doorrail"}, "DoorRail", "doorrail");
    k << configKind(T::blind, "blind", {"blind"}, "Blind", "blind");
    k << configKind(T::voiceHub, "voiceHub", {"voicehub"}, "VoiceHub", "mic");
    DeviceConfigKind hub = configKind(
        T::hub, "hub", {"hub", "hublite", "mainhub", "raspberryhub", "maincontroller", "maincontrollerhub"}, "Hub",
        "hub", false);
    hub.listPath = QStringLiteral("/Hub/getByUserId");
    hub.listKeys = {QStringLiteral("Hubs"), QStringLiteral("hubs"), QStringLiteral("value")};
    k << hub;
    return k;
  }();
  return kinds;
}

const DeviceConfigKind& deviceConfigKind(DeviceConfigType type) {
  return deviceConfigKinds().at(static_cast<qsizetype>(type));
}

QString deviceConfigTypeText(DeviceConfigType type) {
  return QStringLiteral("DeviceConfigType.") + deviceConfigKind(type).name;
}

DeviceConfigType deviceTypeFromArg(const QString& text) {
  const QString word = text.trimmed().toLower();
  for (const DeviceConfigKind& k : deviceConfigKinds())
    if (k.words.contains(word)) return k.type;
  return DeviceConfigType::extension;
}

bool rawIsPlugArg(const QString& text) {
  const QString word = text.trimmed().toLower();
  return word.isEmpty() || word == u"extension" || word == u"socket" || word == u"plug";
}

bool DeviceConfigPath::isUsableId(const QString& id) {
  if (id.trimmed().isEmpty()) return false;
  for (const QChar c : id)
    if (c == u'/' || c == u'\\' || c == u'?' || c == u'#') return false;
  return !id.contains(QStringLiteral(".."));
}

DeviceConfigArgs DeviceConfigArgs::fromRoute(const QVariant& arguments) {
  DeviceConfigArgs a;
  if (arguments.typeId() != QMetaType::QVariantMap) return a;
  const QVariantMap map = arguments.toMap();
  auto text = [&map](const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    return v.isValid() && !v.isNull() ? v.toString() : QString();
  };
  a.deviceId = text("deviceId");
  a.deviceName = text("deviceName");
  a.deviceType = text("deviceType");
  const QVariant owner = map.value(QStringLiteral("isOwner"));
  if (owner.isValid() && !owner.isNull()) a.isOwner = owner.typeId() == QMetaType::Bool && owner.toBool();
  return a;
}
