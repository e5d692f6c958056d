#include "features/local_ai/domain/picker_order.h"

#include <QHash>

#include <algorithm>

namespace localai {

namespace {

// The name is read as a person would: the parameter count ("7b", "1.5 b",
// "270m"), the quantisation ("q4_0", "int4") are not the generation, and the
// first number after a letter ("gemma-3", "qwen2.5") is. Words are ASCII
// letters, digits and '_', as in a regular expression's \b.
bool versionWordChar(char16_t u) {
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}
bool versionDigit(char16_t u) { return u >= '0' && u <= '9'; }
bool versionSpace(char16_t u) { return u == ' ' || (u >= 9 && u <= 13); }

struct VersionText {
  const QString& s;
  char16_t at(qsizetype i) const { return i >= 0 && i < s.size() ? s.at(i).unicode() : 0; }
  bool startsWord(qsizetype i) const { return i == 0 || !versionWordChar(at(i - 1)); }
  bool endsWord(qsizetype i) const { return i >= s.size() || !versionWordChar(at(i)); }
  qsizetype digitsFrom(qsizetype i) const {
    while (versionDigit(at(i))) ++i;
    return i;
  }
};

// Each returns where the word that starts at `i` ends, or -1 when none starts there.
// "7b", "1.5b", "7 b", "270m".
qsizetype versionParamsAt(const VersionText& t, qsizetype i) {
  if (!versionDigit(t.at(i)) || !t.startsWord(i)) return -1;
  qsizetype j = t.digitsFrom(i);
  if (t.at(j) == '.' && versionDigit(t.at(j + 1))) j = t.digitsFrom(j + 1);
  while (versionSpace(t.at(j))) ++j;
  if (t.at(j) != 'b' && t.at(j) != 'm') return -1;
  return t.endsWord(j + 1) ? j + 1 : -1;
}
// "q4", "q4_0".
qsizetype versionQuantAt(const VersionText& t, qsizetype i) {
  if (t.at(i) != 'q' || !t.startsWord(i) || !versionDigit(t.at(i + 1))) return -1;
  qsizetype j = t.digitsFrom(i + 1);
  if (t.at(j) == '_' && versionDigit(t.at(j + 1))) j = t.digitsFrom(j + 1);
  return t.endsWord(j) ? j : -1;
}
// "int4", "int8".
qsizetype versionIntAt(const VersionText& t, qsizetype i) {
  if (t.at(i) != 'i' || t.at(i + 1) != 'n' || t.at(i + 2) != 't' || !t.startsWord(i) || !versionDigit(t.at(i + 3)))
    return -1;
  const qsizetype j = t.digitsFrom(i + 3);
  return t.endsWord(j) ? j : -1;
}

// `s` with each word `at` finds, left to right, put as one space.
template <typename At>
QString versionBlankOut(const QString& s, At at) {
  const VersionText t{s};
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size();) {
    const qsizetype end = at(t, i);
    if (end > i) {
      out += u' ';
      i = end;
    } else {
      out += s.at(i);
      ++i;
    }
  }
  return out;
}

// The generation read from a model's lowered id and name.
int versionKeyOfText(const QString& lowered) {
  const QString text =
      versionBlankOut(versionBlankOut(versionBlankOut(lowered, versionParamsAt), versionQuantAt), versionIntAt);
  const VersionText t{text};
  // The first letter followed, after at most one '-' or space, by digits: those digits, up to 30.
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = t.at(i);
    if (c < 'a' || c > 'z') continue;
    qsizetype from = i + 1;
    if ((t.at(from) == '-' || versionSpace(t.at(from))) && versionDigit(t.at(from + 1))) ++from;
    else if (!versionDigit(t.at(from))) continue;
    int n = 0;
    for (qsizetype j = from; versionDigit(t.at(j)); ++j) {
      n = n * 10 + (t.at(j) - '0');
      if (n > 30) return 0;
    }
    return n;
  }
  return 0;
}

}  // namespace

int versionKeyOf(const ModelEntry& entry) {
  // The picker orders the whole catalogue on every open: each id and name
  // is read once for the process (the answer depends on the text alone).
  static QHash<QString, int> known;
  const QString key = entry.id + QLatin1Char(' ') + entry.name;
  if (const auto found = known.constFind(key); found != known.constEnd()) return *found;
  const int version = versionKeyOfText(key.toLower());
  if (known.size() >= 4096) known.clear();
  known.insert(key, version);
  return version;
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
