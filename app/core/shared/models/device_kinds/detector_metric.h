#pragma once

// One value of a detector or sensor reading: where it stands in the reading,
// how it is labelled and how it is shown.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

class AppLocalizations;

struct DetectorMetric {
  // Tried in order: the camel form, then the Pascal form.
  QStringList keys;
  // Short English label; detectorMetricLabel localises it.
  QString label;
  // Appended to the number as it stands, leading blank included.
  QString unit;
  int decimals = 0;
  // A yes/no flag rather than a number.
  bool isBool = false;

  // The first of `keys` present in the reading with a value other than null.
  std::optional<QJsonValue> raw(const QJsonObject& reading) const;

  bool operator==(const DetectorMetric&) const = default;
};

// One value an alert rule may test.
struct DetectorMetricOption {
  QString key;
  QString label;
  // The rule tests true or false rather than comparing with a threshold.
  bool isBool = false;

  bool operator==(const DetectorMetricOption&) const = default;
};

// The display text of one reading value; none when the reading lacks it (or
// holds something no text can stand for: a list, a map, a number that is
// not finite). A text that is not a number is shown as it came, without unit.
std::optional<QString> detectorMetricValue(const AppLocalizations& l10n, const DetectorMetric& metric,
                                           const QJsonObject& reading);
QString detectorMetricLabel(const AppLocalizations& l10n, const DetectorMetric& metric);
QString detectorMetricOptionLabel(const AppLocalizations& l10n, const DetectorMetricOption& option);

// "alarm", else "Alarm": set only for true or a text that reads "true" in any case.
bool readAlarm(const QJsonObject& reading);
