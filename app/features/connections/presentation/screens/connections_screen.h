#pragma once

// The people linked to the account: the switch that lets others find the
// user, the search for other users, suggestions for the user's other saved
// accounts, and four tabs (connected, requested, for me, AI notifications).
// Share on a connected person opens the camera-sharing dialog.

#include <QList>
#include <QWidget>

#include <memory>

class ConnectionsController;
class HalvixSearchField;
class QueuedRebuild;
class QVBoxLayout;
struct CameraItem;
struct CameraShareDraft;
struct ConnectionUser;

class ConnectionsScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* routeName = "ConnectionsScreen";
  explicit ConnectionsScreen(QWidget* parent = nullptr);
  static void registerRoute();

  ConnectionsController* controller() const { return m_controller; }
  QString tab() const { return m_tab; }
  void setTab(const QString& tab);
  // Opens the camera-sharing dialog for `user` (the Share button).
  void showShareCamerasDialog(const ConnectionUser& user);
  // The dialog's rows: a tick per camera, kept in `draft`.
  static QWidget* cameraShareContent(std::shared_ptr<CameraShareDraft> draft, const QList<CameraItem>& cameras,
                                     const QWidget* context);

private:
  void render();
  QWidget* buildTop(QWidget* parent);
  QWidget* buildSuggestions(QWidget* parent);
  QWidget* buildTabContent(QWidget* parent);
  QWidget* buildAiTab(QWidget* parent);

  ConnectionsController* m_controller;
  QueuedRebuild* m_rebuild = nullptr;
  QVBoxLayout* m_dynamicLayout = nullptr;
  QWidget* m_dynamic = nullptr;
  HalvixSearchField* m_search = nullptr;
  QString m_tab = QStringLiteral("connected");
};
