/*
 * Learns the desktop's brightness and animation preference and signals when either changes. On
 * Windows it reads both directly and reads them again when a native event filter sees a settings
 * message. Elsewhere it runs a chain of asynchronous steps: reach the session bus, ask whether the
 * portal has an owner, subscribe to its changes, then read the two settings. A step that fails
 * leaves the values as they are. Every path ends in the two setters, which emit only on a real
 * change.
 */
#include "core/theme/system_appearance.h"

#include "core/runtime/background_pool.h"
#include "core/runtime/service_owner.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#ifdef Q_OS_WIN
#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QSettings>
#include <windows.h>
#endif

namespace {
// Bounds each bus call; when it runs out the reply is an error and the value in place stays.
constexpr int kPortalTimeoutMs = 2000;

#ifdef Q_OS_WIN
HalvixBrightness windowsBrightness() {
  const QSettings personalize(
      QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
      QSettings::NativeFormat);
  // A missing registry value counts as 1, which means light; only a stored 0 gives dark.
  return personalize.value(QStringLiteral("AppsUseLightTheme"), 1).toInt() == 0 ? HalvixBrightness::dark
                                                                                : HalvixBrightness::light;
}

bool windowsAnimations() {
  BOOL enabled = TRUE;
  if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &enabled, 0)) return true;
  return enabled != FALSE;
}

// Windows announces a theme switch as WM_SETTINGCHANGE "ImmersiveColorSet".
class WindowsSettingFilter final : public QAbstractNativeEventFilter {
public:
  // Returning false lets the message travel on to Qt and other filters. The type is checked first
  // because only this one guarantees that the pointer is a MSG.
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "windows_generic_MSG") return false;
    const MSG* msg = static_cast<const MSG*>(message);
    // Every settings message triggers a fresh read, whatever setting it names; the setters swallow
    // the ones that change nothing.
    if (msg->message == WM_SETTINGCHANGE) {
      auto& appearance = SystemAppearance::instance();
      appearance.setBrightness(windowsBrightness());
      appearance.setAnimationsEnabled(windowsAnimations());
    }
    return false;
  }
};
#endif
}  // namespace

SystemAppearance::SystemAppearance(QObject* parent) : QObject(parent) {}

