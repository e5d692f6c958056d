#pragma once

// Parts of a page that another feature makes: the page asks for a part by
// its name, and the feature that makes it says once, in its module, how. A
// page in a program without that feature shows nothing in the part's place.
// Like the ports' makers, this is how the program is put together: the
// makers hold nothing of a root or an account.
//
//   PageSections::provide(PageSections::settingsPresence, [](QWidget* parent) -> QWidget* {
//     return new BackgroundPresenceSection(parent);
//   });
//   if (QWidget* part = PageSections::make(PageSections::settingsPresence, content)) column->addWidget(part);

#include <QString>

#include <functional>

class QWidget;

class PageSections {
public:
  using Make = std::function<QWidget*(QWidget* parent)>;

  // The settings page's notice of what the first run sends, and its
  // section on presence in the background.
  static constexpr const char* settingsAnalyticsNotice = "settings.analytics-notice";
  static constexpr const char* settingsPresence = "settings.background-presence";
  // The configuration page's device groups.
  static constexpr const char* configurationDeviceGroups = "configuration.device-groups";
  // The dashboard app bar's mark of a shared location.
  static constexpr const char* dashboardLocationIndicator = "dashboard.location-indicator";
  // The add camera page's tab for a Halvix camera: the device form, its type held at camera.
  static constexpr const char* camerasDeviceForm = "cameras.device-form";

  static void provide(const QString& section, Make make);
  // The part made under `parent`, or nothing when no feature makes it.
  static QWidget* make(const QString& section, QWidget* parent = nullptr);
};
