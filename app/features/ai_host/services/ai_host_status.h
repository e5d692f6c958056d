#pragma once

// What the AI host publishes: whether it is connected, what it advertises
// and what it is busy with. Screens listen to the service's notifier; every
// publication replaces the whole value.

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

struct AiHostStatus {
  bool connecting = false;
  bool connected = false;
  QStringList backends;
  QStringList models;
  QMap<QString, QStringList> modelsByBackend;
  QMap<QString, QString> cliStatus;
  QStringList keepWarm;
  QStringList loadedModels;
  std::optional<QString> error;
  std::optional<QString> busy;
  bool serveLlm = true;
  bool serveStt = false;
  bool serveTts = false;
  bool serveMcp = false;
  bool sttReady = false;
  bool ttsReady = false;
  std::optional<QString> ttsEngine;
  bool mcpRunning = false;
  std::optional<QString> mcpUrl;
  QSet<QString> installedEngines;

  // The fields a copy replaces. `error` and `busy` are taken only from here:
  // a copy that does not name them clears them.
  struct Changes {
    std::optional<bool> connecting;
    std::optional<bool> connected;
    std::optional<QStringList> backends;
    std::optional<QStringList> models;
    std::optional<QMap<QString, QStringList>> modelsByBackend;
    std::optional<QMap<QString, QString>> cliStatus;
    std::optional<QStringList> keepWarm;
    std::optional<QStringList> loadedModels;
    std::optional<QString> error;
    std::optional<QString> busy;
    std::optional<bool> serveLlm;
    std::optional<bool> serveStt;
    std::optional<bool> serveTts;
    std::optional<bool> serveMcp;
    std::optional<bool> sttReady;
    std::optional<bool> ttsReady;
    std::optional<std::optional<QString>> ttsEngine;
    std::optional<bool> mcpRunning;
    std::optional<std::optional<QString>> mcpUrl;
    std::optional<QSet<QString>> installedEngines;
  };
  AiHostStatus copyWith(const Changes& changes) const;

  bool operator==(const AiHostStatus&) const = default;
};
