#pragma once

// The requests of the device pages' cards and editors: configuration,
// freezing, firmware, socket and IR schedules, alert rules and the voice
// hubs. Each sends one request as the page asks for it; failures reach the
// caller.

#include "core/shared/services/api/api_client.h"
#include "core/shared/utils/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

namespace DeviceControlApi {

// A device list read from `listPath` for the user (the kinds without a
// helper of their own), and the hub list.
QCoro::Task<ApiResponse> kindList(QString listPath, QString userId);
QCoro::Task<ApiResponse> hubs();
// The strip list as "/Extension/getByUserId" answers it, and one strip's
// sockets: the fallbacks for strips listed without their sockets.
QCoro::Task<ApiResponse> stripList(QString userId);
QCoro::Task<ApiResponse> stripSockets(QString userId, QString extensionId);
// The signed-in user's record, for the e-mail and phone alert actions.
QCoro::Task<ApiResponse> user(QString userId);

// PUT `body` to a kind's update path; DELETE a device under `idParam`.
QCoro::Task<> update(QString path, ApiQuery query, OrderedJson body);
QCoro::Task<> remove(QString path, QString userId, QString idParam, QString deviceId);
// `resource` is the kind's word in "/Device/<resource>/…".
QCoro::Task<ApiResponse> freezeState(QString resource, QString deviceId);
QCoro::Task<> setFrozen(QString resource, QString deviceId, bool frozen);

QCoro::Task<ApiResponse> firmwareVersions(QString userId);
// Where a firmware image is downloaded from (the page fetches it itself).
QUrl firmwareDownloadUrl(const QString& deviceId, const QString& version, const QString& deviceType);

QCoro::Task<ApiResponse> socketSchedule(QString userId, QString extensionId, QString socketId);
QCoro::Task<ApiResponse> saveSocketSchedule(QString userId, OrderedJson body);
QCoro::Task<ApiResponse> irDevice(QString irId);
QCoro::Task<> saveIrSchedule(QString userId, OrderedJson body);

// A kind's alert rules: `path` takes the user and the device under `idParam`;
// a save PUTs `body` for the user.
QCoro::Task<ApiResponse> alertRules(QString path, QString idParam, QString deviceId, QString userId);
QCoro::Task<ApiResponse> saveAlertRules(QString path, QString userId, OrderedJson body);

QCoro::Task<ApiResponse> voiceAssistantConfig(QString deviceId);
QCoro::Task<> setVoiceAssistantConfig(QString deviceId, OrderedJson body);
QCoro::Task<QList<QJsonObject>> voiceHubs(QString userId);
QCoro::Task<> setVoiceHubSettings(QString userId, QString deviceId, QString wakeWord, QString voice, int volume,
                                  bool muted);
QCoro::Task<ApiResponse> voiceHubRules(QString userId, QString voiceHubId);
QCoro::Task<> saveVoiceHubRules(QString userId, QString voiceHubId, OrderedJson rules, bool enabled);
QCoro::Task<> sendVoiceHubCommand(QString userId, QString voiceHubId, QJsonObject payload);

}  // namespace DeviceControlApi
