#pragma once

// Turns a short typed or spoken request, in English or Persian, into an app
// action or a device on/off command without asking any AI. Pure functions;
// the tables and the one regular expression are built once.

#include <QJsonObject>
#include <QString>

#include <optional>

struct VoiceCommand {
  QString intent;
  QJsonObject args;

  bool operator==(const VoiceCommand& other) const { return intent == other.intent && args == other.args; }
  QString toString() const;
};

struct DeviceCommand {
  bool on = false;
  QString name;
  bool all = false;

  bool operator==(const DeviceCommand& other) const = default;
  QString toString() const;
};

QString normalizeTranscript(const QString& text);

// `requireNavVerb`: the text must hold an imperative before it drives the
// app (a chat message), and page changes need `navigationAllowed`; left out,
// that is the user's "AI may open pages" switch as known now (its first read
// is started, and until it ends pages stay shut).
std::optional<VoiceCommand> matchVoiceCommand(const QString& text, bool requireNavVerb = false,
                                              std::optional<bool> navigationAllowed = std::nullopt);

// A setting switched on or off ("toggle_setting"), or nullopt.
std::optional<VoiceCommand> matchActionIntent(const QString& text);

std::optional<DeviceCommand> matchDeviceCommand(const QString& text);
