#pragma once

// What the device page hands to each of its setting cards (firmware, deep
// sleep, automatic updates, voice assistant): the device as loaded, who is
// looking at it, and the page's own services for the few things the cards
// cannot do alone (the hub connection, a reload, the danger confirmation,
// the snack bar, the page-wide busy flag). The page hands a fresh copy after
// every load.

#include "core/shared/models/device_capabilities.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class SignalRService;

struct DeviceConfigCardContext {
  // The device id the page was opened for (also when no record matched).
  QString deviceId;
  // The kind's resource word: "Extension", "Temperature", "Cameras",
  // "FlameDetector", "GasDetector", "SmokeDetector", "Curtain", "GarageDoor",
  // "Window", "DoorRail", "Blind", "VoiceHub" or "Hub".
  QString kindWord;
  // The route's device type text as it was passed ("" when none).
  QString routeDeviceType;
  // The raw record of the device from the last load; empty for a device that
  // matched no record.
  QJsonObject record;
  // The record's title as the page shows it.
  QString deviceTitle;
  bool isOwner = true;
  bool frozen = false;

  // The page's own device-hub client; null when the page has none.
  QPointer<SignalRService> hub;
  // The page's hub connect; awaited before a hub request while not connected.
  std::function<QCoro::Task<>()> connectHub;
  // The page's full reload.
  std::function<QCoro::Task<>()> reload;
  // The page's danger confirmation; true only when confirmed.
  std::function<QCoro::Task<bool>(QString title, QString body)> confirm;
  // The app-wide snack bar.
  std::function<void(const QString& text)> showMessage;
  // The page-wide busy flag that disables the device operations.
  std::function<void(bool busy)> setBusy;

  // The route text trimmed and lower-cased.
  QString deviceTypeKey() const { return routeDeviceType.trimmed().toLower(); }
  // The resource word REST paths name the device by: the route text when it
  // is a plain resource name (a letter, then letters and digits), else the
  // kind's word.
  QString genericDeviceType() const;
  // The record's own capabilities, else what the route's type implies.
  DeviceCapabilities capabilities() const;
  // The record's text under a camel-case key or its Pascal form; "" when none.
  QString recordText(const QString& camelKey) const;
  // Through `showMessage`, else the app's snack bar (not reported).
  void show(const QString& text) const;
  void markBusy(bool busy) const {
    if (setBusy) setBusy(busy);
  }

  bool isHub() const { return kindWord == u"Hub"; }
  bool isVoiceHub() const { return kindWord == u"VoiceHub"; }
  bool isTemperature() const { return kindWord == u"Temperature"; }
};
