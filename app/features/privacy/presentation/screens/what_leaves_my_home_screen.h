#pragma once

// Every flow of data that can leave this computer, where it goes and
// whether it is on: usage analytics and location tracking switch here; push
// opens the settings at its row, location sharing its page (after the
// one-time explanation) and the AI assistant the provider page.

#include <QWidget>

#include <qcoro/qcorotask.h>

class QueuedRebuild;
class QVBoxLayout;
class WhatLeavesController;

class WhatLeavesMyHomeScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* routeName = "WhatLeavesMyHomeScreen";
  explicit WhatLeavesMyHomeScreen(QWidget* parent = nullptr);
  static void registerRoute();
  // Pushes the page above `from`.
  static QCoro::Task<> open(QWidget* from);

  WhatLeavesController* controller() const { return m_controller; }
  // The host of the API endpoint (the whole address when it is no URL).
  static QString serverHost(const QString& apiBase);

private:
  void render();
  QCoro::Task<> openLocationSharing();
  void openRoute(const QString& screen, const QVariant& input);

  WhatLeavesController* m_controller;
  QueuedRebuild* m_rebuild = nullptr;
  QVBoxLayout* m_bodyLayout = nullptr;
  QWidget* m_view = nullptr;
};
