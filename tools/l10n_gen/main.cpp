// l10n_gen: writes the text keys, one header per area, and the tables behind
// them (the keys' names and one table per language) from the text catalogue.
//
//   l10n_gen <data dir> <output dir>
//
// The data dir holds keys.json (an array of {name, kind, args, plural,
// select}) and texts_<lang>.json (an object from key to text). Getter texts are
// literal; method texts are templates ({1}, {1, decimal}, {1, decimal1},
// {1, plural, one{..} other{..}}, {1, select, a{..} other{..}}; a backslash
// escapes a brace or a backslash).
//
// Every language becomes one translation unit holding a single string blob and
// an offset array, so the catalogue compiles in well under a second per
// language however many keys it has. Files are only rewritten when their
// content changes, so an edit of one language recompiles one file.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace {

struct Arg {
  QString name;
  QString type;  // int, double, String, Object
  QJsonValue fixed;
};

struct Key {
  QString name;
  bool method = false;
  std::vector<Arg> args;
};

struct Language {
  QString code;       // file suffix and localeName ("zh_Hans")
  QString className;  // AppLocalizationsZhHans
  QString base;       // class it derives from
};

const std::vector<Language> kLanguages = {
    {"en", "AppLocalizationsEn", "AppLocalizations"}, {"de", "AppLocalizationsDe", "AppLocalizations"},
    {"es", "AppLocalizationsEs", "AppLocalizations"}, {"fr", "AppLocalizationsFr", "AppLocalizations"},
    {"it", "AppLocalizationsIt", "AppLocalizations"}, {"fa", "AppLocalizationsFa", "AppLocalizations"},
    {"ar", "AppLocalizationsAr", "AppLocalizations"}, {"zh", "AppLocalizationsZh", "AppLocalizations"},
    {"zh_Hans", "AppLocalizationsZhHans", "AppLocalizationsZh"},
};

// Names a key object cannot take: C++'s keywords that a camelCase word can
// spell, and the namespace of the areas beside the keys.
const std::set<QString> kReserved = {"alignas", "alignof", "asm", "auto", "bool", "break", "case", "catch", "char",
                                     "class", "concept", "const", "consteval", "constexpr", "constinit", "continue",
                                     "decltype", "default", "delete", "do", "double", "else", "enum", "explicit",
                                     "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline",
                                     "int", "long", "mutable", "namespace", "new", "noexcept", "nullptr", "operator",
                                     "private", "protected", "public", "register", "requires", "return", "short",
                                     "signed", "sizeof", "static", "struct", "switch", "template", "this", "throw",
                                     "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using",
                                     "virtual", "void", "volatile", "while", "areas"};

bool isIdentifier(const QString& name) {
  if (name.isEmpty() || !name[0].isLower()) return false;
  return std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80 && (c.isLetterOrNumber()); });
}

int g_errors = 0;

void fail(const QString& message) {
  std::fprintf(stderr, "l10n_gen: %s\n", qPrintable(message));
  ++g_errors;
}

QJsonDocument readJson(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    fail("cannot read " + path);
    return {};
  }
  QJsonParseError err{};
  auto doc = QJsonDocument::fromJson(f.readAll(), &err);
  if (err.error != QJsonParseError::NoError) fail(path + ": " + err.errorString() + " at " + QString::number(err.offset));
  return doc;
}

// Writes only when the content differs, so unchanged outputs keep their time stamps.
void writeIfChanged(const QString& path, const QByteArray& content) {
  QFile old(path);
  if (old.open(QIODevice::ReadOnly) && old.readAll() == content) return;
  old.close();
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size()) fail("cannot write " + path);
}

// One C string literal; escapes are closed off with "" so a following hex
// digit cannot extend them.
QByteArray literal(const QByteArray& utf8) {
  QByteArray out = "\"";
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7f) {
      out += QByteArray("\\x") + QByteArray::number(c, 16) + "\"\"";
    } else if (c == '?') {
      out += "\\?";  // no trigraph surprises under any -std
    } else {
      out += char(c);
    }
  }
  out += '"';
  return out;
}

