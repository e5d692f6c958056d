#pragma once

// Lines and events in test failures, by their text forms.

#include "features/phone_lines/domain/phone_line.h"

#include <ostream>

inline void PrintTo(const PhoneLine& line, std::ostream* os) { *os << line.toString().toStdString(); }
inline void PrintTo(const PhoneLineEvent& event, std::ostream* os) {
  *os << event.toString().toStdString() << " with " << event.line.toString().toStdString();
}
