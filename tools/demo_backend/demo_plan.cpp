/*
 * Maps a plan key to its monthly credits, where -1 means unlimited and an unknown key gets 200.
 */
#include "demo_plan.h"

#include <algorithm>

int DemoPlan::allowanceOf(const QString& planKey) {
  if (planKey == u"promax") return -1;
  if (planKey == u"pro") return 10000;
  if (planKey == u"normal") return 2000;
  return 200;
}

int DemoPlan::monthlyUsed() const {
  const int all = allowance();
  // Capped at the allowance, so 6200 used on "normal" reads 2000 used and 0 left.
  return all < 0 ? 0 : std::min(used, all);
}

int DemoPlan::monthlyRemaining() const {
  const int all = allowance();
  return all < 0 ? 0 : all - monthlyUsed();
}