// Checks a template's syntax and that every argument reference is in range.
bool checkTemplate(const QString& t, int argc, const QString& where) {
  int depth = 0;
  for (qsizetype i = 0; i < t.size(); ++i) {
    const QChar c = t[i];
    if (c == '\\') {
      ++i;
      continue;
    }
    if (c == '{') {
      ++depth;
      qsizetype j = i + 1;
      int n = 0;
      bool digits = false;
      while (j < t.size() && t[j].isDigit()) {
        n = n * 10 + t[j].digitValue();
        ++j;
        digits = true;
      }
      if (digits && (n < 1 || n > argc)) {
        fail(where + ": argument {" + QString::number(n) + "} out of range");
        return false;
      }
    } else if (c == '}') {
      if (--depth < 0) break;
    }
  }
  if (depth != 0) {
    fail(where + ": unbalanced braces in " + t);
    return false;
  }
  return true;
}

QString cppType(const QString& type) {
  if (type == "int") return "qint64";
  if (type == "double") return "double";
  if (type == "String") return "const QString&";
  return "const QVariant&";
}

// A key's area: the first word of its camelCase name ("appLockTitle" is in
// "app"). Each area is a header of its own, so adding a key recompiles only
// the files that show its area.
QString areaOf(const QString& name) {
  qsizetype n = 0;
  while (n < name.size() && (name[n].isLower() || name[n].isDigit())) ++n;
  return name.left(n);
}

struct AreaKeys {
  QString name;
  std::vector<size_t> keys;  // their ids in the catalogue, in its order
};

// Areas in name order, each with its keys in catalogue order.
std::vector<AreaKeys> areasOf(const std::vector<Key>& keys) {
  std::map<QString, AreaKeys> byName;
  for (size_t i = 0; i < keys.size(); ++i) {
    AreaKeys& a = byName[areaOf(keys[i].name)];
    a.name = areaOf(keys[i].name);
    a.keys.push_back(i);
  }
  std::vector<AreaKeys> out;
  for (auto& [name, a] : byName) out.push_back(std::move(a));
  return out;
}

QByteArray keyType(const Key& k) {
  QByteArray t = "Key<";
  for (size_t i = 0; i < k.args.size(); ++i) {
    if (i) t += ", ";
    t += cppType(k.args[i].type).toUtf8();
  }
  return t + ">";
}

QByteArray areaHeader(const AreaKeys& area, const std::vector<Key>& keys) {
  const QByteArray name = area.name.toUtf8();
  QByteArray h = "#pragma once\n\n// Generated by l10n_gen from app/l10n; edit the catalogue, not this file.\n";
  h += "// The \"" + name + "\" texts, " + QByteArray::number(qsizetype(area.keys.size())) + " keys.\n\n";
  h += "#include \"l10n/app_localizations.h\"\n\n";
  h += "namespace tx {\n\nnamespace areas {\nextern const Area " + name + ";\n}  // namespace areas\n\n";
  for (size_t i = 0; i < area.keys.size(); ++i) {
    const Key& k = keys[area.keys[i]];
    h += "inline constexpr " + keyType(k) + " " + k.name.toUtf8() + "{&areas::" + name + ", " + QByteArray::number(qsizetype(i)) + "};\n";
  }
  h += "\n}  // namespace tx\n";
  return h;
}

