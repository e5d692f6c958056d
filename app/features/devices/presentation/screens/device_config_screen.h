#pragma once

// The page that configures one device ("/dashboard/device-config"). It
// renders the controller's state: a spinner while the first load runs,
// "Device not found" when nothing could be shown, otherwise the hero, the
// frozen banner, the sockets, the device actions and the setting cards the
// owner may change, with the add-socket button for a power strip.

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

class DashboardScaffold;
class DeviceConfigController;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class HalvixButton;

class DeviceConfigScreen : public QWidget {
  Q_OBJECT
public:
  // Registers the page's builder for its route.
  static void registerRoute();

  explicit DeviceConfigScreen(QVariant routeArguments, QWidget* parent = nullptr);
  ~DeviceConfigScreen() override;

  DeviceConfigController* controller() const { return m_controller; }
  // Shows the state: the sections whose state changed are built again
  // (also done on every change, batched).
  void render();

protected:
  void showEvent(QShowEvent* event) override;

private:
  // One part of the page, built again only when what it shows has changed.
  struct Section {
    QWidget* holder = nullptr;
    QString key;
    bool filled = false;
  };

  void scheduleRender();
  QWidget* buildBody();
  void updateSections();
  void updateSection(Section& section, bool shown, const QString& key,
                     const std::function<void(QVBoxLayout*, QWidget*)>& fill);

  DeviceConfigController* m_controller = nullptr;
  QVariant m_arguments;
  DashboardScaffold* m_scaffold = nullptr;
  QLabel* m_title = nullptr;
  QScrollArea* m_scroll = nullptr;
  HalvixButton* m_addSocket = nullptr;
  // The setting cards live as long as the page, so a re-render keeps their focus.
  QPointer<QWidget> m_voiceCard;
  QPointer<QWidget> m_autoUpdateCard;
  QPointer<QWidget> m_deepSleepCard;
  Section m_hero;
  Section m_frozen;
  Section m_sockets;
  Section m_actions;
  Section m_voice;
  Section m_autoUpdate;
  Section m_deepSleep;
  bool m_bodyHasDevice = false;
  // Counts theme and language changes: every section shows them.
  int m_look = 0;
  bool m_renderPending = false;
  bool m_started = false;
};
