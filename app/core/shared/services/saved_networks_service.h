#pragma once

// Wi-Fi networks the user has given a password for, so adding a device can
// fill it in. Kept in secure storage, newest additions first.

#include "core/shared/utils/ordered_json.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct SavedNetwork {
  QString ssid;
  QString password;
  QDateTime addedAt;  // UTC
  std::optional<QDateTime> lastUsedAt;

  // Absent for anything but an object with a non-blank "ssid". Times that do
  // not parse: addedAt becomes `now`, lastUsedAt absent.
  static std::optional<SavedNetwork> fromJson(const QJsonValue& json, const QDateTime& now);
  OrderedJson toJson() const;
  SavedNetwork copyWith(std::optional<QString> ssid = std::nullopt, std::optional<QString> password = std::nullopt,
                        std::optional<QDateTime> addedAt = std::nullopt,
                        std::optional<QDateTime> lastUsedAt = std::nullopt) const;

  bool operator==(const SavedNetwork&) const = default;
};

// No operation throws: a read that fails answers nothing, and a change says
// whether the store took it. Names are compared exactly after trimming, so
// two names that differ in case are two networks.
class SavedNetworksService {
public:
  static constexpr const char* storageKey = "saved_wifi_networks_v1";

  // Empty when nothing is stored, the stored text is not a JSON array, or the
  // store fails.
  static QCoro::Task<QList<SavedNetwork>> list();
  static QCoro::Task<std::optional<SavedNetwork>> get(QString ssid);
  // A known name keeps its place and addedAt; a new one goes first. False
  // when the list could not be read or written (a locked or missing keyring
  // fails within the store's time limit), or the name is blank.
  static QCoro::Task<bool> save(QString ssid, QString password);
  // True when the store took the list without the name.
  static QCoro::Task<bool> remove(QString ssid);

private:
  static QList<SavedNetwork> decode(const std::optional<QString>& stored);
  // nullopt when the store could not be read: a caller must not write then,
  // or it would replace networks it never saw.
  static QCoro::Task<std::optional<QList<SavedNetwork>>> readStored();
  static QCoro::Task<bool> write(QList<SavedNetwork> networks);
};
