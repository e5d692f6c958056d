#pragma once

// The navigation drawer of a dashboard page: the account header, the
// edition's sections, the main destinations, the Account group, the
// analytics rows and What's New, leaving out what the bottom bar already
// offers and what the user may not use; sign-out and the version line stay
// at the bottom. Made when it opens, gone when it closes.

#include "core/runtime/value_notifier.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AccountHeader;
class DashboardScaffold;
class QVBoxLayout;

class DashboardDrawer final : public QWidget {
  Q_OBJECT
public:
  static constexpr int width = 304;
  DashboardDrawer(const QString& currentRoute, DashboardScaffold* scaffold);
  ~DashboardDrawer() override;

  QString currentRoute() const { return m_currentRoute; }
  bool accountExpanded() const { return m_accountExpanded; }
  bool analyticsExpanded() const { return m_analyticsExpanded; }
  AccountHeader* accountHeader() const { return m_header; }
  // The routes of the entries shown, top to bottom (sign-out not included).
  QStringList shownRoutes() const;
  // The version line: "v1.2.3 (45)", empty until known.
  QString versionLine() const;
  static QString versionLineFor(const QString& versionWithBuild);

  // An entry was tapped.
  void go(const QString& route);
  void logout();

protected:
  void paintEvent(QPaintEvent* event) override;
  bool focusNextPrevChild(bool next) override;

private:
  void rebuild();
  QCoro::Task<> checkRole();
  QCoro::Task<> checkSupportStaff();

  QString m_currentRoute;
  DashboardScaffold* m_scaffold;
  AccountHeader* m_header = nullptr;
  QWidget* m_list = nullptr;
  QWidget* m_logout = nullptr;
  QVBoxLayout* m_entries = nullptr;
  bool m_accountExpanded = true;
  bool m_analyticsExpanded = false;
  std::optional<bool> m_admin;
  bool m_supportStaff = false;
  int m_supportChecks = 0;
  QString m_version;
};
