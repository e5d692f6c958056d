/*
 * Turns typed phone text into a country and national digits, checks those digits and lays them out
 * from table patterns. Validation, E.164 and both formatters drop the trunk prefix through one
 * shared step, so they agree on the digits they work with. Validity is judged over the whole group
 * of countries that share a dial code, so a number typed under one member passes when it belongs
 * to another. Regexes, slot widths and lookup indexes are built on demand, kept in function
 * statics and handed out by reference.
 */
#include "core/phone/phone_number.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <unordered_map>

namespace {

// Every table pattern is compiled once, on first use, for the life of the
// process: parsing and validating run on every keystroke.
const QRegularExpression& phoneCachedRegex(const QString& key, const QString& pattern) {
  // Node-based: references handed out stay valid as the cache grows.
  static std::unordered_map<QString, QRegularExpression> cache;
  auto it = cache.find(key);
  if (it == cache.end()) {
    QRegularExpression re(pattern);
    // Compiles now rather than at some later match, so the cost falls once, when the entry is
    // made.
    re.optimize();
    it = cache.emplace(key, std::move(re)).first;
  }
  return it->second;
}

const QRegularExpression& phoneFullMatch(const QString& pattern) {
  // The first character of the key keeps the two anchorings of one pattern apart in the shared
  // cache. anchoredPattern() adds only a non-capturing group, so the pattern's own groups keep
  // their numbers for "$1" and up.
  return phoneCachedRegex(QLatin1Char('=') + pattern, QRegularExpression::anchoredPattern(pattern));
}

const QRegularExpression& phonePrefixMatch(const QString& pattern) {
  // The group makes the anchor cover all alternatives: without it "20|3" would anchor the 20 but
  // find the 3 anywhere.
  return phoneCachedRegex(QLatin1Char('^') + pattern, QStringLiteral("\\A(?:") + pattern + QLatin1Char(')'));
}

// Holds pointers into the country table, so the table's rows must stay in place for as long as the
// indexes do.
struct PhoneIndexes {
  QHash<QString, const PhoneCountry*> byIso;
  QHash<QString, QList<const PhoneCountry*>> byDial;
};

const PhoneIndexes& phoneIndexes() {
  static const PhoneIndexes indexes = [] {
    PhoneIndexes built;
    for (const PhoneCountry& row : phoneCountries()) {
      built.byIso.insert(row.iso, &row);
      built.byDial[row.dialCode].append(&row);
    }
    // parse() falls back to the first row of a group, so the main row has to lead.
    for (auto& group : built.byDial) {
      std::stable_sort(group.begin(), group.end(), [](const PhoneCountry* a, const PhoneCountry* b) {
        return a->isMainForCode && !b->isMainForCode;
      });
    }
    return built;
  }();
  return indexes;
}

bool phoneIsLayoutSeparator(QChar c) {
  return c.isSpace() || c == QLatin1Char('-') || c == QLatin1Char('(') || c == QLatin1Char(')') ||
         c == QLatin1Char('.');
}

// "$n" replaced from the highest group down, so "$1" never eats the start of "$12".
QString phoneFillTemplate(QString text, int groups, const std::function<QString(int)>& piece) {
  for (int n = groups; n >= 1; --n) text.replace(QLatin1Char('$') + QString::number(n), piece(n));
  return text;
}

}  // namespace

QString HalvixPhone::digitsOnly(const QString& text) {
  QString digits;
  digits.reserve(text.size());
  for (QChar c : text) {
    // Compared by range because QChar::isDigit() also accepts digits of other scripts, which the
    // "+" form cannot carry.
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
  }
  return digits;
}

bool HalvixPhone::matches(const PhoneCountry& country, const QString& digits) {
  if (digits.isEmpty()) return false;
  // A mobile number counts as valid even when the national pattern does not cover it.
  if (!country.mobilePattern.isEmpty() && phoneFullMatch(country.mobilePattern).match(digits).hasMatch()) return true;
  return phoneFullMatch(country.nationalPattern).match(digits).hasMatch();
}