QByteArray blobTable(const QString& prefix, const std::vector<std::optional<QByteArray>>& entries) {
  QByteArray out;
  QByteArray blob;
  std::vector<quint32> offsets;
  out += "const char " + prefix.toUtf8() + "Blob[] =\n";
  bool any = false;
  for (const auto& e : entries) {
    if (!e) {
      offsets.push_back(0xffffffffu);
      continue;
    }
    offsets.push_back(quint32(blob.size()));
    blob += *e;
    blob += '\0';
    out += "    " + literal(*e + QByteArray(1, '\0')) + "\n";
    any = true;
  }
  if (!any) out += "    \"\"\n";
  out += ";\n\nconst quint32 " + prefix.toUtf8() + "Offsets[] = {";
  for (size_t i = 0; i < offsets.size(); ++i) {
    if (i % 12 == 0) out += "\n   ";
    out += " " + QByteArray::number(offsets[i]) + "u,";
  }
  out += "\n};\n";
  return out;
}

// Name of the plain lookup function of one language's table.
QByteArray entryFunction(const Language& l) { return "appLocalizationsEntry_" + l.code.toUtf8(); }

// One language's table: a blob and offsets behind a plain function. The file
// includes no Qt header, so it compiles in a fraction of a second.
QByteArray languageSource(const Language& l, const std::vector<Key>& keys, const QJsonObject& texts) {
  std::vector<std::optional<QByteArray>> entries;
  entries.reserve(keys.size());
  for (const Key& k : keys) {
    const QJsonValue v = texts.value(k.name);
    if (v.isString())
      entries.emplace_back(v.toString().toUtf8());
    else
      entries.emplace_back(std::nullopt);
  }
  QByteArray s = "// Generated by l10n_gen; do not edit.\n\n#include <cstdint>\n\nnamespace {\n\nusing quint32 = std::uint32_t;\n\n";
  const QByteArray prefix = "kL10n_" + l.code.toUtf8();
  s += blobTable(QString::fromUtf8(prefix), entries);
  s += "\n}  // namespace\n\n";
  s += "const char* " + entryFunction(l) + "(int id);\n\n";
  s += "const char* " + entryFunction(l) + "(int id) {\n";
  s += "  if (id < 0 || id >= " + QByteArray::number(qsizetype(keys.size())) + " || " + prefix + "Offsets[id] == 0xffffffffu) return nullptr;\n";
  s += "  return " + prefix + "Blob + " + prefix + "Offsets[id];\n}\n";
  return s;
}

QByteArray fixedValue(const QJsonValue& v) {
  if (v.isString()) return "QVariant(QString::fromUtf8(" + literal(v.toString().toUtf8()) + "))";
  if (v.isDouble()) {
    const double d = v.toDouble();
    if (d == double(qint64(d))) return "QVariant(qint64(" + QByteArray::number(qint64(d)) + "))";
    return "QVariant(" + QByteArray::number(d, 'g', 17) + ")";
  }
  return "QVariant()";
}

