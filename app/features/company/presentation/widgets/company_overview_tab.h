#pragma once

// The company page's overview: four figures, the plan and its usage, the
// rows that open the team and servers tabs, and a note on the tools managed
// on the web.

#include "features/company/domain/company_models.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class AppLocalizations;
class CompanyController;
class QScrollArea;
class QVBoxLayout;

class CompanyOverviewTab : public QWidget {
  Q_OBJECT
public:
  CompanyOverviewTab(CompanyController* controller, std::function<void()> openTeam, std::function<void()> openServers,
                     QWidget* parent = nullptr);

  // Texts of the plan card, in the language of `t`.
  static QString planTitle(const CompanyPlan& plan, const AppLocalizations& t);
  static QString priceText(const CompanyPlan& plan, const AppLocalizations& t);
  static QString usageText(const CompanyPlan& plan, const AppLocalizations& t);
  static QString capsText(const CompanyPlan& plan, const AppLocalizations& t);
  // 99 for a whole number, else the shortest decimal form (99.5).
  static QString formatPrice(double price);

private:
  void rebuild();

  QPointer<CompanyController> m_controller;
  std::function<void()> m_openTeam;
  std::function<void()> m_openServers;
  QScrollArea* m_scroll;
};
