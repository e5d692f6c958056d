#pragma once

// The member's support access code page ("/dashboard/support-code"): who at
// support asked for access, why, the one-time code to read back when it
// came in the app, the time the code has left, and copy and deny. A pull
// to refresh reads again.

#include "features/support/presentation/controller/support_access_code_controller.h"

#include <QWidget>

class DashboardScaffold;
class QScrollArea;

class SupportAccessCodeScreen final : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* route = "/dashboard/support-code";
  static void registerRoute();

  explicit SupportAccessCodeScreen(QWidget* parent = nullptr);
  ~SupportAccessCodeScreen() override;

  SupportAccessCodeController* controller() const { return m_controller; }
  DashboardScaffold* scaffold() const { return m_scaffold; }

private:
  void rebuild();
  QWidget* buildContent();

  SupportAccessCodeController* m_controller = nullptr;
  DashboardScaffold* m_scaffold = nullptr;
  QScrollArea* m_list = nullptr;
};
