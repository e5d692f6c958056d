#pragma once

// The Devices tab: the banner of the realtime link, then placeholders while
// nothing is known, the list of power strips, or the empty state. The
// controller holds everything; the screen renders it and forwards input.

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

class DeviceListModel;
class DeviceStripDelegate;
class DevicesController;
class HvConnectionBanner;
class QListView;
class QStackedWidget;
class QVBoxLayout;

class DevicesScreen : public QWidget {
  Q_OBJECT

public:
  static constexpr const char* route = "/dashboard/devices";

  // Starts the first load at once unless told not to (measurements).
  explicit DevicesScreen(QWidget* parent = nullptr, bool startLoading = true);
  ~DevicesScreen() override;

  DevicesController& controller() const { return *m_controller; }
  QListView* listView() const { return m_list; }
  DeviceListModel* model() const { return m_model; }
  // Where a strip's row is drawn in the list's viewport.
  QRect stripRect(int row) const;

  // Tab 1 of the dashboard shell, in its page frame.
  static void registerTab();
  static QWidget* buildTab(QWidget* parent = nullptr);

  void openAddDevice();

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void showState();
  void renderBanner();
  void renderEmptyState();
  void openSchedule(const QString& deviceId, const QString& socketId);

  DevicesController* m_controller = nullptr;
  DeviceListModel* m_model = nullptr;
  DeviceStripDelegate* m_delegate = nullptr;
  QVBoxLayout* m_column = nullptr;
  QPointer<HvConnectionBanner> m_banner;
  bool m_bannerReconnecting = false;
  QStackedWidget* m_pages = nullptr;
  QWidget* m_skeletons = nullptr;
  QListView* m_list = nullptr;
  QWidget* m_emptyHolder = nullptr;
  QPointer<QWidget> m_empty;
  QTimer m_spinTick;
};