// Everything about the keys that is not a text: where each area's keys sit
// in the catalogue, the names (for packs and lookup by name), the argument
// counts and the fixed arguments. Only this file and the language tables
// change with a new key; every table is in catalogue order.
QByteArray keysSource(const std::vector<Key>& keys, const std::vector<AreaKeys>& areas) {
  QByteArray s = "// Generated by l10n_gen; do not edit.\n\n#include \"l10n/app_localizations.h\"\n\n#include <QByteArray>\n\n#include <algorithm>\n\n";
  s += "namespace tx::areas {\n\nnamespace {\n\n";
  for (const AreaKeys& a : areas) {
    s += "const quint16 k_" + a.name.toUtf8() + "[] = {";
    for (size_t i = 0; i < a.keys.size(); ++i) {
      if (i % 16 == 0) s += "\n   ";
      s += " " + QByteArray::number(qsizetype(a.keys[i])) + ",";
    }
    s += "\n};\n";
  }
  s += "\n}  // namespace\n\n";
  for (const AreaKeys& a : areas)
    s += "extern const Area " + a.name.toUtf8() + ";\nconst Area " + a.name.toUtf8() + "{k_" + a.name.toUtf8() + ", " +
         QByteArray::number(qsizetype(a.keys.size())) + "};\n";
  s += "}  // namespace tx::areas\n\nnamespace {\n\n";
  std::vector<std::optional<QByteArray>> names;
  for (const Key& k : keys) names.emplace_back(k.name.toUtf8());
  s += blobTable("kKeyName", names);
  std::vector<int> byName(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) byName[i] = int(i);
  std::sort(byName.begin(), byName.end(), [&](int a, int b) { return keys[a].name.toUtf8() < keys[b].name.toUtf8(); });
  s += "\n// Key ids in the order of their names, for lookup by name.\nconst quint16 kKeyNameOrder[] = {";
  for (size_t i = 0; i < byName.size(); ++i) {
    if (i % 16 == 0) s += "\n   ";
    s += " " + QByteArray::number(byName[i]) + ",";
  }
  s += "\n};\n\n// Argument count per key; 0 for getters.\nconst quint8 kArgumentCount[] = {";
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i % 32 == 0) s += "\n   ";
    s += " " + QByteArray::number(qsizetype(keys[i].args.size())) + ",";
  }
  s += "\n};\n\nconstexpr int kKeyCount = " + QByteArray::number(qsizetype(keys.size())) + ";\n\n}  // namespace\n\n";
  s += "static_assert(sizeof(kKeyNameOffsets) / sizeof(kKeyNameOffsets[0]) == kKeyCount);\n\n";
  s += "int AppLocalizations::keyCount() { return kKeyCount; }\n\n";
  s += "QString AppLocalizations::keyName(int id) {\n"
       "  if (id < 0 || id >= kKeyCount) return {};\n"
       "  return QString::fromLatin1(kKeyNameBlob + kKeyNameOffsets[id]);\n}\n\n";
  s += "int AppLocalizations::keyId(QStringView name) {\n"
       "  const QByteArray wanted = name.toUtf8();\n"
       "  const auto* begin = std::begin(kKeyNameOrder);\n"
       "  const auto* end = std::end(kKeyNameOrder);\n"
       "  const auto* it = std::lower_bound(begin, end, wanted, [](quint16 id, const QByteArray& w) {\n"
       "    return qstrcmp(kKeyNameBlob + kKeyNameOffsets[id], w.constData()) < 0;\n  });\n"
       "  if (it == end || wanted != kKeyNameBlob + kKeyNameOffsets[*it]) return -1;\n"
       "  return *it;\n}\n\n";
  s += "bool AppLocalizations::isMethod(int id) { return id >= 0 && id < kKeyCount && kArgumentCount[id] > 0; }\n";
  s += "int AppLocalizations::argumentCount(int id) { return id >= 0 && id < kKeyCount ? kArgumentCount[id] : 0; }\n\n";
  s += "void AppLocalizations::applyFixedArguments(int id, QVariantList& args) {\n  switch (id) {\n";
  for (size_t i = 0; i < keys.size(); ++i) {
    const Key& k = keys[i];
    bool any = false;
    for (size_t a = 0; a < k.args.size(); ++a) {
      if (k.args[a].fixed.isUndefined()) continue;
      if (!any) s += "    case " + QByteArray::number(qsizetype(i)) + ":  // " + k.name.toUtf8() + "\n";
      any = true;
      s += "      if (args.size() > " + QByteArray::number(qsizetype(a)) + ") args[" + QByteArray::number(qsizetype(a)) +
           "] = " + fixedValue(k.args[a].fixed) + ";\n";
    }
    if (any) s += "      break;\n";
  }
  s += "    default:\n      break;\n  }\n}\n";
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList a = app.arguments();
  if (a.size() != 3) {
    std::fprintf(stderr, "usage: l10n_gen <data dir> <output dir>\n");
    return 2;
  }
  const QDir data(a[1]);
  QDir out(a[2]);
  out.mkpath("l10n");

  std::vector<Key> keys;
  std::set<QString> seen;
  for (const QJsonValue& v : readJson(data.filePath("keys.json")).array()) {
    const QJsonObject o = v.toObject();
    Key k;
    k.name = o.value("name").toString();
    k.method = o.value("kind").toString() == "method";
    for (const QJsonValue& av : o.value("args").toArray()) {
      const QJsonObject ao = av.toObject();
      k.args.push_back({ao.value("name").toString(), ao.value("type").toString(), ao.value("fixed")});
    }
    if (!isIdentifier(k.name) || kReserved.count(k.name) || kReserved.count(areaOf(k.name))) fail("bad key name " + k.name);
    if (!seen.insert(k.name).second) fail("duplicate key " + k.name);
    if (k.method != !k.args.empty()) fail(k.name + ": kind and arguments disagree");
    keys.push_back(std::move(k));
  }
  if (keys.size() > 0xffff) fail("too many keys");

  std::map<QString, int> index;
  for (size_t i = 0; i < keys.size(); ++i) index[keys[i].name] = int(i);
  std::vector<QJsonObject> texts;
  for (const Language& l : kLanguages) {
    const QJsonObject t = readJson(data.filePath("texts_" + l.code + ".json")).object();
    for (auto it = t.begin(); it != t.end(); ++it) {
      auto k = index.find(it.key());
      if (k == index.end()) {
        fail(l.code + ": text for unknown key " + it.key());
        continue;
      }
      if (!it.value().isString()) fail(l.code + "." + it.key() + ": not a text");
      const Key& key = keys[k->second];
      if (key.method) checkTemplate(it.value().toString(), int(key.args.size()), l.code + "." + key.name);
    }
    texts.push_back(t);
  }
  if (g_errors) return 1;

  // Per language: how many keys have their own text and how many fall back.
  for (size_t i = 0; i < kLanguages.size(); ++i) {
    const Language& l = kLanguages[i];
    const auto own = static_cast<size_t>(texts[i].size());
    const auto base = std::find_if(kLanguages.begin(), kLanguages.end(), [&](const Language& o) { return o.className == l.base; });
    if (base == kLanguages.end())
      std::printf("l10n_gen: %-7s %5zu texts, %5zu missing\n", qPrintable(l.code), own, keys.size() - own);
    else  // a variant holds only what differs from its base language
      std::printf("l10n_gen: %-7s %5zu texts over %s\n", qPrintable(l.code), own, qPrintable(base->code));
  }

  const std::vector<AreaKeys> areas = areasOf(keys);

  out.mkpath("l10n/keys");
  std::set<QString> written;
  for (const AreaKeys& area : areas) {
    const QString name = "l10n/keys/" + area.name + ".h";
    writeIfChanged(out.filePath(name), areaHeader(area, keys));
    written.insert(name);
  }
  writeIfChanged(out.filePath("l10n/app_localizations_keys.cpp"), keysSource(keys, areas));
  for (size_t i = 0; i < kLanguages.size(); ++i)
    writeIfChanged(out.filePath("l10n/app_localizations_" + kLanguages[i].code + ".cpp"), languageSource(kLanguages[i], keys, texts[i]));

  // An area whose last key went leaves no header behind; nor does the single
  // interface an older build wrote here, which would shadow the real one.
  for (const QString& f : QDir(out.filePath("l10n/keys")).entryList({"*.h"}, QDir::Files))
    if (!written.count("l10n/keys/" + f)) QFile::remove(out.filePath("l10n/keys/" + f));
  for (const QString& f : {QString("l10n/app_localizations.h"), QString("l10n/app_localizations_members_0.cpp"),
                           QString("l10n/app_localizations_members_1.cpp")})
    QFile::remove(out.filePath(f));

  // The build lists the area headers when it is configured: a new area is
  // written down here, and the build reconfigures on its next run.
  QByteArray list;
  for (const AreaKeys& area : areas) list += area.name.toUtf8() + "\n";
  writeIfChanged(out.filePath("l10n/areas.txt"), list);
  return g_errors ? 1 : 0;
}
