#pragma once

// The fixed list of app actions an AI may ask for, with the typed parameters
// the registry checks, and the result every action answers. The texts of the
// list are sent to the model word for word as the tool description.

#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

enum class HvActionRisk { read, reversible, sensitive };
QString hvActionRiskName(HvActionRisk risk);

// Where an action request comes from; the wire name is what executors report.
enum class HvActionSurface { aiChatPage, voiceConversation, hubVoice, hardware, background };
QString hvActionSurfaceWireName(HvActionSurface surface);

struct HvActionParam {
  QString name;
  QString type;  // "string", "boolean" or "array"
  bool required = false;
  std::optional<QStringList> enumValues;
  QString description;
};

struct HvAction {
  QString name;
  QString description;
  HvActionRisk risk = HvActionRisk::reversible;
  QString confirmation;  // "none", "calls" or "profile"
  QStringList surfaces;  // among "app", "web", "support"
  std::vector<HvActionParam> params;
};

// The catalogue in the order it is listed to the model.
const std::vector<HvAction>& hvUiActions();
// The row named `name`, or nullptr.
const HvAction* hvUiActionByName(const QString& name);
// The six actions that change one of the app's settings.
const QSet<QString>& hvSettingsActionNames();

class ActionValidationError : public std::runtime_error {
public:
  explicit ActionValidationError(const QString& message)
      : std::runtime_error(message.toStdString()), m_message(message) {}
  const QString& message() const { return m_message; }
  QString toString() const { return QStringLiteral("ActionValidationError: ") + m_message; }

private:
  QString m_message;
};

// Checks `args` against the row of `name`; throws ActionValidationError with
// the first failure.
void validateActionArgs(const QString& name, const QJsonObject& args);

struct ClientActionResult {
  bool ok = false;
  std::optional<QJsonValue> value;
  std::optional<QString> error;

  static ClientActionResult fail(const QString& error) { return {false, std::nullopt, error}; }
  static ClientActionResult success(const QJsonValue& value) { return {true, value, std::nullopt}; }
  QJsonObject toJson() const;
};

struct ClientActionOutcome {
  QString action;
  std::optional<QString> callId;
  ClientActionResult result;

  QJsonObject toJson() const;
};
