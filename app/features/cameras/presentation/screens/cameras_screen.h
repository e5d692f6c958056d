#pragma once

// The hub of every camera of the account: a live view with one card per
// camera (network cameras, this computer's webcams, other computers'
// webcams), the AI runners and the AI configuration tabs. The page of the
// dashboard's "/dashboard/cameras" place and of the "/cameras" route; built
// on the first visit and kept, so its webcams stay open while another place
// shows.

#include "features/cameras/presentation/controller/cameras_screen_state.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class QGridLayout;
class QLabel;
class QStackedWidget;
class QTabBar;
class QPushButton;
class HalvixSpinner;
class CameraCard;

class CamerasScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* route = "/cameras";
  static constexpr const char* place = "/dashboard/cameras";
  // The body fades between the spinner and the tabs over this time.
  static constexpr int fadeMs = 200;

  explicit CamerasScreen(QWidget* parent = nullptr);
  CamerasScreen(CamerasScreenPorts ports, QWidget* parent = nullptr);
  ~CamerasScreen() override;

  CamerasScreenState& state() { return *m_state; }
  // Empties the face picture caches (an account switch, the settings' clearing).
  static void clearImageCaches();
  // The bytes those caches hold.
  static qint64 imageCacheBytes();
  // The screen in its dashboard frame, with its actions.
  static QWidget* buildPage(CamerasScreenPorts ports = {}, QWidget* parent = nullptr);
  static void registerRoutes();

  int columns() const { return m_columns; }
  // Cards by identity key ("network_…", "local_…", "remote_…").
  QStringList cardKeys() const;
  QWidget* cardFor(const QString& cameraId) const;
  QWidget* faceAction() const { return m_faceAction; }
  void setFaceAction(QWidget* action);

  QCoro::Task<> openEdit(CameraItem camera);
  QCoro::Task<bool> confirmDelete(CameraItem camera);
  void openEnlargedView(const CameraItem& camera);
  QCoro::Task<> openDeviceConfig(CameraItem camera);

protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void build();
  void fadeIn(QWidget* body);
  void renderState();
  void relayGrid();
  QString cardKey(const CameraItem& camera) const;
  QWidget* makeViewer(const CameraItem& camera);

  CamerasScreenState* m_state = nullptr;
  QTabBar* m_tabs = nullptr;
  QStackedWidget* m_pages = nullptr;
  QWidget* m_tabsArea = nullptr;
  HalvixSpinner* m_spinner = nullptr;
  std::optional<bool> m_spinnerShown;
  QWidget* m_grid = nullptr;
  QGridLayout* m_gridLayout = nullptr;
  QLabel* m_empty = nullptr;
  QHash<QString, CameraCard*> m_cards;
  QStringList m_order;
  int m_columns = 1;
  // What the grid was last laid out with: the cards in order, their columns and height.
  QStringList m_laidOrder;
  int m_laidColumns = 0;
  int m_laidHeight = 0;
  QPointer<QWidget> m_faceAction;
};
