#include "features/ai_host/domain/device_resources.h"

#include "core/shared/utils/number_text.h"
#include "l10n/keys/ai.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

std::optional<qint64> devResUsed(std::optional<qint64> total, std::optional<qint64> avail) {
  if (!total || !avail) return std::nullopt;
  return std::clamp<qint64>(*total - *avail, 0, std::max<qint64>(*total, 0));
}

std::optional<double> devResFrac(std::optional<qint64> total, std::optional<qint64> used) {
  if (!total || *total <= 0 || !used) return std::nullopt;
  return double(*used) / double(*total);
}

}  // namespace

std::optional<qint64> DeviceResources::ramUsedMb() const { return devResUsed(ramTotalMb, ramAvailMb); }
std::optional<double> DeviceResources::ramUsedFrac() const { return devResFrac(ramTotalMb, ramUsedMb()); }
std::optional<qint64> DeviceResources::diskUsedMb() const { return devResUsed(diskTotalMb, diskFreeMb); }
std::optional<double> DeviceResources::diskUsedFrac() const { return devResFrac(diskTotalMb, diskUsedMb()); }

bool DeviceResources::isEmpty() const {
  return !ramTotalMb && !ramAvailMb && !diskTotalMb && !diskFreeMb && !cpuUsage && !gpu && !netRxKBps &&
         !netTxKBps;
}

qint64 roundHalfAway(double value) { return qint64(std::round(value)); }

std::optional<qint64> bytesToMb(std::optional<qint64> bytes) {
  if (!bytes || *bytes <= 0) return std::nullopt;
  return roundHalfAway(double(*bytes) / 1048576.0);
}

QString GateResult::reason() const {
  using resource_format::gateSize;
  switch (shortfall) {
    case Shortfall::disk:
      return QStringLiteral("Needs ~%1 free disk; only %2 left.").arg(gateSize(needMb), gateSize(haveMb));
    case Shortfall::ram:
      return QStringLiteral("Needs ~%1 RAM to run; this device has %2.").arg(gateSize(needMb), gateSize(haveMb));
    case Shortfall::none:
      break;
  }
  return {};
}

QString GateResult::reasonL10n(const AppLocalizations& t) const {
  using resource_format::gateSize;
  switch (shortfall) {
    case Shortfall::disk:
      return t.text(tx::aiGateDiskShort, gateSize(needMb), gateSize(haveMb));
    case Shortfall::ram:
      return t.text(tx::aiGateRamShort, gateSize(needMb), gateSize(haveMb));
    case Shortfall::none:
      break;
  }
  return {};
}

const GateResult& ResourceGate::passing() {
  static const GateResult ok;
  return ok;
}

GateResult ResourceGate::check(const DeviceResources& sample, std::optional<qint64> diskNeedMb,
                               std::optional<qint64> ramNeedMb) {
  if (diskNeedMb && sample.diskFreeMb) {
    const qint64 required = roundHalfAway(double(*diskNeedMb) * 1.15);
    if (*sample.diskFreeMb < required)
      return GateResult{false, GateResult::Shortfall::disk, *diskNeedMb, *sample.diskFreeMb};
  }
  if (ramNeedMb && sample.ramTotalMb && *sample.ramTotalMb < *ramNeedMb)
    return GateResult{false, GateResult::Shortfall::ram, *ramNeedMb, *sample.ramTotalMb};
  return passing();
}

namespace resource_format {

namespace {
// A figure in the digits and decimal sign of the language in effect; the
// units' symbols are the same in every language.
QString figure(double value, int decimals) { return NumberText::decimal(QLocale().name(), value, decimals); }
}  // namespace

QString gateSize(qint64 mb) {
  if (mb < 1024) return figure(double(mb), 0) + QStringLiteral(" MB");
  if (mb % 1024 == 0) return figure(double(mb / 1024), 0) + QStringLiteral(" GB");
  return figure(double(mb) / 1024.0, 1) + QStringLiteral(" GB");
}

QString panelSize(std::optional<qint64> mb) {
  if (!mb) return QStringLiteral("—");
  if (*mb < 1024) return figure(double(*mb), 0) + QStringLiteral(" MB");
  const double gb = double(*mb) / 1024.0;
  if (gb < 10.0) return figure(gb, 1) + QStringLiteral(" GB");
  return figure(double(roundHalfAway(gb)), 0) + QStringLiteral(" GB");
}

QString rate(std::optional<double> kbps) {
  if (!kbps) return QStringLiteral("—");
  if (*kbps >= 1024.0) return figure(*kbps / 1024.0, 1) + QStringLiteral(" MB/s");
  return figure(double(roundHalfAway(*kbps)), 0) + QStringLiteral(" KB/s");
}

Tone meterTone(std::optional<double> fraction) {
  if (!fraction) return Tone::muted;
  if (*fraction > 0.9) return Tone::danger;
  if (*fraction > 0.75) return Tone::warning;
  return Tone::success;
}

}  // namespace resource_format
