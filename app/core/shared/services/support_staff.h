#pragma once

// Whether the signed-in account is one of the support team's, which the
// drawer asks before it offers the support console. The support console's
// module answers; without it, nobody is.

#include "core/di/layer_port.h"

#include <qcoro/qcorotask.h>

class SupportStaff {
public:
  virtual ~SupportStaff() = default;
  virtual QCoro::Task<bool> isStaffAccount() = 0;

  static SupportStaff& current();
};

class NoSupportStaff final : public SupportStaff {
public:
  QCoro::Task<bool> isStaffAccount() override { co_return false; }
};

inline SupportStaff& SupportStaff::current() { return LayerPort<SupportStaff>::current<NoSupportStaff>(); }
