#pragma once

// The kinds of device the configuration page configures, what each kind
// reads and writes on the backend, and the page's route arguments.

#include <QString>
#include <QStringList>
#include <QVariant>

enum class DeviceConfigType {
  extension,
  temperature,
  camera,
  flameDetector,
  gasDetector,
  smokeDetector,
  curtain,
  garageDoor,
  window,
  doorRail,
  blind,
  voiceHub,
  hub,
};

struct DeviceConfigKind {
  DeviceConfigType type;
  QString name;         // the value's name, "flameDetector"
  QStringList words;    // route words that select it (trimmed, lower case)
  QString listPath;     // GET of the user's records; empty for extension and hub
  QStringList listKeys; // where that answer's data holds the list
  QString genericType;  // the resource name in the device paths
  QString iconAsset;
};

// Every kind, in the enumeration's order.
const QList<DeviceConfigKind>& deviceConfigKinds();
const DeviceConfigKind& deviceConfigKind(DeviceConfigType type);
// "DeviceConfigType." and the value's name.
QString deviceConfigTypeText(DeviceConfigType type);

// The kind a route's device type names (trimmed, lower-cased); every other
// word, the empty one included, is a power strip.
DeviceConfigType deviceTypeFromArg(const QString& text);
// Whether a route's device type names a device with switchable sockets.
bool rawIsPlugArg(const QString& text);

namespace DeviceConfigPath {
// An id that may name one entry of a REST path: not empty and free of "/",
// "\", "?", "#" and "..".
bool isUsableId(const QString& id);
}  // namespace DeviceConfigPath

// The page's route arguments as its callers pass them. Anything but a map
// gives the defaults.
struct DeviceConfigArgs {
  QString deviceId;
  QString deviceName;
  QString deviceType;  // as passed
  bool isOwner = true; // missing or null: owner; only a boolean true otherwise

  static DeviceConfigArgs fromRoute(const QVariant& arguments);
  QString deviceTypeKey() const { return deviceType.trimmed().toLower(); }
};
