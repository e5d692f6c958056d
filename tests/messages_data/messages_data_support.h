#pragma once

// Small helpers of the messaging data tests.

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <string>

namespace MessagesDataTest {
// A JSON null, as payloads carry it.
inline QVariant null() { return QVariant::fromValue(nullptr); }
// A row for failure messages.
inline std::string describe(const QVariantMap& row) {
  return QJsonDocument(QJsonObject::fromVariantMap(row)).toJson(QJsonDocument::Compact).toStdString();
}
}  // namespace MessagesDataTest
