#include "features/local_ai/domain/picker_order.h"

#include <QRegularExpression>

#include <algorithm>

namespace localai {

int versionKeyOf(const ModelEntry& entry) {
  QString text = (entry.id + QLatin1Char(' ') + entry.name).toLower();
  static const QRegularExpression kParams(QStringLiteral("\\b\\d+(\\.\\d+)?\\s*[bm]\\b"));
  static const QRegularExpression kQuant(QStringLiteral("\\bq\\d+(_\\d+)?\\b"));
  static const QRegularExpression kInt(QStringLiteral("\\bint\\d+\\b"));
  static const QRegularExpression kVersion(QStringLiteral("[a-z][-\\s]?(\\d+)"));
  text.replace(kParams, QStringLiteral(" ")).replace(kQuant, QStringLiteral(" ")).replace(kInt, QStringLiteral(" "));
  const QRegularExpressionMatch match = kVersion.match(text);
  if (!match.hasMatch()) return 0;
  const int n = match.captured(1).toInt();
  return n <= 30 ? n : 0;
}

bool fitsDeviceMemory(const ModelEntry& entry, std::optional<qint64> deviceRamMb, std::optional<qint64> measuredMb) {
  const qint64 need = measuredMb ? *measuredMb : entry.estimatedRuntimeMb();
  return !(need > 0 && deviceRamMb && *deviceRamMb < need);
}

QList<PickerEntry> sortPickerEntries(const QList<ModelEntry>& entries, std::optional<qint64> deviceRamMb,
                                     const std::optional<QHash<QString, bool>>& installed, ModelTask task,
                                     const QList<ModelTask>& extraTasks,
                                     const std::optional<QHash<QString, qint64>>& measuredRuntimeMbById) {
  struct Keyed {
    PickerEntry item;
    bool installed;
    int rank;
    QString publisher;
    int version;
  };
  QList<Keyed> kept;
  for (const ModelEntry& entry : entries) {
    bool serves = entry.supports(task);
    for (ModelTask extra : extraTasks) serves = serves || entry.supports(extra);
    if (!serves) continue;
    std::optional<qint64> measured;
    if (measuredRuntimeMbById && measuredRuntimeMbById->contains(entry.id)) measured = measuredRuntimeMbById->value(entry.id);
    if (!fitsDeviceMemory(entry, deviceRamMb, measured)) continue;
    const QString publisher = entry.publisher.toLower();
    const int rank = publisher.contains(QLatin1String("google")) || publisher.contains(QLatin1String("litert-community")) ? 0 : 1;
    kept.append(Keyed{PickerEntry{entry, measured}, installed && installed->value(entry.id, false), rank, publisher,
                      versionKeyOf(entry)});
  }
  const bool byInstalled = installed.has_value();
  std::stable_sort(kept.begin(), kept.end(), [byInstalled](const Keyed& a, const Keyed& b) {
    if (byInstalled && a.installed != b.installed) return a.installed;
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.publisher != b.publisher) return a.publisher < b.publisher;
    if (a.version != b.version) return a.version > b.version;
    return a.item.entry.sizeMb < b.item.entry.sizeMb;
  });
  QList<PickerEntry> out;
  out.reserve(kept.size());
  for (const Keyed& k : kept) out.append(k.item);
  return out;
}

}  // namespace localai