bool HalvixPhone::matchesMobile(const PhoneCountry& country, const QString& digits) {
  if (digits.isEmpty()) return false;
  // Without a mobile pattern the national one stands in, so each valid number of such a country
  // counts as mobile.
  const QString& pattern = country.mobilePattern.isEmpty() ? country.nationalPattern : country.mobilePattern;
  return phoneFullMatch(pattern).match(digits).hasMatch();
}

const QList<const PhoneCountry*>& HalvixPhone::forDialCode(const QString& dialCode) {
  // Gives unknown codes something lasting to refer to, since the caller receives a reference.
  static const QList<const PhoneCountry*> none;
  const auto& byDial = phoneIndexes().byDial;
  auto it = byDial.constFind(dialCode);
  return it == byDial.constEnd() ? none : *it;
}

const PhoneCountry* HalvixPhone::byIso(const std::optional<QString>& iso) {
  if (!iso) return nullptr;
  // Only the query is upper-cased; the keys stay as the table spells them, so the rows must use
  // capitals.
  return phoneIndexes().byIso.value(iso->toUpper(), nullptr);
}

const PhoneCountry& HalvixPhone::defaultCountry(const std::optional<QString>& iso) {
  if (const PhoneCountry* row = byIso(iso)) return *row;
  if (const PhoneCountry* row = byIso(QStringLiteral("GB"))) return *row;
  return phoneCountries().first();
}

QString HalvixPhone::stripTrunkPrefix(const PhoneCountry& country, const QString& text) {
  const QString digits = digitsOnly(text);
  if (country.trunkPrefix.isEmpty() || !digits.startsWith(country.trunkPrefix)) return digits;
  const QString rest = digits.mid(country.trunkPrefix.size());
  // The prefix alone is kept: with trunk prefix "0", a first typed "0" stays visible instead of
  // vanishing.
  if (rest.isEmpty()) return digits;
  // The leading digit belongs to the number when only the whole number is valid.
  if (matches(country, digits) && !matches(country, rest)) return digits;
  return rest;
}

PhoneParseResult HalvixPhone::result(const PhoneCountry& country, const QString& national) {
  PhoneParseResult out;
  out.country = &country;
  out.nationalNumber = national;
  // The whole group decides both flags, while out.country stays the row passed in.
  const auto& group = forDialCode(country.dialCode);
  out.isValid = !national.isEmpty() &&
                std::any_of(group.begin(), group.end(), [&](const PhoneCountry* r) { return matches(*r, national); });
  out.isMobile = std::any_of(group.begin(), group.end(),
                             [&](const PhoneCountry* r) { return matchesMobile(*r, national); });
  return out;
}

PhoneParseResult HalvixPhone::parse(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return {};
  bool international = trimmed.startsWith(QLatin1Char('+'));
  QString digits = digitsOnly(trimmed);
  if (digits.isEmpty()) return {};
  if (!international && digits.startsWith(QLatin1String("00"))) {
    digits = digits.mid(2);
    international = true;
  }
  if (!international) {
    PhoneParseResult out;
    out.nationalNumber = digits;
    return out;
  }
  // Longest code first, and at least one digit must remain after it: for "+44" only "4" is looked
  // up. The first length with rows settles the result; shorter codes are not tried after it.
  for (int length = 3; length >= 1; --length) {
    if (length >= digits.size()) continue;
    const auto& rows = forDialCode(digits.left(length));
    if (rows.isEmpty()) continue;
    const QString rest = digits.mid(length);
    for (const PhoneCountry* row : rows) {
      if (matches(*row, rest)) return result(*row, rest);
    }
    // Second pass for numbers written with the trunk prefix after the dial code, as in "+44
    // (0)20…". It runs after all rows have seen the digits unchanged, so a leading digit that
    // belongs to the number is not cut off.
    for (const PhoneCountry* row : rows) {
      const QString stripped = stripTrunkPrefix(*row, rest);
      if (stripped == rest || stripped.isEmpty()) continue;
      if (matches(*row, stripped)) return result(*row, stripped);
    }
    // Here all rows have failed matches(), so both flags come out false; the country is still
    // reported.
    return result(*rows.first(), rest);
  }
  return {};
}

