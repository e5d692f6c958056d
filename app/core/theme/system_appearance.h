#pragma once

// What the desktop says about appearance: its light or dark preference (the
// XDG settings portal, or the registry on Windows) and whether it wants
// animations. Light, with animations, when nothing answers. The portal is
// only asked when it already runs: asking a name nobody owns would have the
// bus start the portal service (and its desktop back ends) for a theme.

#include "core/design_system/halvix_tokens.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>

#include <memory>

class SystemAppearance : public QObject {
  Q_OBJECT
  friend class AppRoot;
public:
  static inline const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
  static inline const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
  static inline const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
  static inline const QString kAppearanceNamespace = QStringLiteral("org.freedesktop.appearance");
  static inline const QString kColorSchemeKey = QStringLiteral("color-scheme");
  static inline const QString kGnomeInterfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
  static inline const QString kAnimationsKey = QStringLiteral("enable-animations");

  static SystemAppearance& instance();
  // The process uses instance() on the session bus, reached when started;
  // tests make their own.
  explicit SystemAppearance(QObject* parent = nullptr);
  SystemAppearance(const QDBusConnection& bus, QObject* parent = nullptr);
  ~SystemAppearance() override;

  HalvixBrightness brightness() const { return m_brightness; }
  bool animationsEnabled() const { return m_animations; }

  // Starts reading the platform and following its changes; once per process.
  void start();

  // Portal "color-scheme": 1 prefers dark; 0 (no preference), 2 (light) and
  // anything unreadable give light. Nested variants are unwrapped.
  static HalvixBrightness brightnessFromColorScheme(const QVariant& value);
  static QVariant unwrap(const QVariant& value);

  // Platforms without a source, and tests.
  void setBrightness(HalvixBrightness brightness);
  void setAnimationsEnabled(bool enabled);

Q_SIGNALS:
  void brightnessChanged(HalvixBrightness brightness);
  void animationsEnabledChanged(bool enabled);

private Q_SLOTS:
  void onPortalSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

private:
  void readPortal(const QString& ns, const QString& key);
  void startPlatform();
  void followPortal();

  // Null until start() has reached the session bus (or given by a test).
  std::unique_ptr<QDBusConnection> m_bus;
  HalvixBrightness m_brightness = HalvixBrightness::light;
  bool m_animations = true;
  bool m_started = false;
};
