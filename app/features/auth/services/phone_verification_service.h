#pragma once

// The two calls that prove a phone number belongs to the signed-in user:
// ask for an SMS code and confirm it. REST failures reach the caller.

#include <QString>

#include <qcoro/qcorotask.h>

class PhoneVerificationService {
public:
  // POST "/phone/verify/request" {"phone"}; the answer's success flag.
  static QCoro::Task<bool> requestCode(QString phone);
  // POST "/phone/verify/confirm" {"phone", "code"}; the answer's success flag.
  static QCoro::Task<bool> confirmCode(QString phone, QString code);
};
