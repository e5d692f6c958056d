#pragma once

#include <QString>

#include <memory>

// The demo account's plan and its credits: one record that every answer
// about them is made from (the subscription, the AI credit pages, the usage
// windows, the sharing limits), so that each page shows the same figures and
// a change made on one page shows on the others.
struct DemoPlan {
  QString planKey = QStringLiteral("pro");
  int used = 6200;      // of this month's allowance
  int purchased = 150;  // bought credits not yet spent

  // This month's credits of a plan; -1 for an unlimited one.
  static int allowanceOf(const QString& planKey);
  int allowance() const { return allowanceOf(planKey); }
  // Of the allowance; 0 on an unlimited plan, which has nothing to count down.
  int monthlyRemaining() const;
  int monthlyUsed() const;
  int totalRemaining() const { return monthlyRemaining() + purchased; }
};

// Made once by the demo and handed to each area that answers about it.
using DemoPlanRef = std::shared_ptr<DemoPlan>;
