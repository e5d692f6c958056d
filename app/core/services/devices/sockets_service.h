#pragma once

// The sockets of a power strip on the backend.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

struct SocketItem {
  QString id;
  QString socketName;
  QString name;
  int pinNumber = 0;

  // `position` counts from 1 and stands in for what the answer leaves out.
  static SocketItem fromJson(const QJsonObject& obj, int position);
  bool operator==(const SocketItem&) const = default;
};

class SocketsService {
public:
  static constexpr int maxPin = 8;

  // Fails with ApiException when the list, or one of its elements, has another shape.
  static QCoro::Task<QList<SocketItem>> getByExtensionId(QString userId, QString extensionId);
  // New sockets are added switched on. Throws std::invalid_argument on an
  // empty extension id, before any request.
  static QCoro::Task<> add(QString userId, QString extensionId, QString icon, QString pinNumber, QString socketName);
  // The pin is clamped to 0..8.
  static QCoro::Task<> update(QString userId, QString extensionId, QString socketId, int pinNumber,
                              QString socketName, bool status);
  static QCoro::Task<> updateIcon(QString userId, QString extensionId, QString socketId, QString icon);
  static QCoro::Task<> deleteSocket(QString userId, QString extensionId, QString socketId);
};