SystemAppearance::SystemAppearance(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(std::make_unique<QDBusConnection>(bus)) {}

SystemAppearance::~SystemAppearance() = default;

SystemAppearance& SystemAppearance::instance() { return AppRoot::current().get<SystemAppearance>(); }

// Peels at most four layers, which bounds the loop for odd input. A QDBusVariant holding another
// that holds the uint 1 takes two turns, and the third finds a plain value and stops.
QVariant SystemAppearance::unwrap(const QVariant& value) {
  QVariant v = value;
  for (int depth = 0; depth < 4; ++depth) {
    if (v.canConvert<QDBusVariant>() && v.metaType() == QMetaType::fromType<QDBusVariant>()) {
      v = v.value<QDBusVariant>().variant();
    } else if (v.metaType() == QMetaType::fromType<QDBusArgument>()) {
      const QDBusArgument arg = v.value<QDBusArgument>();
      // A raw argument of another kind, such as an array or a structure, cannot be extracted as a
      // variant and is returned as it is.
      if (arg.currentType() != QDBusArgument::VariantType) break;
      QDBusVariant inner;
      arg >> inner;
      v = inner.variant();
    } else {
      break;
    }
  }
  return v;
}

HalvixBrightness SystemAppearance::brightnessFromColorScheme(const QVariant& value) {
  const QVariant v = unwrap(value);
  bool ok = false;
  const uint scheme = v.toUInt(&ok);
  return ok && scheme == 1 ? HalvixBrightness::dark : HalvixBrightness::light;
}

// The comparison keeps repeated notices quiet, and the member is set before the signal so that
// slots reading brightness() see the new value.
void SystemAppearance::setBrightness(HalvixBrightness brightness) {
  if (m_brightness == brightness) return;
  m_brightness = brightness;
  Q_EMIT brightnessChanged(brightness);
}

void SystemAppearance::setAnimationsEnabled(bool enabled) {
  if (m_animations == enabled) return;
  m_animations = enabled;
  Q_EMIT animationsEnabledChanged(enabled);
}

void SystemAppearance::start() {
  if (m_started) return;
  // Set before any waiting begins, so a second call while the bus is still being reached does not
  // start another chain.
  m_started = true;
#ifndef Q_OS_WIN
  if (!m_bus) {
    // Reaching the session bus waits for the bus daemon's greeting, and
    // without a session it starts one first: a pool thread makes the
    // connection while the first screen is built, and the portal is asked
    // once it is there. The program's own pool: its thread leaves a second
    // after, where one of Qt's would stay half a minute for nothing.
    auto* connecting = new QFutureWatcher<void>(this);
    connect(connecting, &QFutureWatcherBase::finished, this, [this, connecting] {
      connecting->deleteLater();
      // sessionBus() hands out one shared connection, so this call gets the one the pool thread
      // has made. m_bus is set here, in this object's thread, and startPlatform() relies on it.
      m_bus = std::make_unique<QDBusConnection>(QDBusConnection::sessionBus());
      startPlatform();
    });
    // Set only after the finished signal is connected, so a quick result is not missed. The
    // thread's return value is dropped because opening the shared connection is the whole purpose.
    connecting->setFuture(QtConcurrent::run(&backgroundPool(), [] { (void)QDBusConnection::sessionBus(); }));
    return;
  }
#endif
  startPlatform();
}

void SystemAppearance::startPlatform() {
#ifdef Q_OS_WIN
  setBrightness(windowsBrightness());
  setAnimationsEnabled(windowsAnimations());
  // Static because the dispatcher keeps a bare pointer to the filter, which must outlive this
  // function.
  static WindowsSettingFilter filter;
  if (auto* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->installNativeEventFilter(&filter);
#else
  if (!m_bus->isConnected()) return;  // no session bus: stay light
  // Only the bus daemon is asked whether the portal runs; it starts nothing.
  QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                    QStringLiteral("/org/freedesktop/DBus"),
                                                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
  ask << kPortalService;
  auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(ask, kPortalTimeoutMs), this);
  // With `this` as context the callback is dropped if the object is destroyed before the answer
  // comes.
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
    watcher->deleteLater();
    const QDBusPendingReply<bool> owned = *watcher;
    if (owned.isError() || !owned.value()) return;  // no portal: stay light, with animations
    followPortal();
  });
#endif
}

void SystemAppearance::followPortal() {
  // Subscribing before reading means a change made during the reads still arrives. The slot is
  // matched by its text at run time, so renaming it or changing its parameters breaks the link
  // without a compile error.
  m_bus->connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
  readPortal(kAppearanceNamespace, kColorSchemeKey);
  readPortal(kGnomeInterfaceNamespace, kAnimationsKey);
}

void SystemAppearance::readPortal(const QString& ns, const QString& key) {
  QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                     QStringLiteral("Read"));
  call << ns << key;
  // Should the portal have gone in the meantime, the call fails rather than start it again.
  call.setAutoStartService(false);
  auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call, kPortalTimeoutMs), this);
  // ns and key are captured by value because the reply comes after this method has returned.
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, ns, key] {
    watcher->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *watcher;
    if (reply.isError()) return;  // no portal, or the key is unknown: keep the default
    const QVariant value = reply.argumentAt<0>().variant();
    if (ns == kAppearanceNamespace && key == kColorSchemeKey) setBrightness(brightnessFromColorScheme(value));
    if (ns == kGnomeInterfaceNamespace && key == kAnimationsKey) {
      const QVariant v = unwrap(value);
      // Only a true bool counts: toBool() would also turn numbers and strings into an answer, so
      // another type leaves the current value.
      if (v.metaType() == QMetaType::fromType<bool>()) setAnimationsEnabled(v.toBool());
    }
  });
}

// The signal reports any setting the portal knows, so everything but the two followed pairs of
// namespace and key is ignored.
void SystemAppearance::onPortalSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
  if (ns == kAppearanceNamespace && key == kColorSchemeKey) setBrightness(brightnessFromColorScheme(value.variant()));
  if (ns == kGnomeInterfaceNamespace && key == kAnimationsKey) {
    const QVariant v = unwrap(value.variant());
    if (v.metaType() == QMetaType::fromType<bool>()) setAnimationsEnabled(v.toBool());
  }
}
