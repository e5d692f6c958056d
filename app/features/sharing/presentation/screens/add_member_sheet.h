#pragma once

// The sheet that adds a person to a home: an e-mail address or a
// connection's user id, a role, and for a guest an optional time window.
// Closes with true once the backend added the member.

#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

class AddMemberSheet {
public:
  static QCoro::Task<bool> show(QWidget* context, QString homeId);
};
