// The check of every text in every language file: it reads as the runtime's
// template syntax, keeps its English text's arguments and choices, has the
// plural forms its language needs and nothing a plain-text label would show
// raw.

#include "core/i18n/item_separator.h"
#include "core/i18n/message_format.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

const QStringList kLanguageFiles = {"en", "de", "es", "fr", "it", "fa", "ar", "zh", "zh_Hans"};

using Forms = std::set<QString>;
const Forms kAllCategories = {"zero", "one", "two", "few", "many", "other"};

// The categories a language must give, and those its rules can choose. "zero",
// "one" and "two" also match exact counts, so they are never dead in any
// language.
struct PluralRule {
  Forms needed;
  Forms chosen;
};

PluralRule pluralRule(const QString& language) {
  if (language == "ar") return {kAllCategories, kAllCategories};
  if (language == "es" || language == "fr" || language == "it") return {{"one", "other"}, {"one", "many", "other"}};
  if (language == "fa") return {{"other"}, {"one", "other"}};
  if (language == "zh" || language == "zh_Hans") return {{"other"}, {"other"}};
  return {{"one", "other"}, {"one", "other"}};
}

// What a template is made of: every argument it inserts anywhere, and for each
// argument that chooses a form, the choice kind and the form names.
struct Shape {
  std::set<int> args;
  std::map<int, QString> choiceKind;
  std::map<int, Forms> forms;
  // Per choosing argument and form: the arguments that form's body inserts.
  std::map<int, std::map<QString, std::set<int>>> formArgs;
  QString error;
};

// A strict reader of the template syntax that MessageFormat::format fills in:
// where the runtime would print a malformed placeholder as written, this
// reports it.
class TemplateChecker {
 public:
  TemplateChecker(const QString& text, int argumentCount) : t_(text), argc_(argumentCount) {}

  Shape read() {
    sequence(true);
    return shape_;
  }

 private:
  bool failed() const { return !shape_.error.isEmpty(); }
  void fail(const QString& why) {
    if (!failed()) shape_.error = why + " at " + QString::number(i_);
  }
  bool atEnd() const { return i_ >= t_.size(); }
  void spaces() {
    while (!atEnd() && t_[i_] == u' ') ++i_;
  }
  QString word() {
    const qsizetype start = i_;
    while (!atEnd() && t_[i_] != u'{' && t_[i_] != u'}' && t_[i_] != u',' && t_[i_] != u' ') ++i_;
    return t_.mid(start, i_ - start);
  }

  // Literal text and placeholders up to the "}" closing a form (top: the end).
  void sequence(bool top) {
    while (!atEnd() && !failed()) {
      const QChar c = t_[i_];
      if (c == u'\\') {
        if (i_ + 1 >= t_.size()) return fail("lone backslash");
        i_ += 2;
      } else if (c == u'}') {
        if (top) return fail("unmatched \"}\"");
        return;
      } else if (c == u'{') {
        placeholder();
      } else {
        ++i_;
      }
    }
    if (!top && !failed()) fail("unclosed form");
  }

  void placeholder() {
    ++i_;
    spaces();
    const QString number = word();
    bool ok = false;
    const int n = number.toInt(&ok);
    if (!ok || number.startsWith(u'+') || number.startsWith(u'-')) return fail("placeholder \"{" + number + "\" is not an argument number");
    if (n < 1 || n > argc_) return fail("argument {" + number + "} out of range");
    shape_.args.insert(n);
    uses_.push_back({n, i_});
    spaces();
    if (!atEnd() && t_[i_] == u'}') {
      ++i_;
      return;
    }
    if (atEnd() || t_[i_] != u',') return fail("unclosed placeholder");
    ++i_;
    spaces();
    const QString kind = word();
    spaces();
    if (kind == "decimal" || kind == "decimal1") {
      if (atEnd() || t_[i_] != u'}') return fail("unclosed " + kind);
      ++i_;
      return;
    }
    if (kind != "plural" && kind != "select") return fail("unknown placeholder kind \"" + kind + "\"");
    if (shape_.choiceKind.count(n) && shape_.choiceKind[n] != kind) return fail("argument chooses both ways");
    shape_.choiceKind[n] = kind;
    if (atEnd() || t_[i_] != u',') return fail("no forms after " + kind);
    ++i_;
    Forms names;
    while (!failed()) {
      spaces();
      if (atEnd()) return fail("unclosed " + kind);
      if (t_[i_] == u'}') {
        ++i_;
        break;
      }
      const QString name = word();
      spaces();
      if (name.isEmpty() || atEnd() || t_[i_] != u'{') return fail("form without a body");
      if (!names.insert(name).second) return fail("form \"" + name + "\" twice");
      ++i_;
      const qsizetype bodyStart = i_;
      sequence(false);
      if (failed()) return;
      std::set<int>& inserted = shape_.formArgs[n][name];
      for (const auto& [arg, at] : uses_)
        if (at >= bodyStart && at < i_) inserted.insert(arg);
      ++i_;  // the form's "}"
    }
    if (failed()) return;
    if (!names.count("other")) return fail(kind + " without an \"other\" form");
    shape_.forms[n].insert(names.begin(), names.end());
  }

