#pragma once

// A customer's own AI set-up and calls as the console reads them under the
// customer's grant, and the listen-only seat the server issues on a live
// call. No API key value and no MCP address is ever part of these records.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

struct SupportAiChainHop {
  QString provider;
  std::optional<QString> model;
  // Only whether a key is set travels.
  bool hasApiKey = false;

  static SupportAiChainHop fromJson(const QJsonObject& json);
};

struct SupportCustomerAi {
  QString provider = QStringLiteral("halvix");
  std::optional<QString> model;
  bool managed = true;
  QList<SupportAiChainHop> chain;
  bool disableManagedFallback = false;
  int hostCount = 0;
  bool mcpUrlConfigured = false;
  std::optional<QString> sttProvider;
  std::optional<QString> ttsProvider;

  static SupportCustomerAi fromJson(const QJsonObject& json);
};

namespace support_console {

// One call on the customer's account (the member's own call starter is
// another class of the same name).
struct SupportCall {
  QString id;
  std::optional<QString> direction;
  std::optional<QString> callee;
  bool wasAnswered = false;
  int seconds = 0;
  std::optional<QString> summary;
  bool isLive = false;
  std::optional<QString> transcriptAvailability;

  bool isInbound() const { return direction && direction->toLower() == u"inbound"; }
  static SupportCall fromJson(const QJsonObject& json);
  static QList<SupportCall> listFrom(const QList<QJsonObject>& items);
};

}  // namespace support_console

// A listen-only pass on a live call. The console holds it and says what it
// is; it never joins the audio.
struct SupportSupervisorSession {
  QString room;
  QString role;
  bool canPublish = false;
  bool callerNumberDisclosed = false;

  static SupportSupervisorSession fromJson(const QJsonObject& json);
};
