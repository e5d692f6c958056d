#pragma once

// Which received chat media download by themselves on this computer: per
// kind On (always) or Off (manual). A stored Wi-Fi rule shows as On; this
// page never writes it.

#include "core/services/chat_auto_download_settings.h"

#include <QWidget>

class DashboardScaffold;
class QScrollArea;
class QueuedRebuild;

class ChatAutoDownloadScreen final : public QWidget {
  Q_OBJECT
public:
  explicit ChatAutoDownloadScreen(QWidget* parent = nullptr);
  static void registerRoute();

  bool isLoading() const { return m_loading; }
  void choose(AutoDownloadMedia media, AutoDownloadRule rule);
  static QString mediaLabel(AutoDownloadMedia media, const class AppLocalizations& texts);

private:
  void rebuild();

  DashboardScaffold* m_scaffold = nullptr;
  QScrollArea* m_list = nullptr;
  QueuedRebuild* m_rebuild = nullptr;
  bool m_loading = true;
};
