#pragma once

// A device of the user's that can be put into a group.

#include <QString>

struct GroupDeviceOption {
  QString id;    // never empty
  QString name;  // the device's own name, or its family's label and the id's tail
  QString kind;  // the family's REST resource name ("Extension", "Curtain", ...)

  bool operator==(const GroupDeviceOption&) const = default;
};