bool HalvixPhone::isValidE164(const std::optional<QString>& text) {
  // A missing value becomes empty text, which parses to no country and so fails below, as does a
  // number with neither "+" nor "00".
  const PhoneParseResult parsed = parse(text.value_or(QString()));
  return parsed.country && parsed.isValid && parsed.isMobile;
}

bool HalvixPhone::lengthOk(const PhoneCountry& country, int length) {
  // With no lengths listed any length passes, so validate() answers notAllocated rather than
  // wrongLength.
  if (country.nationalLengths.isEmpty() && country.mobileLengths.isEmpty()) return true;
  return country.nationalLengths.contains(length) || country.mobileLengths.contains(length);
}

std::optional<PhoneInvalidReason> HalvixPhone::validate(const PhoneCountry& country, const QString& text,
                                                        bool mobileRequired) {
  const QString digits = stripTrunkPrefix(country, text);
  if (digits.isEmpty()) return PhoneInvalidReason::empty;
  const auto& group = forDialCode(country.dialCode);
  if (std::any_of(group.begin(), group.end(), [&](const PhoneCountry* r) { return matches(*r, digits); })) {
    if (mobileRequired &&
        std::none_of(group.begin(), group.end(), [&](const PhoneCountry* r) { return matchesMobile(*r, digits); })) {
      return PhoneInvalidReason::notMobile;
    }
    return std::nullopt;
  }
  const int length = int(digits.size());
  if (std::any_of(group.begin(), group.end(), [&](const PhoneCountry* r) { return lengthOk(*r, length); })) {
    return PhoneInvalidReason::notAllocated;
  }
  return PhoneInvalidReason::wrongLength;
}

QString HalvixPhone::toE164(const PhoneCountry& country, const QString& text) {
  const QString digits = stripTrunkPrefix(country, text);
  if (digits.isEmpty()) return {};
  return QLatin1Char('+') + country.dialCode + digits;
}

bool HalvixPhone::leadingDigitsMatch(const PhoneFormatRule& rule, const QString& digits) {
  if (rule.leadingDigits.isEmpty()) return true;
  // Only the last entry is consulted, and it need match just the start of the digits, so longer
  // input still qualifies.
  return phonePrefixMatch(rule.leadingDigits.last()).match(digits).hasMatch();
}

QString HalvixPhone::withNationalPrefix(const PhoneFormatRule& rule) {
  if (rule.nationalPrefixRule.isEmpty()) return rule.format;
  QString out = rule.format;
  const int at = int(out.indexOf(QLatin1String("$1")));
  // Only the first "$1" is swapped, and the inserted text is not scanned again: format "$1 $2"
  // with rule "0$1" gives "0$1 $2".
  if (at >= 0) out.replace(at, 2, rule.nationalPrefixRule);
  return out;
}

QString HalvixPhone::formatNational(const PhoneCountry& country, const QString& text) {
  const QString digits = stripTrunkPrefix(country, text);
  if (digits.isEmpty()) return {};
  for (const PhoneFormatRule& rule : country.formats) {
    if (!leadingDigitsMatch(rule, digits)) continue;
    const QRegularExpression& re = phoneFullMatch(rule.pattern);
    const QRegularExpressionMatch m = re.match(digits);
    if (!m.hasMatch()) continue;
    // Pattern "(\d{2})(\d{4})" and template "0$1 $2" turn 201234 into "020 1234".
    return phoneFillTemplate(withNationalPrefix(rule), re.captureCount(), [&](int n) { return m.captured(n); });
  }
  return digits;
}

