#pragma once

// The backend's health report of the user's devices, one location group at a
// time, read leniently: a key that is absent, null or of an unusable type
// takes its default, and list elements that are not objects are skipped.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

enum class DiagnosticsSeverity { ok, warning, error };

struct DiagnosticsDevice {
  QString hwId;                   // sent as is when auto-heal changes, "" when absent
  std::optional<QString> name;    // "deviceName", else "deviceType"; null: the generic word
  std::optional<QString> type;    // null: the "unknown" word
  bool online = false;            // only a JSON true
  DiagnosticsSeverity severity = DiagnosticsSeverity::ok;
  QStringList issues;
  QString recommendation;
  bool autoHealEnabled = false;   // only a JSON true

  static DiagnosticsDevice fromJson(const QJsonObject& obj);
};

struct DiagnosticsLocation {
  std::optional<QString> location;  // null: the "unknown location" word
  QString online;                   // as shown, "0" when absent
  QString total;                    // as shown, "?" when absent
  bool hasOffline = false;          // "offline" above 0
  QList<QJsonObject> devices;

  static DiagnosticsLocation fromJson(const QJsonObject& obj);
};

namespace DiagnosticsJson {
// The text form of a value the way the report shows it; null for absent and null.
std::optional<QString> textOf(const QJsonValue& value);
}  // namespace DiagnosticsJson
