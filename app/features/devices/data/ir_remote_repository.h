#pragma once

// One infrared remote as the remote screen needs it (its controller, label,
// key names and which keys have a stored signal), and storing a learned
// signal under one of its keys.

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

struct IrRemoteRecord {
  QString controllerId;
  std::optional<QString> label;  // none when the backend gave none
  QStringList keys;
  QSet<QString> learnedKeys;
};

struct IrLearnedSignal {
  QString key;
  QString protocol;
  QString dataHex;
  int nbits = 0;
};

class IrRemoteRepository {
public:
  // A remote id can stand as one path segment: not empty and free of path,
  // query and fragment characters and of "..".
  static bool isUsableId(const QString& irId);

  // GET "/IR/device" with the id as a query value.
  static QCoro::Task<IrRemoteRecord> load(QString irId);
  // PUT "/IR/devices/{irId}/learned"; an unusable id fails without a request.
  static QCoro::Task<> storeLearned(QString irId, IrLearnedSignal signal);

  // The answer's data read leniently.
  static IrRemoteRecord fromData(const QJsonObject& data);
};
