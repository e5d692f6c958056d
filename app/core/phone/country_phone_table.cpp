/*
 * Parses the generated JSON into the country list that the rest of the program shares. Each row is
 * copied field by field, except the flag, which is computed from the ISO code.
 */
#include "core/phone/country_phone_data.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
QList<int> phoneTableInts(const QJsonValue& v) {
  QList<int> out;
  for (const auto& e : v.toArray()) out << e.toInt();
  return out;
}

// The flag emoji: the two regional indicator symbols of the ISO code.
QString phoneTableFlag(const QString& iso) {
  QString out;
  for (QChar c : iso) {
    // Counts from the symbol for A, so "DE" gives 0x1F1E9 and 0x1F1EA. This holds only for letters
    // A to Z in upper case.
    const char32_t indicator = 0x1F1E6 + (c.toLatin1() - 'A');
    out += QString::fromUcs4(&indicator, 1);
  }
  return out;
}

// Nothing here reports an error: malformed JSON yields an empty list, and a missing or mistyped
// field becomes an empty string, zero, false or an empty list.
QList<PhoneCountry> readPhoneTable() {
  QList<PhoneCountry> rows;
  const QJsonArray table = QJsonDocument::fromJson(QByteArray(phoneCountryTableJson())).array();
  rows.reserve(table.size());
  for (const auto& value : table) {
    const QJsonObject r = value.toObject();
    PhoneCountry c;
    c.iso = r.value("iso").toString();
    c.name = r.value("name").toString();
    c.dialCode = r.value("dialCode").toString();
    c.isMainForCode = r.value("isMainForCode").toBool();
    c.flag = phoneTableFlag(c.iso);
    c.trunkPrefix = r.value("trunkPrefix").toString();
    c.nationalPattern = r.value("nationalPattern").toString();
    c.nationalLengths = phoneTableInts(r.value("nationalLengths"));
    c.mobilePattern = r.value("mobilePattern").toString();
    c.mobileLengths = phoneTableInts(r.value("mobileLengths"));
    c.example = r.value("example").toString();
    for (const auto& f : r.value("formats").toArray()) {
      const QJsonObject fo = f.toObject();
      QStringList leading;
      for (const auto& l : fo.value("leadingDigits").toArray()) leading << l.toString();
      c.formats << PhoneFormatRule{fo.value("pattern").toString(), fo.value("format").toString(),
                                   fo.value("nationalPrefixRule").toString(), leading};
    }
    rows << c;
  }
  return rows;
}
}  // namespace

const QList<PhoneCountry>& phoneCountries() {
  // Parsed on the first call only; the list is const, so references to its rows stay valid until
  // static destruction.
  static const QList<PhoneCountry> rows = readPhoneTable();
  return rows;
}