  const QString& t_;
  const int argc_;
  qsizetype i_ = 0;
  std::vector<std::pair<int, qsizetype>> uses_;  // argument and where it is inserted
  Shape shape_;
};

Shape shapeOf(const QString& text, int argumentCount) { return TemplateChecker(text, argumentCount).read(); }

Forms formsOf(const Shape& s, int arg) {
  const auto it = s.forms.find(arg);
  return it == s.forms.end() ? Forms{} : it->second;
}

QString joined(const std::set<int>& s) {
  QStringList out;
  for (int n : s) out << QString::number(n);
  return "{" + out.join(",") + "}";
}

QString joined(const Forms& s) {
  QStringList out(s.begin(), s.end());
  return out.join(" ");
}

// HTML tags and entities: labels are plain text and would show them as typed.
const QRegularExpression kMarkup(
    R"(</?(?:a|b|big|br|center|code|div|em|font|h[1-6]|i|img|li|ol|p|pre|s|small|span|strong|sub|sup|table|td|tr|tt|u|ul)\b[^<>]*/?>)"
    R"(|&(?:amp|lt|gt|quot|apos|nbsp|#[0-9]+|#x[0-9a-fA-F]+);|\*\*)",
    QRegularExpression::CaseInsensitiveOption);
// In a getter's literal text a placeholder would never be filled in.
const QRegularExpression kLiteralPlaceholder(R"(\{\s*\w+\s*[,}])");

struct Catalogue {
  QJsonArray keys;
  std::map<QString, QJsonObject> texts;  // language -> key -> text

