#pragma once

// The on-screen remote of one infrared remote and the place where its keys
// are taught. It opens its own device-hub connection, closed with the page.

#include "core/design_system/widgets/halvix_navigation.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class IRDeviceSettingsController;
class HalvixSegmented;
class QBoxLayout;
class QLayout;
class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

class IRDeviceSettingsScreen : public QWidget {
  Q_OBJECT
public:
  // Wider than this, the controls and the event log stand side by side.
  static constexpr int kSideBySideWidth = 720;
  static constexpr int kLogWidth = 320;

  static void registerRoute();
  explicit IRDeviceSettingsScreen(QVariant arguments, QWidget* parent = nullptr);
  ~IRDeviceSettingsScreen() override;

  IRDeviceSettingsController* controller() const { return m_controller; }
  bool isSideBySide() const;
  HalvixIrRemote* remote() const { return m_remote; }
  // The open learn sheet's content, or null.
  QWidget* learnSheet() const { return m_sheet; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  static QCoro::Task<> showLearnSheet(QPointer<IRDeviceSettingsScreen> self);
  void scheduleRender();
  void render();
  void renderSheet();
  void placeColumns();
  QWidget* buildControls();
  QWidget* buildLog();
  QWidget* buildCaptured();
  QLayout* buildLinks();
  void updateHeader();

  IRDeviceSettingsController* m_controller;
  QLabel* m_title = nullptr;
  HalvixSegmented* m_mode = nullptr;
  QVBoxLayout* m_bodyLayout = nullptr;
  QPointer<QWidget> m_content;
  QBoxLayout* m_columns = nullptr;
  QWidget* m_logPanel = nullptr;
  QPointer<HalvixIrRemote> m_remote;
  QPointer<QWidget> m_sheet;
  std::function<void()> m_closeSheet;
  bool m_renderQueued = false;
};
