/*
 * Fills the support console fake with one company and one customer for the AI and phone lines
 * tabs. The company grant goes to the given staff id, and the company and customer records are
 * then written through references the console hands out. Rows refer to each other by plain string
 * ids: instructions are keyed by agent, tools by connector and routing by line, so an id changed
 * in one place must change wherever it is repeated. The last step installs a handler that prints
 * step-up codes.
 */
#include "demo_support_company.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>

namespace {

// One connector row in the shape of the console's JSON. `usable` drives the status, the error
// fields and the drifted count together, while `healthy` only decides whether a last healthy time
// is present, so a connected row without that time is possible. The tool counts are taken as given
// and are not derived from the tool lists further down. `pending` fills both the pending and the
// unclassified count.
QJsonObject demoCompanyConnector(const char* id, const char* name, const char* kind, const char* reach, bool usable,
                                 bool healthy, int total, int usableTools, int pending) {
  QJsonObject c{{"connectorId", id}, {"name", name},           {"scope", "company"},   {"kind", kind},
                {"status", usable ? "connected" : "failing"},  {"reach", reach},       {"hasEndpoint", true},
                {"hasCredential", true}, {"isUsable", usable}, {"lastErrorChars", 0},
                {"tools", QJsonObject{{"total", total}, {"usable", usableTools}, {"pending", pending},
                                      {"drifted", usable ? 0 : 1}, {"unclassified", pending}}}};
  if (healthy) c.insert("lastHealthyAt", "2026-12-30T08:15:00Z");
  // insert() replaces the value of an existing key, so the 0 set above becomes 214 here. A usable
  // connector keeps 0 and has no lastErrorClass key at all.
  if (!usable) {
    c.insert("lastErrorClass", "TlsHandshakeFailed");
    c.insert("lastErrorChars", 214);
  }
  return c;
}

}  // namespace