  static QJsonDocument read(const QString& name) {
    QFile f(qEnvironmentVariable("HALVIX_SOURCE_DIR") + "/app/l10n/" + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(f.fileName());
    return QJsonDocument::fromJson(f.readAll());
  }

  static const Catalogue& get() {
    static const Catalogue c = [] {
      Catalogue c;
      c.keys = read("keys.json").array();
      for (const QString& l : kLanguageFiles) c.texts[l] = read("texts_" + l + ".json").object();
      return c;
    }();
    return c;
  }
};

// One failure per line, shown at most 40 at a time so a broken file stays readable.
void expectNone(const QStringList& failures) {
  EXPECT_TRUE(failures.isEmpty()) << failures.size() << " faults:\n" << qPrintable(failures.mid(0, 40).join("\n"));
}

TEST(CatalogueTexts, CheckerReadsTheRuntimesSyntaxStrictly) {
  struct Case {
    const char* text;
    int argc;
    const char* error;  // part of the reported fault; empty when the text is sound
  } cases[] = {
      {"Starting {1}…", 1, ""},
      {"{1, decimal} of {2, decimal1}", 2, ""},
      {"{1, plural, one{1 device} other{{1} devices}}", 1, ""},
      {"{1,plural,zero{none}other{{1}}}", 1, ""},
      {"{1, select, missed{Missed {2}} other{{2}}}", 2, ""},
      {R"(Braces \{1\} and a backslash \\)", 1, ""},
      {"Hello {name}", 1, "not an argument number"},
      {"Hello {2}", 1, "out of range"},
      {"Hello {0}", 1, "out of range"},
      {"Hello {1", 1, "unclosed placeholder"},
      {"a } b", 0, "unmatched"},
      {"{1, number}", 1, "unknown placeholder kind"},
      {"{1, plural, one{x}}", 1, "without an \"other\" form"},
      {"{1, plural, one{x} other{y}", 1, "unclosed plural"},
      {"{1, plural, one{x} one{y} other{z}}", 1, "twice"},
      {"{1, plural, one x other{y}}", 1, "form without a body"},
      {"{1, plural, other{{1, select, a{b} other{c}}}}", 1, "both ways"},
      {"trailing \\", 0, "lone backslash"},
  };
  for (const Case& c : cases) {
    const Shape s = shapeOf(QString::fromUtf8(c.text), c.argc);
    if (*c.error)
      EXPECT_TRUE(s.error.contains(QString::fromUtf8(c.error))) << c.text << " gave: " << qPrintable(s.error);
    else
      EXPECT_TRUE(s.error.isEmpty()) << c.text << ": " << qPrintable(s.error);
  }
  // A sound template fills in without leaving any of its syntax behind.
  EXPECT_EQ(MessageFormat::format(uR"({1, plural, one{\{1\} one} other{{1} many}})", {1}, "en"), "{1} one");
  // What the checker refuses, the runtime would show as typed.
  EXPECT_EQ(MessageFormat::format(u"Hello {name}", {QString("x")}, "en"), "Hello {name}");

  const Shape s = shapeOf("{2, plural, one{{1} to 1 device} other{{1} to {2} devices}} {3, decimal}", 3);
  EXPECT_EQ(s.args, (std::set<int>{1, 2, 3}));
  EXPECT_EQ(s.choiceKind, (std::map<int, QString>{{2, "plural"}}));
  EXPECT_EQ(s.forms.at(2), (Forms{"one", "other"}));
  EXPECT_EQ(s.formArgs.at(2).at("one"), (std::set<int>{1}));
  EXPECT_EQ(s.formArgs.at(2).at("other"), (std::set<int>{1, 2}));
}

TEST(CatalogueTexts, PluralTableMatchesTheRuntimesRules) {
  // Every category the runtime chooses for a language is one the check lets it have.
  for (const QString& l : kLanguageFiles) {
    const PluralRule rule = pluralRule(l);
    Forms seen;
    for (qint64 n : {0, 1, 2, 3, 5, 10, 11, 21, 99, 100, 101, 102, 103, 111, 1000, 1000000, 2000000, 3000000})
      seen.insert(MessageFormat::pluralCategory(l, n));
    for (qint64 n = 0; n <= 250; ++n) seen.insert(MessageFormat::pluralCategory(l, n));
    for (const QString& c : seen) EXPECT_TRUE(rule.chosen.count(c)) << qPrintable(l) << " chooses " << qPrintable(c);
    for (const QString& c : rule.needed) EXPECT_TRUE(seen.count(c)) << qPrintable(l) << " never chooses " << qPrintable(c);
  }
}

TEST(CatalogueTexts, EveryKeyHasEnglishAndEveryTextHasAKey) {
  const Catalogue& cat = Catalogue::get();
  std::set<QString> names;
  QStringList failures;
  const QJsonObject& en = cat.texts.at("en");
  for (const QJsonValue& k : cat.keys) {
    const QString name = k.toObject().value("name").toString();
    names.insert(name);
    if (!en.value(name).isString()) failures << "en." + name + ": no English text";
  }
  for (const auto& [l, texts] : cat.texts)
    for (auto it = texts.begin(); it != texts.end(); ++it)
      if (!names.count(it.key())) failures << l + "." + it.key() + ": no such key";
  expectNone(failures);
}

TEST(CatalogueTexts, NoTextIsEmptyItsOwnKeyOrMarkup) {
  const Catalogue& cat = Catalogue::get();
  std::map<QString, bool> isGetter;
  for (const QJsonValue& k : cat.keys) isGetter[k.toObject().value("name").toString()] = k.toObject().value("kind").toString() == "getter";
  QStringList failures;
  for (const auto& [l, texts] : cat.texts) {
    for (auto it = texts.begin(); it != texts.end(); ++it) {
      const QString where = l + "." + it.key() + ": ";
      if (!it.value().isString()) {
        failures << where + "not a text";
        continue;
      }
      const QString text = it.value().toString();
      if (text.trimmed().isEmpty()) failures << where + "empty";
      if (text == it.key()) failures << where + "the key's own name";
      const auto markup = kMarkup.match(text);
      if (markup.hasMatch()) failures << where + "markup " + markup.captured();
      if (isGetter[it.key()] && kLiteralPlaceholder.match(text).hasMatch()) failures << where + "placeholder in a literal text: " + text;
    }
  }
  expectNone(failures);
}

TEST(CatalogueTexts, EveryMethodTextParsesAndKeepsTheShapeOfItsEnglishText) {
  const Catalogue& cat = Catalogue::get();
  const QJsonObject& en = cat.texts.at("en");
  QStringList failures;
  for (const QJsonValue& kv : cat.keys) {
    const QJsonObject k = kv.toObject();
    if (k.value("kind").toString() != "method") continue;
    const QString name = k.value("name").toString();
    const int argc = int(k.value("args").toArray().size());
    // The key's declared choices are what its English text must make.
    std::map<int, QString> declared;
    for (const QJsonValue& a : k.value("plural").toArray()) declared[a.toInt()] = "plural";
    for (const QJsonValue& a : k.value("select").toArray()) declared[a.toInt()] = "select";

    const Shape english = shapeOf(en.value(name).toString(), argc);
    for (const QString& l : kLanguageFiles) {
      const QJsonValue v = cat.texts.at(l).value(name);
      if (!v.isString()) continue;
      const QString where = l + "." + name + ": ";
      const Shape s = shapeOf(v.toString(), argc);
      if (!s.error.isEmpty()) {
        failures << where + s.error + " in " + v.toString();
        continue;
      }
      if (l == "en") {
        if (s.choiceKind != declared) failures << where + "chooses forms other than the key declares: " + v.toString();
      } else if (english.error.isEmpty()) {
        if (s.args != english.args)
          failures << where + "arguments " + joined(s.args) + ", English has " + joined(english.args) + ": " + v.toString();
        if (s.choiceKind != english.choiceKind) failures << where + "plural/select arguments differ from English: " + v.toString();
        for (const auto& [arg, kind] : english.choiceKind)
          if (kind == "select" && formsOf(s, arg) != formsOf(english, arg))
            failures << where + "select forms " + joined(formsOf(s, arg)) + ", English has " + joined(formsOf(english, arg));
      }
      const PluralRule rule = pluralRule(l);
      const bool zeroIsOne = MessageFormat::pluralCategory(l, 0) == "one";
      for (const auto& [arg, kind] : s.choiceKind) {
        if (kind != "plural") continue;
        const Forms forms = formsOf(s, arg);
        for (const QString& f : forms) {
          if (!kAllCategories.count(f))
            failures << where + "plural form \"" + f + "\" is no category";
          else if (!rule.chosen.count(f) && f != "zero" && f != "one" && f != "two")
            failures << where + "plural form \"" + f + "\" is never chosen in this language";
        }
        for (const QString& f : rule.needed)
          if (!forms.count(f)) failures << where + "plural {" + QString::number(arg) + "} lacks \"" + f + "\": " + v.toString();
        // Where the one category also holds 0 (French, Persian), a one form
        // that writes no count would say "1" or "the" of nothing.
        if (zeroIsOne && forms.count("one") && !forms.count("zero") && !s.formArgs.at(arg).at("one").count(arg))
          failures << where + "its one form also answers 0 but shows no count: " + v.toString();
      }
    }
  }
  expectNone(failures);
}

}  // namespace

