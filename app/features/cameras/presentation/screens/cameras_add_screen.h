#pragma once

// The page "/dashboard/cameras/addcamera": this computer's webcams to save
// as the account's local cameras, the product's own camera through the
// device-adding form, and an IP camera entered by hand.

#include "features/cameras/presentation/screens/cameras_add_state.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

class HalvixButton;
class HalvixSpinner;
class HalvixTextField;
class QComboBox;
class QLabel;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

class AddCameraScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* route = "/dashboard/cameras/addcamera";

  explicit AddCameraScreen(AddCameraPorts ports = {}, QWidget* parent = nullptr);

  AddCameraState& state() { return *m_state; }
  QTabBar* tabs() const { return m_tabs; }
  QStackedWidget* pages() const { return m_pages; }
  static void registerRoutes();

  // The rename dialog of a saved webcam; nothing when it is not saved.
  QCoro::Task<> rename(QString deviceId);

private:
  QWidget* buildLocalTab();
  QWidget* buildIpTab();
  void renderLocal();
  void renderAdding();
  void retranslate();

  AddCameraState* m_state = nullptr;
  QWidget* m_frame = nullptr;
  QTabBar* m_tabs = nullptr;
  QStackedWidget* m_pages = nullptr;
  HalvixSpinner* m_localSpinner = nullptr;
  QLabel* m_localEmpty = nullptr;
  QWidget* m_localList = nullptr;
  QVBoxLayout* m_localRows = nullptr;
  HalvixTextField* m_name = nullptr;
  HalvixTextField* m_address = nullptr;
  HalvixTextField* m_username = nullptr;
  HalvixTextField* m_password = nullptr;
  QLabel* m_streamLabel = nullptr;
  QComboBox* m_streamType = nullptr;
  HalvixButton* m_add = nullptr;
};
