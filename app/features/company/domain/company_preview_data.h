#pragma once

// The sample company shown when the company service does not answer: every
// part built fresh from constant JSON through the same readers as a live
// answer.

#include "features/company/domain/company_models.h"

#include <QList>

class CompanyPreviewData {
public:
  static CompanyMe me();
  static CompanyPlan plan();
  static QList<CompanyServer> servers();
  static QList<Member> members();
  static QList<Landline> landlines();
  static QList<OutboundRequest> outbound();
};