namespace {

// Texts a review of the translations found wrong, as they read now.
TEST(CatalogueTexts, TextsTheReviewCorrected) {
  const Catalogue& cat = Catalogue::get();
  struct Case {
    const char* language;
    const char* key;
    const char* text;
    const char* why;
  } cases[] = {
      {"fa", "devicesCoverKindGarageDoor", "درِ پارکینگ", "the door of the garage, not \"in the garage\""},
      {"fa", "settingsDeviceTypeGarage", "درِ پارکینگ", "the door of the garage, not \"in the garage\""},
      {"fa", "extShortcutsRunNow", "اکنون اجرا کن", "a button says what it does"},
      {"fa", "extShortcutDone", "تمام", "a Done button, not \"it was done\""},
      {"fr", "devicesCoverLoadFailed", "Échec du chargement des volets et stores", "covers are not blankets"},
      {"ar", "shortcutSummaryASocket", "مقبس", "the object of a verbal noun is genitive"},
      {"ar", "shortcutSummaryADevice", "جهاز", "the object of a verbal noun is genitive"},
      {"ar", "settingsDeviceTypeHub", "موزّع", "a device kind is named in Arabic, not in English"},
      {"ar", "devicesVoiceHubLabel", "موزّع صوتي", "a device kind is named in Arabic, not in English"},
      {"ar", "dashboardSubtitleVoiceHub", "موزّع صوتي", "one name for the voice hub on every page"},
      {"ar", "devicesHubLogsTitle", "سجلات الموزّع", "one name for the hub on every page"},
      {"ar", "devicesVoiceHubLogsTitle", "سجلات الموزّع الصوتي", "one name for the voice hub on every page"},
      {"ar", "devicesCoverPositionTarget", "الموضع  ·  الهدف {1}%", "the same percent sign as the position above it"},
      {"zh", "settingsDeviceTypeHub", "网关", "a device kind is named in Chinese, not in English"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cat.texts.at(c.language).value(c.key).toString(), QString::fromUtf8(c.text))
        << c.language << "." << c.key << ": " << c.why;
}

}  // namespace

namespace {

// Persian writes its numbers in Persian digits, as its number format does; a
// digit stays ASCII only inside a Latin name, an address or a sample of what
// to type (llama3.1, 192.168.1.50), never next to a Persian digit.
TEST(CatalogueTexts, PersianNumbersAreInPersianDigits) {
  const Catalogue& cat = Catalogue::get();
  const QJsonObject& fa = cat.texts.at("fa");
  struct Case {
    const char* key;
    const char* text;
  } cases[] = {
      {"extEnergyWholeHomeSubtitle", "مصرف انرژی به تفکیک دستگاه (۲۴ ساعت گذشته)"},
      {"dashboardChartEnergyUsage", "مصرف انرژی • ۲۴ ساعت"},
      {"aiHostSetupTitleDownload", "۱ • دانلود"},
      {"settingsSpeechEventsAmountHelp", nullptr},
      {"settingsAiDiagnosticsReasoning", "استدلال {1}/۵"},
  };
  for (const Case& c : cases) {
    const QString text = fa.value(c.key).toString();
    if (c.text) {
      EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.key;
    }
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("(?<![A-Za-z{])[0-9]+(?![A-Za-z])")))) << c.key;
  }
  const QRegularExpression ascii(QStringLiteral("(?<!\\{)(?<![0-9])[0-9]"));
  const QRegularExpression persian(QStringLiteral("[\\x{06F0}-\\x{06F9}]"));
  for (auto it = fa.begin(); it != fa.end(); ++it) {
    const QString text = it.value().toString();
    // Argument numbers ({1}) are not digits of the text.
    QString bare = text;
    bare.remove(QRegularExpression(QStringLiteral("\\{\\s*[0-9]+")));
    EXPECT_FALSE(bare.contains(persian) && bare.contains(ascii)) << it.key().toStdString() << " mixes digits";
  }
}

}  // namespace

