#pragma once

// The ways a program of ours is ended from outside, for tables of cases.

#include <csignal>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace EndSignals {

struct Case {
  const char* name;
  int signal;
  bool handled;  // the program can quit and run its destructors
};

inline const Case kCases[] = {
    {"Sigterm", SIGTERM, true},
    {"Sigint", SIGINT, true},
    {"Sighup", SIGHUP, true},
    // Nothing of the program runs: its children end through their death signal.
    {"Sigkill", SIGKILL, false},
};

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
inline std::string name(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

}  // namespace EndSignals