// Reads how many digits each innermost group of a pattern can hold: "(\d{2})(\d{3,4})" gives 2 and
// 4. An empty list means the widths could not be read, and formatAsYouType() skips that rule.
const QList<int>& HalvixPhone::digitSlots(const QString& pattern) {
  static std::unordered_map<QString, QList<int>> cache;
  auto it = cache.find(pattern);
  if (it != cache.end()) return it->second;

  QList<int> slotSizes;
  bool usable = true;
  for (qsizetype i = 0; usable && i < pattern.size(); ++i) {
    if (pattern[i] != QLatin1Char('(')) continue;
    const qsizetype close = pattern.indexOf(QLatin1Char(')'), i + 1);
    const qsizetype open = pattern.indexOf(QLatin1Char('('), i + 1);
    if (close < 0) break;
    if (open >= 0 && open < close) continue;  // not innermost
    const QString body = pattern.mid(i + 1, close - i - 1);
    int count = 0;
    for (qsizetype j = 0; usable && j < body.size();) {
      if (body[j].isSpace()) {
        ++j;
      } else if (body.mid(j, 2) == QLatin1String("\\d")) {
        j += 2;
        int n = 1;
        if (j < body.size() && body[j] == QLatin1Char('{')) {
          const qsizetype end = body.indexOf(QLatin1Char('}'), j);
          if (end < 0) {
            usable = false;
            break;
          }
          const QStringList bounds = body.mid(j + 1, end - j - 1).split(QLatin1Char(','));
          bool ok = true;
          // The upper bound counts, so "{3,4}" gives 4; an open "{3,}" has no number there and
          // makes the pattern unusable.
          n = bounds.last().trimmed().toInt(&ok);
          if (!ok) usable = false;
          j = end + 1;
        }
        count += n;
      } else {
        // Anything but spaces and counted \d, such as "[2-9]" or "\d+", rules out the whole
        // pattern.
        usable = false;
      }
    }
    if (count == 0) usable = false;
    slotSizes.append(count);
    i = close;
  }
  if (!usable) slotSizes.clear();
  return cache.emplace(pattern, std::move(slotSizes)).first->second;
}

QString HalvixPhone::layout(const QString& digits, const QList<int>& slotSizes, const QString& pattern) {
  QStringList pieces;
  qsizetype at = 0;
  for (int size : slotSizes) {
    if (at >= digits.size()) break;
    pieces.append(digits.mid(at, size));
    at += size;
  }
  // Slots not reached yet fill with nothing, and the separators left at the end are then trimmed:
  // 2012 with slots 2, 4, 4 and "0$1 $2 $3" gives "020 12".
  QString out = phoneFillTemplate(pattern, int(slotSizes.size()), [&](int n) { return pieces.value(n - 1); });
  while (!out.isEmpty() && out.back().isSpace()) out.chop(1);
  while (!out.isEmpty() && phoneIsLayoutSeparator(out.back())) out.chop(1);
  return out;
}

QString HalvixPhone::formatAsYouType(const PhoneCountry& country, const QString& partial) {
  if (digitsOnly(partial).isEmpty()) return {};
  const QString digits = stripTrunkPrefix(country, partial);
  for (const PhoneFormatRule& rule : country.formats) {
    if (!leadingDigitsMatch(rule, digits)) continue;
    const QList<int>& slotSizes = digitSlots(rule.pattern);
    if (slotSizes.isEmpty()) continue;
    int capacity = 0;
    for (int n : slotSizes) capacity += n;
    // layout() would drop digits beyond the last slot: slots 2 and 4 hold six, so a seventh digit
    // moves on to the next rule.
    if (capacity < digits.size()) continue;
    return layout(digits, slotSizes, withNationalPrefix(rule));
  }
  return digits;
}
