#pragma once

// The panel at the top of the device configuration page: the kind's icon
// in the device's state colour, the title, the online or offline pill, the
// shared pill for a device of someone else, and the kind's subtitle.

#include "core/design_system/hv_surface.h"

#include <QString>

struct DeviceConfigHeroModel {
  QString title;
  QString subtitle;
  QString iconAsset;
  bool alive = false;
  bool shared = false;
};

class DeviceConfigHero : public HvSurface {
  Q_OBJECT
public:
  explicit DeviceConfigHero(const DeviceConfigHeroModel& model, QWidget* parent = nullptr);
};