void addSupportCompanyDemo(SupportConsoleFake& console, const QString& staff) {
  SupportConsoleFake::Grant grant;
  grant.id = QStringLiteral("demo-company-grant");
  // Must be the same id as the company filled in below, since this string is the only link between
  // the grant and that company.
  grant.tenantRootId = QStringLiteral("demo-company");
  grant.grantedByUserId = QStringLiteral("admin-ines");
  grant.delegatedPermissions = {QStringLiteral("read.restricted"), QStringLiteral("connector.view"),
                                QStringLiteral("telephony.view")};
  console.addGrant(staff, grant);

  // A reference, so the assignments below write into the console's own record. It is last used
  // before customer() is called further down.
  SupportConsoleFake::Company& company = console.company(QStringLiteral("demo-company"));
  // The two agents cover different version states. Reception has current version 7 but published
  // version 6, so there is a newer unpublished version; the billing helper is disabled and has no
  // publishedVersionNumber key, which stands for never published.
  company.agents = QJsonArray{
      QJsonObject{{"agentId", "agent-reception"}, {"name", "Reception"},
                  {"description", "Answers the main number and sends callers to the right team."},
                  {"isEnabled", true}, {"currentVersionNumber", 7}, {"publishedVersionNumber", 6}},
      QJsonObject{{"agentId", "agent-billing"}, {"name", "Billing helper"}, {"isEnabled", false},
                  {"currentVersionNumber", 2}}};
  // Version 6 is the published one, not the current 7. The selected tool and connector ids repeat
  // ids from the tool and connector lists below; both tools are approved ones under conn-crm.
  company.instructions.insert(
      QStringLiteral("agent-reception"),
      QJsonObject{{"versionNumber", 6}, {"isPublished", true},
                  {"instructions", "Greet the caller by the company name. Ask what they need, then transfer to "
                                   "Sales or Support. Never read out account numbers."},
                  {"selectedToolIds", QJsonArray{"lookup-order", "open-ticket"}},
                  {"selectedConnectorIds", QJsonArray{"conn-crm"}}});
  // Unpublished, with a version number equal to the agent's current 2, and without any tool or
  // connector selection, so the keys for those are absent rather than empty arrays.
  company.instructions.insert(QStringLiteral("agent-billing"),
                              QJsonObject{{"versionNumber", 2}, {"isPublished", false},
                                          {"instructions", "Explain the last invoice in plain words."}});
  // The last row is the failing case: usable = false gives status "failing", one drifted tool and
  // a 214 character error, and healthy = false leaves out lastHealthyAt.
  company.connectors = QJsonArray{
      demoCompanyConnector("conn-crm", "Customer records", "rest", "platform", true, true, 4, 3, 1),
      demoCompanyConnector("conn-stock", "Warehouse stock", "mcp", "pairedGateway", true, true, 2, 2, 0),
      demoCompanyConnector("conn-erp", "Old ERP", "soap", "pairedGateway", false, false, 3, 0, 0)};
  // Explains a gap in the rows above: they say hasEndpoint but carry no endpointUrl.
  company.redactions = QJsonArray{QJsonObject{{"field", "endpointUrl"},
                                              {"reason", "Addresses inside the company's network are never shown to support."}}};
  // Only conn-crm has a tool list. The pending refund tool has no effect key, and the revoked
  // export tool is the one row with a revocationReason, so a reader has to cope with either key
  // being absent.
  company.tools.insert(QStringLiteral("conn-crm"),
                       QJsonArray{QJsonObject{{"toolId", "lookup-order"}, {"name", "Look up an order"},
                                              {"approvalStatus", "approved"}, {"sensitivity", "personal"},
                                              {"effect", "read"}, {"isUsable", true}},
                                  QJsonObject{{"toolId", "open-ticket"}, {"name", "Open a ticket"},
                                              {"approvalStatus", "approved"}, {"sensitivity", "internal"},
                                              {"effect", "write"}, {"isUsable", true}},
                                  QJsonObject{{"toolId", "refund"}, {"name", "Refund an order"},
                                              {"approvalStatus", "pending"}, {"sensitivity", "financial"},
                                              {"isUsable", false}},
                                  QJsonObject{{"toolId", "export"}, {"name", "Export contacts"},
                                              {"approvalStatus", "revoked"}, {"sensitivity", "personal"},
                                              {"effect", "read"}, {"revocationReason", "Too broad for a phone agent"},
                                              {"isUsable", false}}});
  // The main line has a known capacity of 30 channels. The night line is unmetered and has no
  // capacity keys, and with no published plan it gets no routing entry below.
  company.lines = QJsonArray{
      QJsonObject{{"lineId", "line-main"}, {"name", "Main number"}, {"number", "+44 20 7946 0100"},
                  {"kind", "sip"}, {"provider", "Halvix"}, {"status", "active"}, {"channelCapacity", 30},
                  {"capacityKnown", true}, {"hasPublishedPlan", true}, {"hasProviderCredential", true}},
      QJsonObject{{"lineId", "line-night"}, {"name", "Night line"}, {"number", "+44 20 7946 0199"},
                  {"kind", "gateway"}, {"provider", "Customer's carrier"}, {"status", "provisioning"},
                  {"isUnmetered", true}, {"isGatewayDelivered", true}, {"hasPublishedPlan", false}}};
  // Nodes are a flat list joined by ids, starting at rootNodeId. Digit 1 in the menu leads to
  // Sales with three targets, which overflows to n-ai; digit 2 leads to Support, with no targets
  // and no overflow. The menu itself overflows to n-voicemail, which has no name, only extension
  // 900.
  company.routing.insert(
      QStringLiteral("line-main"),
      QJsonObject{{"version", 4}, {"rootNodeId", "n-menu"},
                  {"nodes", QJsonArray{QJsonObject{{"nodeId", "n-menu"}, {"kind", "menu"}, {"name", "Welcome menu"},
                                                   {"overflowNodeId", "n-voicemail"}},
                                       QJsonObject{{"nodeId", "n-sales"}, {"kind", "ringGroup"}, {"name", "Sales"},
                                                   {"digit", "1"}, {"targetCount", 3}, {"overflowNodeId", "n-ai"}},
                                       QJsonObject{{"nodeId", "n-support"}, {"kind", "ringGroup"}, {"name", "Support"},
                                                   {"digit", "2"}, {"targetCount", 0}},
                                       QJsonObject{{"nodeId", "n-ai"}, {"kind", "aiRouter"}, {"name", "Reception AI"},
                                                   {"usesAi", true}, {"transferTargetCount", 0}},
                                       QJsonObject{{"nodeId", "n-voicemail"}, {"kind", "voicemail"},
                                                   {"extensionCode", "900"}}}},
                  {"redactions", QJsonArray{QJsonObject{{"field", "ringTargets"},
                                                        {"reason", "Staff phone numbers are personal data."}}}}});

  SupportConsoleFake::Customer& customer = console.customer(QStringLiteral("demo-customer"));
  // The second provider in the chain has neither a model nor an API key, which shows an incomplete
  // entry beside a complete one.
  customer.aiOverview = QJsonObject{
      {"config", QJsonObject{{"provider", "openai"}, {"model", "gpt-4o-mini"}, {"managed", false}}},
      {"chain", QJsonObject{{"chain", QJsonArray{QJsonObject{{"provider", "anthropic"}, {"model", "claude-haiku"}, {"hasApiKey", true}},
                                                 QJsonObject{{"provider", "mistral"}, {"hasApiKey", false}}}},
                            {"disableManagedFallback", true}}},
      {"hosts", QJsonArray{QJsonObject{{"hostId", "h1"}}, QJsonObject{{"hostId", "h2"}}}},
      {"mcpUrlConfigured", true},
      {"voice", QJsonObject{{"sttProvider", "whisper"}, {"ttsProvider", "halvix-voice"}}}};
  // Each call has a different transcriptAvailability. Directions come in both upper and lower
  // case, so an exact comparison would tell call-live apart from call-3. The unanswered call has
  // no callee, and call-4 keeps its summary although its transcript was deleted.
  customer.calls = QJsonArray{
      QJsonObject{{"callId", "call-live"}, {"direction", "INBOUND"}, {"callee", "Main number"}, {"wasAnswered", true},
                  {"seconds", 184}, {"isLive", true}, {"summary", "Caller asking about a late delivery."},
                  {"transcriptAvailability", "available"}},
      QJsonObject{{"callId", "call-2"}, {"direction", "outbound"}, {"callee", "+44 7700 900123"}, {"wasAnswered", true},
                  {"seconds", 1}, {"transcriptAvailability", "expired"}},
      QJsonObject{{"callId", "call-3"}, {"direction", "inbound"}, {"wasAnswered", false}, {"seconds", 0},
                  {"transcriptAvailability", "neverExisted"}},
      QJsonObject{{"callId", "call-4"}, {"direction", "outbound"}, {"callee", "Dentist"}, {"wasAnswered", true},
                  {"seconds", 312}, {"summary", "Booked a check-up."}, {"transcriptAvailability", "deletedByUser"}}};
  customer.seat = QJsonObject{{"role", "supervisor-listen"}, {"canPublish", false}, {"callerNumberDisclosed", true}};

  console.onStepUpCode = [](const QString& code) {
    std::printf("support step-up code: %s\n", qPrintable(code));
    // Output to a pipe or file is usually buffered in blocks, so without the flush the code could
    // appear long after it is needed.
    std::fflush(stdout);
  };
}
