#pragma once

// The table of every kind that reports readings and can raise an alert: the
// safety detectors, then the sensor kinds. Screens that work on any detector
// or sensor are driven by it instead of knowing the kinds themselves.

#include "core/shared/models/device_kinds/detector_metric.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <optional>

class AppLocalizations;

struct DetectorTypeMeta {
  // The name of its DetectorKind or SensorKind value ("smoke", "waterFlow").
  QString id;
  // The resource name; the kind's REST paths begin with it.
  QString controller;
  QString idParam;
  QString listKey;
  QString nameKey;
  // English display name; detectorTypeLabel localises it.
  QString label;
  // In menu order.
  QList<DetectorMetricOption> ruleOptions;
  // In display order.
  QList<DetectorMetric> metrics;
};

// Built on first use and never changed: smoke, gas, flame, then every sensor
// kind in enumeration order except the hub.
const QList<DetectorTypeMeta>& kDetectorTypes();

// Compared exactly.
const DetectorTypeMeta* detectorTypeById(const std::optional<QString>& id);
// A loosely written type from a route argument: case, blanks and punctuation
// are ignored, and a detector may carry a "Detector" suffix.
const DetectorTypeMeta* detectorTypeFromArg(const QVariant& arg);
// The flame row.
const DetectorTypeMeta& defaultDetectorType();

QString detectorTypeLabel(const AppLocalizations& l10n, const DetectorTypeMeta& type);
