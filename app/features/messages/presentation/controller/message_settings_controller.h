#pragma once

// The message settings page without widgets: the counts its caller took when
// it opened the page (they do not change while it is open) and where each
// row goes. Search and the archive open over the Messages screen, so the
// page closes before their callbacks run; the other rows open over it.

#include "features/messages/presentation/controller/messages_home_handoffs.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class MessageSettingsController : public QObject {
  Q_OBJECT
public:
  // The pages the rows open.
  static constexpr const char* foldersScreen = "ChatFoldersScreen";
  static constexpr const char* foldersRoute = "/dashboard/messages/folders";
  static constexpr const char* disappearingScreen = "DisappearingMessagesScreen";
  static constexpr const char* disappearingRoute = "/dashboard/messages/disappearing";
  static constexpr const char* blockedScreen = "BlockedUsersScreen";
  static constexpr const char* blockedRoute = "/dashboard/messages/blocked";
  static constexpr const char* autoDownloadScreen = "ChatAutoDownloadScreen";
  static constexpr const char* autoDownloadRoute = "/dashboard/messages/auto-download";
  static constexpr const char* schedulesScreen = "MessageSchedulesScreen";
  static constexpr const char* schedulesRoute = "/dashboard/messages/schedules";

  struct Ports {
    std::function<void()> closePage;
    // Pushes a page over this one.
    std::function<void(QString screen, QString route, QVariant input)> pushPage;
  };

  explicit MessageSettingsController(std::shared_ptr<MessageSettingsHandoff> handoff, QObject* parent = nullptr);
  void setPorts(Ports ports) { m_ports = std::move(ports); }

  int mutedCount() const { return m_handoff->mutedCount; }
  int archivedCount() const { return m_handoff->archivedCount; }
  QString userId() const { return m_handoff->userId; }

  void searchAll();
  void openFolders();
  void openArchive();
  void openBlocked();
  void openDefaultDisappearing();
  void openAutoDownload();
  void openSchedules();

private:
  void push(const char* screen, const char* route, QVariant input = QVariant());

  std::shared_ptr<MessageSettingsHandoff> m_handoff;
  Ports m_ports;
};
