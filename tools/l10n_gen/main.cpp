// l10n_gen: writes the AppLocalizations interface and one table per language
// from the text catalogue.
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

// Members of the generated class that a key must not shadow.
const std::set<QString> kReserved = {"localeName", "of", "keyName", "keyId", "isMethod", "argumentCount",
                                     "entry", "text", "format", "applyFixedArguments", "keyCount"};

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

// GCC's cost of parsing a class grows faster than its member count: 5,469
// members in one class cost about a second per including file, the same
// members spread over a chain of classes of 512 cost next to nothing.
constexpr size_t kMembersPerClass = 512;

QByteArray chunkClass(size_t chunk) { return "AppLocalizationsKeys" + QByteArray::number(qsizetype(chunk)); }

QByteArray signature(const Key& k) {
  QByteArray h = "QString " + k.name.toUtf8() + "(";
  for (size_t i = 0; i < k.args.size(); ++i) {
    if (i) h += ", ";
    h += cppType(k.args[i].type).toUtf8() + " " + k.args[i].name.toUtf8();
  }
  return h + ") const";
}

QByteArray header(const std::vector<Key>& keys) {
  QByteArray h;
  h += "#pragma once\n\n// Generated by l10n_gen from app/l10n; edit the catalogue, not this file.\n\n";
  h += "#include <QString>\n#include <QStringView>\n#include <QVariant>\n#include <QVariantList>\n\n#include <memory>\n#include <stdexcept>\n\n";
  h += "class QObject;\nstruct AppLocale;\n\n";
  h += "// What every catalogue shares: its locale name and how a key is answered.\n";
  h += "// Language classes answer from their tables (falling back to English, then\n";
  h += "// to the key name); the pack class answers every member by its key name.\n";
  h += "class AppLocalizationsBase {\npublic:\n";
  h += "  virtual ~AppLocalizationsBase();\n";
  h += "  AppLocalizationsBase(const AppLocalizationsBase&) = delete;\n  AppLocalizationsBase& operator=(const AppLocalizationsBase&) = delete;\n\n";
  h += "  const QString& localeName() const { return m_localeName; }\n\n";
  h += "  static constexpr int keyCount = " + QByteArray::number(qsizetype(keys.size())) + ";\n";
  h += "  static QString keyName(int id);\n  static int keyId(QStringView name);  // -1 when unknown\n";
  h += "  static bool isMethod(int id);\n  static int argumentCount(int id);\n\n";
  h += "protected:\n  explicit AppLocalizationsBase(QString localeName);\n\n";
  h += "  // This language's own entry for a key (UTF-8), or null to fall through.\n";
  h += "  virtual const char* entry(int id) const;\n";
  h += "  virtual QString text(int id) const;\n";
  h += "  virtual QString format(int id, const QVariantList& args) const;\n";
  h += "  // Out of line, so the thousands of members stay one call each.\n";
  int maxArgs = 0;
  for (const Key& k : keys) maxArgs = std::max(maxArgs, int(k.args.size()));
  for (int n = 1; n <= maxArgs; ++n) {
    h += "  QString call(int id";
    for (int a = 0; a < n; ++a) h += ", const QVariant& a" + QByteArray::number(a);
    h += ") const;\n";
  }
  h += "  // Arguments that every caller passes with one value; the pack forwarders send that value.\n";
  h += "  static void applyFixedArguments(int id, QVariantList& args);\n\n";
  h += "private:\n  QString m_localeName;\n};\n\n";
  const size_t chunks = (keys.size() + kMembersPerClass - 1) / kMembersPerClass;
  for (size_t c = 0; c < chunks; ++c) {
    const QByteArray base = c ? chunkClass(c - 1) : QByteArray("AppLocalizationsBase");
    h += "class " + chunkClass(c) + " : public " + base + " {\npublic:\n";
    for (size_t i = c * kMembersPerClass; i < std::min(keys.size(), (c + 1) * kMembersPerClass); ++i)
      h += "  " + signature(keys[i]) + ";\n";
    h += "\nprotected:\n  using " + base + "::" + base.mid(base.lastIndexOf(':') + 1) + ";\n};\n\n";
  }
  h += "// The text catalogue: one member per text key.\n";
  h += "class AppLocalizations : public " + chunkClass(chunks - 1) + " {\npublic:\n";
  h += "  // The catalogue of the localisation scope that `context` lives under.\n";
  h += "  static const AppLocalizations& of(const QObject* context);\n\n";
  h += "protected:\n  using " + chunkClass(chunks - 1) + "::" + chunkClass(chunks - 1) + ";\n};\n\n";
  for (const Language& l : kLanguages) {
    h += "class " + l.className.toUtf8() + " : public " + l.base.toUtf8() + " {\npublic:\n  " + l.className.toUtf8() + "();\n\n";
    h += "protected:\n";
    if (l.code == "zh") h += "  explicit AppLocalizationsZh(QString localeName);\n";
    h += "  const char* entry(int id) const override;\n};\n\n";
  }
  h += "// English texts, for the fall-back of every other catalogue.\nconst char* appLocalizationsEnglishEntry(int id);\n\n";
  h += "class UnsupportedLocaleError : public std::invalid_argument {\npublic:\n  using std::invalid_argument::invalid_argument;\n};\n\n";
  h += "// A new built-in catalogue for `locale`; throws UnsupportedLocaleError for\n// a language without one.\n";
  h += "std::unique_ptr<AppLocalizations> lookupAppLocalizations(const AppLocale& locale);\n\n";
  h += "// The delegate of the built-in catalogues.\nclass AppLocalizationsDelegate {\npublic:\n";
  h += "  static bool isSupported(const AppLocale& locale);\n";
  h += "  static std::unique_ptr<AppLocalizations> load(const AppLocale& locale) { return lookupAppLocalizations(locale); }\n";
  h += "  static bool shouldReload() { return false; }\n};\n";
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

// Constructors and entry() of the language classes.
QByteArray languageClasses() {
  QByteArray s = "\n";
  for (const Language& l : kLanguages) s += "const char* " + entryFunction(l) + "(int id);\n";
  s += "\nconst char* appLocalizationsEnglishEntry(int id) { return appLocalizationsEntry_en(id); }\n\n";
  for (const Language& l : kLanguages) {
    const QByteArray cls = l.className.toUtf8();
    if (l.code == "zh") {
      s += cls + "::" + cls + "() : AppLocalizations(QStringLiteral(\"zh\")) {}\n";
      s += cls + "::" + cls + "(QString localeName) : AppLocalizations(std::move(localeName)) {}\n";
    } else if (l.code == "zh_Hans") {
      s += cls + "::" + cls + "() : AppLocalizationsZh(QStringLiteral(\"zh_Hans\")) {}\n";
    } else {
      s += cls + "::" + cls + "() : AppLocalizations(QStringLiteral(\"" + l.code.toUtf8() + "\")) {}\n";
    }
    s += "const char* " + cls + "::entry(int id) const {\n";
    if (l.base != "AppLocalizations") {
      s += "  const char* own = " + entryFunction(l) + "(id);\n";
      s += "  return own ? own : " + l.base.toUtf8() + "::entry(id);\n}\n\n";
    } else {
      s += "  return " + entryFunction(l) + "(id);\n}\n\n";
    }
  }
  return s;
}

QByteArray variantOf(const Arg& a) {
  if (a.type == "Object") return a.name.toUtf8();
  return "QVariant(" + a.name.toUtf8() + ")";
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

QByteArray membersSource(const std::vector<Key>& keys, size_t from, size_t to, bool withTables) {
  // The members only forward; optimising thousands of them costs a third of
  // the file's compile time and gains nothing.
  QByteArray s = "// Generated by l10n_gen; do not edit.\n\n#if defined(__GNUC__) && !defined(__clang__)\n#pragma GCC optimize(\"O0\")\n#endif\n\n#include \"l10n/app_localizations.h\"\n\n";
  if (withTables) {
    s += "#include <algorithm>\n\nnamespace {\n\n";
    std::vector<std::optional<QByteArray>> names;
    for (const Key& k : keys) names.emplace_back(k.name.toUtf8());
    s += blobTable("kKeyName", names);
    s += "\n// Key ids in the order of their names, for lookup by name.\nconst quint16 kKeyNameOrder[] = {";
    std::vector<int> order(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) order[i] = int(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return keys[a].name.toUtf8() < keys[b].name.toUtf8(); });
    for (size_t i = 0; i < order.size(); ++i) {
      if (i % 16 == 0) s += "\n   ";
      s += " " + QByteArray::number(order[i]) + ",";
    }
    s += "\n};\n\n// Argument count per key; 0 for getters.\nconst quint8 kArgumentCount[] = {";
    for (size_t i = 0; i < keys.size(); ++i) {
      if (i % 32 == 0) s += "\n   ";
      s += " " + QByteArray::number(qsizetype(keys[i].args.size())) + ",";
    }
    s += "\n};\n\n}  // namespace\n\n";
    s += "static_assert(sizeof(kKeyNameOffsets) / sizeof(kKeyNameOffsets[0]) == AppLocalizations::keyCount);\n\n";
    s += "QString AppLocalizationsBase::keyName(int id) {\n"
         "  if (id < 0 || id >= keyCount) return {};\n"
         "  return QString::fromLatin1(kKeyNameBlob + kKeyNameOffsets[id]);\n}\n\n";
    s += "int AppLocalizationsBase::keyId(QStringView name) {\n"
         "  const QByteArray wanted = name.toUtf8();\n"
         "  const auto* begin = std::begin(kKeyNameOrder);\n"
         "  const auto* end = std::end(kKeyNameOrder);\n"
         "  const auto* it = std::lower_bound(begin, end, wanted, [](quint16 id, const QByteArray& w) {\n"
         "    return qstrcmp(kKeyNameBlob + kKeyNameOffsets[id], w.constData()) < 0;\n  });\n"
         "  if (it == end || wanted != kKeyNameBlob + kKeyNameOffsets[*it]) return -1;\n"
         "  return *it;\n}\n\n";
    s += "bool AppLocalizationsBase::isMethod(int id) { return id >= 0 && id < keyCount && kArgumentCount[id] > 0; }\n";
    s += "int AppLocalizationsBase::argumentCount(int id) { return id >= 0 && id < keyCount ? kArgumentCount[id] : 0; }\n\n";
    s += "void AppLocalizationsBase::applyFixedArguments(int id, QVariantList& args) {\n  switch (id) {\n";
    for (size_t i = 0; i < keys.size(); ++i) {
      bool any = false;
      for (size_t a = 0; a < keys[i].args.size(); ++a) {
        if (keys[i].args[a].fixed.isUndefined()) continue;
        if (!any) s += "    case " + QByteArray::number(qsizetype(i)) + ":  // " + keys[i].name.toUtf8() + "\n";
        any = true;
        s += "      if (args.size() > " + QByteArray::number(qsizetype(a)) + ") args[" + QByteArray::number(qsizetype(a)) +
             "] = " + fixedValue(keys[i].args[a].fixed) + ";\n";
      }
      if (any) s += "      break;\n";
    }
    s += "    default:\n      break;\n  }\n}\n";
    s += languageClasses();
  }
  for (size_t i = from; i < to; ++i) {
    const Key& k = keys[i];
    s += "QString " + chunkClass(i / kMembersPerClass) + "::" + k.name.toUtf8() + "(";
    for (size_t a = 0; a < k.args.size(); ++a) {
      if (a) s += ", ";
      s += cppType(k.args[a].type).toUtf8() + " " + k.args[a].name.toUtf8();
    }
    s += ") const { return ";
    if (!k.method) {
      s += "text(" + QByteArray::number(qsizetype(i)) + "); }\n";
    } else {
      s += "call(" + QByteArray::number(qsizetype(i));
      for (size_t a = 0; a < k.args.size(); ++a) s += ", " + variantOf(k.args[a]);
      s += "); }\n";
    }
  }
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
    if (k.name.isEmpty() || !k.name[0].isLower() || kReserved.count(k.name)) fail("bad key name " + k.name);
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

  writeIfChanged(out.filePath("l10n/app_localizations.h"), header(keys));
  for (size_t i = 0; i < kLanguages.size(); ++i)
    writeIfChanged(out.filePath("l10n/app_localizations_" + kLanguages[i].code + ".cpp"), languageSource(kLanguages[i], keys, texts[i]));
  constexpr size_t kMemberFiles = 2;
  const size_t per = (keys.size() + kMemberFiles - 1) / kMemberFiles;
  for (size_t f = 0; f < kMemberFiles; ++f) {
    const size_t from = std::min(keys.size(), f * per);
    const size_t to = std::min(keys.size(), from + per);
    writeIfChanged(out.filePath("l10n/app_localizations_members_" + QString::number(f) + ".cpp"), membersSource(keys, from, to, f == 0));
  }
  return g_errors ? 1 : 0;
}
