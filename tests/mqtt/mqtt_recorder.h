/*
 * Turns handler calls into lines of text that tests can compare with a plain string list. A test
 * hands the set from handlers() to the router or the service, each callback formats its arguments
 * and appends one line to the shared list, and the test then reads or clears that list. The static
 * helpers fix the spelling of values, so expected lines can be built with the same code.
 */
#pragma once

// A handler set that writes every call as one line of text, so tests compare
// what was delivered, in order, at a glance.

#include "core/services/mqtt/mqtt_routing.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The callbacks hold a pointer to this recorder, so it has to outlive every call made through a
// set it handed out.
struct MqttRecorder {
  explicit MqttRecorder(QString prefix = {}) : name(std::move(prefix)) {}

  QString name;
  QStringList calls;
  QObject owner;  // registrations made for this recorder end with it

  // A missing reading is written as "-", so a temperature of 21.5 without humidity ends in "21.5
  // -".
  static QString num(std::optional<double> v) { return v ? QString::number(*v) : QStringLiteral("-"); }
  // QJsonObject keeps its keys sorted, so the text does not depend on the order in the payload.
  static QString json(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }
  static QString yes(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

  // The prefix tells recorders apart: "dashboard" turns "alive P1 true" into "dashboard:alive P1
  // true".
  void add(const QString& line) { calls.append(name.isEmpty() ? line : name + u':' + line); }

  // Every callback, or only the three required ones.
  MqttDeviceHandlers handlers(bool all = true) {
    MqttDeviceHandlers h;
    h.onAlive = [this](const QString& d, bool a) { add("alive " + d + ' ' + yes(a)); };
    h.onSocket = [this](const QString& d, const QString& s, bool on) { add("socket " + d + ' ' + s + ' ' + yes(on)); };
    h.onConnectionState = [this](bool c) { add("connection " + yes(c)); };
    if (!all) return h;
    h.onTemperature = [this](const QString& d, std::optional<double> t, std::optional<double> hu) {
      add("temperature " + d + ' ' + num(t) + ' ' + num(hu));
    };
    h.onTemperatureAlive = [this](const QString& d, bool a) { add("temperatureAlive " + d + ' ' + yes(a)); };
    h.onDetectorReading = [this](const QString& k, const QString& d, const QJsonObject& r) {
      add("detector " + k + ' ' + d + ' ' + json(r));
    };
    // The brackets keep an empty kind visible, as in "detectorAlive [] A1 true".
    h.onDetectorAlive = [this](const QString& k, const QString& d, bool a) {
      add("detectorAlive [" + k + "] " + d + ' ' + yes(a));
    };
    h.onCoverReading = [this](const QString& k, const QString& d, const QJsonObject& r) {
      add("cover " + k + ' ' + d + ' ' + json(r));
    };
    h.onCoverAlive = [this](const QString& k, const QString& d, bool a) {
      add("coverAlive [" + k + "] " + d + ' ' + yes(a));
    };
    h.onVoiceHub = [this](const QString& d, const QJsonObject& r) { add("voiceHub " + d + ' ' + json(r)); };
    h.onVoiceHubAlive = [this](const QString& d, bool a) { add("voiceHubAlive " + d + ' ' + yes(a)); };
    return h;
  }

  // The five calls of a liveness message, in their order.
  static QStringList aliveFanOut(const QString& device, bool alive, const QString& detector = {},
                                 const QString& cover = {}) {
    // An empty kind stands for a device that has no remembered detector or cover.
    const QString a = yes(alive);
    return {"alive " + device + ' ' + a, "temperatureAlive " + device + ' ' + a, "voiceHubAlive " + device + ' ' + a,
            "detectorAlive [" + detector + "] " + device + ' ' + a, "coverAlive [" + cover + "] " + device + ' ' + a};
  }
};