namespace {

// A middle dot beside a Persian number reads as its zero ("۳ ·" looks like
// "۳۰"): Persian puts a bullet between the items of a line, in its texts and
// where a line is joined in code.
TEST(CatalogueTexts, PersianSeparatesItemsWithABulletNotAMiddleDot) {
  const QJsonObject& fa = Catalogue::get().texts.at("fa");
  QStringList failures;
  for (auto it = fa.begin(); it != fa.end(); ++it)
    if (it.value().toString().contains(QChar(0x00B7))) failures << it.key() + QStringLiteral(": ") + it.value().toString();
  expectNone(failures);
  EXPECT_EQ(MessageFormat::itemSeparator("fa"), QString::fromUtf8(" • "));
  EXPECT_EQ(MessageFormat::itemSeparator("en"), QString::fromUtf8(" · "));
  EXPECT_EQ(MessageFormat::itemSeparator("ar"), QString::fromUtf8(" · "));
}

// In a right-to-left text a Latin run that begins or ends with a neutral
// character (a path's "~/", a version's "+") would lose that character to
// the other end of the run, "+Python 3.9", "(halvix/vllm-venv/.~)": such a
// run stands between a left-to-right isolate and its end. A "+" that joins
// two words ("Alt+Up") is no edge.
TEST(CatalogueTexts, RightToLeftTextsIsolateLatinRunsWithNeutralEdges) {
  const Catalogue& cat = Catalogue::get();
  const QRegularExpression run(QStringLiteral("~/[A-Za-z0-9._/-]+|[A-Za-z][A-Za-z0-9.]*(?: [0-9][0-9.]*)?\\+(?![\\p{L}\\p{N}])"));
  for (const char* language : {"ar", "fa"}) {
    const QJsonObject& texts = cat.texts.at(language);
    for (auto it = texts.begin(); it != texts.end(); ++it) {
      const QString text = it.value().toString();
      for (auto m = run.globalMatch(text); m.hasNext();) {
        const QRegularExpressionMatch found = m.next();
        const qsizetype start = found.capturedStart(), end = found.capturedEnd();
        const bool isolated = start > 0 && text[start - 1] == QChar(0x2066) && end < text.size() && text[end] == QChar(0x2069);
        EXPECT_TRUE(isolated) << language << "." << it.key().toStdString() << ": " << found.captured().toStdString();
      }
    }
  }
}

// Two numbers joined by a sign ("640×480", "{1}×{2}", "12 * 7") are one
// left-to-right figure: in a right-to-left text the sign would take the
// text's direction and swap them, a camera of 480×640. Such a figure stands
// in a left-to-right isolate.
TEST(CatalogueTexts, RightToLeftTextsKeepNumbersJoinedByASignInOrder) {
  const Catalogue& cat = Catalogue::get();
  const QRegularExpression figure(QStringLiteral("(?:\\p{Nd}+|\\{\\d\\})(?:[×x]| \\* )(?:\\p{Nd}+|\\{\\d\\})"));
  for (const char* language : {"ar", "fa"}) {
    const QJsonObject& texts = cat.texts.at(language);
    for (auto it = texts.begin(); it != texts.end(); ++it) {
      const QString text = it.value().toString();
      for (auto m = figure.globalMatch(text); m.hasNext();) {
        const QRegularExpressionMatch found = m.next();
        const qsizetype opened = text.lastIndexOf(QChar(0x2066), found.capturedStart());
        const bool isolated = opened >= 0 && text.lastIndexOf(QChar(0x2069), found.capturedStart()) < opened &&
                              text.indexOf(QChar(0x2069), found.capturedEnd()) >= 0;
        EXPECT_TRUE(isolated) << language << "." << it.key().toStdString() << ": " << found.captured().toStdString();
      }
    }
  }
}

}  // namespace

namespace {

// German speaks to the reader as "du" on every page. A capitalised "Sie",
// "Ihnen" or "Ihr…" inside a sentence can only be the formal "you"; at a
// sentence's start it may be "they" or "her", which is left alone.
TEST(CatalogueTexts, GermanSpeaksToTheReaderAsDu) {
  const Catalogue& cat = Catalogue::get();
  const QRegularExpression formal(QStringLiteral("(?<![.!?:;–—„“\"(\\n]\\s)(?<!^)(?<=\\s)(Sie|Ihnen|Ihre?[mnrs]?)\\b"));
  QStringList failures;
  const QJsonObject& de = cat.texts.at("de");
  for (auto it = de.begin(); it != de.end(); ++it)
    if (const QRegularExpressionMatch m = formal.match(it.value().toString()); m.hasMatch())
      failures << it.key() + QStringLiteral(": \"") + m.captured() + QStringLiteral("\" in ") + it.value().toString();
  expectNone(failures);
}

}  // namespace
