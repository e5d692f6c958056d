#include "features/company/domain/company_preview_data.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

template <typename T>
QList<T> previewRecords(const QJsonArray& items) {
  QList<T> out;
  for (const auto& item : items) out.append(T::fromJson(item.toObject()));
  return out;
}

}  // namespace

CompanyMe CompanyPreviewData::me() {
  return CompanyMe::fromJson(QJsonObject{
      {"tenant", QJsonObject{{"tenantId", "acme-smart-homes"}, {"displayName", "Acme Smart Homes"}, {"type", "company"}}},
      {"roles", QJsonArray{"owner"}},
      {"tier", "enterprise"}});
}

CompanyPlan CompanyPreviewData::plan() {
  return CompanyPlan::fromJson(QJsonObject{
      {"tier", "enterprise"},
      {"package", QJsonObject{{"priceMonthlyGBP", 99},
                              {"features", QJsonArray{"VoIP & calls", "AI agents", "MCP tools", "custom domains"}},
                              {"maxMembers", 25},
                              {"maxServers", 5}}},
      {"usage", QJsonObject{{"used", 4200}, {"cap", 10000}}}});
}

QList<CompanyServer> CompanyPreviewData::servers() {
  return previewRecords<CompanyServer>(QJsonArray{
      QJsonObject{{"id", "s1"}, {"label", "London-1"}, {"endpoint", "10.0.0.4:8093"}, {"region", "United Kingdom"},
                  {"capacity", 20}, {"state", "active"}},
      QJsonObject{{"id", "s2"}, {"label", "Frankfurt-1"}, {"endpoint", "10.0.1.4:8093"}, {"region", "Germany"},
                  {"capacity", 10}, {"state", "provisioning"}},
  });
}

QList<Member> CompanyPreviewData::members() {
  return previewRecords<Member>(QJsonArray{
      QJsonObject{{"userId", "olivia.owner@example.com"}, {"roles", QJsonArray{"owner"}}, {"status", "active"}},
      QJsonObject{{"userId", "adam.admin@example.com"}, {"roles", QJsonArray{"admin"}}, {"status", "active"}},
      QJsonObject{{"userId", "oscar.operator@example.com"}, {"roles", QJsonArray{"operator"}}, {"status", "active"}},
      QJsonObject{{"userId", "vera.viewer@example.com"},
                  {"roles", QJsonArray{"viewer"}},
                  {"status", "invited"},
                  {"invitedBy", "olivia.owner@example.com"}},
  });
}

QList<Landline> CompanyPreviewData::landlines() {
  return previewRecords<Landline>(QJsonArray{
      QJsonObject{{"id", "ln-1"}, {"label", "Front desk"}, {"number", "+44 20 7946 0000"}, {"kind", "push"}},
      QJsonObject{{"id", "ln-2"}, {"label", "Support softphone"}, {"sipUri", "sip:support@example.com"},
                  {"kind", "softphone"}},
  });
}

QList<OutboundRequest> CompanyPreviewData::outbound() {
  return previewRecords<OutboundRequest>(QJsonArray{
      QJsonObject{{"id", "ob-1"},
                  {"title", "Service window reminder"},
                  {"intent", "Tell customers about tonight's maintenance window"},
                  {"message", "Hi, this is Halvix. Your hub will briefly update tonight at 2am."},
                  {"mode", "announcement"},
                  {"fromConnectorId", "ln-1"},
                  {"delivery", "push"},
                  {"status", "completed"},
                  {"createdAt", "2026-06-24T19:58:00Z"},
                  {"targets", QJsonArray{QJsonObject{{"number", "+44 7700 900100"}, {"name", "Amelia"}},
                                         QJsonObject{{"number", "+44 7700 900101"}, {"name", "Noah"}}}},
                  {"results", QJsonArray{QJsonObject{{"number", "+44 7700 900100"}, {"state", "delivered"}},
                                         QJsonObject{{"number", "+44 7700 900101"}, {"state", "delivered"}}}}},
      QJsonObject{{"id", "ob-2"},
                  {"title", "Renewal check-in"},
                  {"intent", "Ask if the customer wants to renew their plan"},
                  {"message", "Hi {name}, can we talk about your Halvix renewal?"},
                  {"mode", "conversational"},
                  {"fromConnectorId", "ln-2"},
                  {"delivery", "push"},
                  {"status", "draft"},
                  {"createdAt", "2026-06-25T08:30:00Z"},
                  {"targets", QJsonArray{QJsonObject{{"number", "+44 7700 900200"},
                                                     {"name", "Isla"},
                                                     {"data", "enterprise, renews July"}}}}},
  });
}
