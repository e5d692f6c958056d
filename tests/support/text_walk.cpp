#include "support/text_walk.h"

#include "support/painted_runs.h"
#include "support/run_task.h"

#include "core/i18n/locale_controller.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QWidget>

#include <memory>

namespace {

// A text as read: without the invisible marks that set its direction.
QString withoutDirectionMarks(const QString& text) { return PaintedRuns::withoutDirectionMarks(text).trimmed(); }

QJsonObject catalogue(const QString& name) {
  QFile file(qEnvironmentVariable("HALVIX_SOURCE_DIR") + QStringLiteral("/app/l10n/texts_") + name +
             QStringLiteral(".json"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

// The English texts a reader of `language` should never meet: those the
// language's catalogue writes otherwise. Texts without a letter, and
// templates, cannot be told apart and are left out.
const QSet<QString>& untranslated(const QString& language) {
  static QHash<QString, QSet<QString>> cache;
  auto found = cache.find(language);
  if (found != cache.end()) return *found;
  const QJsonObject english = catalogue(QStringLiteral("en"));
  QJsonObject own = catalogue(language);
  // Chinese is shown in its Simplified form, which overrides a few texts.
  if (language == u"zh") {
    const QJsonObject simplified = catalogue(QStringLiteral("zh_Hans"));
    for (auto it = simplified.begin(); it != simplified.end(); ++it) own.insert(it.key(), it.value());
  }
  static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
  QSet<QString> texts;
  // An English text that one of the language's keys keeps as it is
  // ("Offline" in Italian) is a word of the language too.
  QSet<QString> kept;
  for (auto it = english.begin(); it != english.end(); ++it) {
    const QString text = it.value().toString().trimmed();
    const QString theirs = own.value(it.key()).toString().trimmed();
    if (theirs == text) kept.insert(text);
    if (theirs.isEmpty() || theirs == text || text.contains(u'{') || !text.contains(letter)) continue;
    texts.insert(text);
  }
  texts.subtract(kept);
  return *cache.insert(language, texts);
}

bool nativeDigit(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x0660 && u <= 0x0669) || (u >= 0x06F0 && u <= 0x06F9);
}

// A word that is data rather than a number the screen writes: a name with
// Latin letters ("v2", "llama3.1"), an address, a path or a telephone number.
bool isDataWord(const QString& word) {
  static const QRegularExpression data(QStringLiteral("[A-Za-z@/]|^\\+"));
  // A network address is written as typed, in any language.
  static const QRegularExpression address(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}(:\\d+)?[.,،]?$"));
  return word.contains(data) || address.match(word).hasMatch();
}

// Every key name of the catalogue: a screen that shows one shows no text.
const QSet<QString>& keyNames() {
  static const QSet<QString> names = [] {
    QSet<QString> out;
    const QJsonObject english = catalogue(QStringLiteral("en"));
    for (auto it = english.begin(); it != english.end(); ++it) out.insert(it.key());
    return out;
  }();
  return names;
}

// An English template the language words otherwise ("Last used {1}"), as a
// pattern its filled-in form matches, with the longest run of its own
// words, which a text must hold before the pattern is tried.
struct EnglishTemplate {
  QString source;
  QString anchor;
  QRegularExpression pattern;
};

const QList<EnglishTemplate>& englishTemplates(const QString& language) {
  static QHash<QString, QList<EnglishTemplate>> cache;
  auto found = cache.find(language);
  if (found != cache.end()) return *found;
  const QJsonObject english = catalogue(QStringLiteral("en"));
  QJsonObject own = catalogue(language);
  if (language == u"zh") {
    const QJsonObject simplified = catalogue(QStringLiteral("zh_Hans"));
    for (auto it = simplified.begin(); it != simplified.end(); ++it) own.insert(it.key(), it.value());
  }
  static const QRegularExpression simpleHole(QStringLiteral("\\{\\d+(, ?decimal\\d?)?\\}"));
  static const QRegularExpression anyHole(QStringLiteral("[{}]"));
  static const QRegularExpression letters(QStringLiteral("[A-Za-z]"));
  QList<EnglishTemplate> out;
  for (auto it = english.begin(); it != english.end(); ++it) {
    const QString text = it.value().toString().trimmed();
    if (!text.contains(simpleHole) || own.value(it.key()).toString().trimmed() == text) continue;
    const QStringList literals = text.split(simpleHole);
    // Plural and select forms are left to the exact texts.
    if (QString(literals.join(QString())).contains(anyHole)) continue;
    QString anchor;
    int letterCount = 0;
    for (const QString& literal : literals) {
      letterCount += int(literal.count(letters));
      if (literal.trimmed().size() > anchor.size()) anchor = literal.trimmed();
    }
    // "{1} · {2}" and "{1}s" say nothing of a language.
    // One word beside a name ("Test {1}", "{1} plan") could be the name's own.
    if (letterCount < 6 || !anchor.contains(u' ') || anchor.count(letters) < 5) continue;
    QStringList parts;
    for (const QString& literal : literals) parts << QRegularExpression::escape(literal);
    QRegularExpression pattern(QStringLiteral("^\\s*") + parts.join(QStringLiteral(".+?")) + QStringLiteral("\\s*$"));
    pattern.optimize();
    out.append({text, anchor, pattern});
  }
  return *cache.insert(language, out);
}

// A word of a text as an id or a stamp reads: without the quotes, brackets
// and end punctuation of the sentence around it.
QString bareWord(const QString& word) {
  static const QRegularExpression around(QStringLiteral("^[\"'“”«»(\\[]+|[\"'“”«»)\\].,;:!?،؛]+$"));
  return QString(word).remove(around);
}

// The ids a text labels as ids ("ID: …", "المعرّف: …"): shown on purpose.
// In a right-to-left line the id is painted as a run of its own.
QSet<QString> labelledIdsOf(const QString& text) {
  static const QRegularExpression labelled(QStringLiteral("(?:\\bID|معرّف|شناسه)\\s?[:：]\\s*(\\S+)"));
  QSet<QString> ids;
  for (auto m = labelled.globalMatch(text); m.hasNext();) ids.insert(bareWord(m.next().captured(1)));
  return ids;
}

// What no reader should meet in any language: a machine's stamp, an id, a
// developer's path, a short number in English letters where the language
// has its own words for it.
QString machineText(const QString& text, const QString& language, const QSet<QString>& labelledElsewhere = {}) {
  static const QRegularExpression stamp(
      QStringLiteral("\\d{4}-\\d{2}-\\d{2}([T ]\\d{2}:\\d{2}(:\\d{2}(\\.\\d+)?)?Z?)?"));
  if (const auto m = stamp.match(text); m.hasMatch()) return QStringLiteral("ISO stamp \"%1\" in \"%2\"").arg(m.captured(), text);
  static const QRegularExpression snake(QStringLiteral("^[a-z][a-z0-9]*(_[a-z0-9]+)+$"));
  // "e.g." and "i.e." are words.
  static const QRegularExpression dotted(QStringLiteral("^[a-z]{2,}([.:][a-z_]{2,})+$"));
  // File names and addresses are data, and so is a project named like a
  // source file ("whisper.cpp", "node.js").
  static const QRegularExpression dataEnd(
      QStringLiteral("\\.(com|org|net|io|co|app|dev|ai|local|lan|gguf|bin|onnx|tflite|pt|pth|json|png|jpg|jpeg|wav|mp3|mp4|zip|txt|pdf|csv|log|cpp|js)$"));
  // A project's name may end as a source file does ("whisper.cpp",
  // "Node.js"); a source file's own name joins its words with "_".
  static const QRegularExpression devPath(QStringLiteral("^[a-z_]+(/[a-z_]+){2,}$|^[a-z0-9_]*_[a-z0-9_]*\\.(dart|cpp|h|py|js|ts)$"));
  static const QRegularExpression shortNumber(QStringLiteral("^\\d+([.,]\\d+)?[kKMB]$"));
  // A record's id as a backend hands it out: a name with a running number
  // ("demo-cam-1"), a namespaced key ("prod-cameras"), a person's account
  // ("demo-friend"), a run of hex digits ("a3f9c2d1…") or a field's name
  // ("userId").
  static const QRegularExpression numberedId(QStringLiteral("^[a-z][a-z0-9]*(-[a-z][a-z0-9]*)+-\\d+$"));
  static const QRegularExpression namespacedId(QStringLiteral("^(prod|usr|cam|sku)-[a-z0-9-]+$|^demo-(user|friend)(-\\d+)?$"));
  static const QRegularExpression hexId(QStringLiteral("^(?=[a-f]*[0-9])(?=[0-9]*[a-f])[0-9a-f]{8,}(…|\\.\\.\\.)?$|^[0-9a-f]{8}-[0-9a-f]{4}-"));
  static const QRegularExpression fieldName(QStringLiteral("^[a-z]+[A-Z]?[a-z]*Ids?$"));
  QSet<QString> labelledIds = labelledElsewhere;
  labelledIds.unite(labelledIdsOf(text));
  // Ten thousand watts and more are written in kilowatts.
  static const QRegularExpression watts(QStringLiteral("(^|\\s)\\d{2,3}([.,\\x{00A0}\\x{202F}]?\\d{3})+\\s?W$"));
  if (const auto m = watts.match(text); m.hasMatch()) return QStringLiteral("watts \"%1\"").arg(text);
  // This program runs on a computer: a phone's systems, wallets, watches and
  // settings pages ("Settings → Halvix") are no instruction its reader can follow.
  static const QRegularExpression phoneOnly(QStringLiteral(
      "\\b(iOS|iPadOS|Android|iPhone|iPad|Apple Watch|Apple Pay|Google Pay|Siri|Face ID|Touch ID|App Store|Play Store|Google Play)\\b"
      "|[→▸]\\s*Halvix(?![\\s-]?(AI|KI|Cloud))\\b"));
  if (const auto m = phoneOnly.match(text); m.hasMatch())
    return QStringLiteral("phone-only \"%1\" in \"%2\"").arg(m.captured(), text);
  // The name of the protocol under the hood is the developer's word.
  static const QRegularExpression developerWord(QStringLiteral("\\bSignalR\\b"));
  if (const auto m = developerWord.match(text); m.hasMatch())
    return QStringLiteral("developer's word \"%1\" in \"%2\"").arg(m.captured(), text);
  QString previous;
  QString beforePrevious;
  for (const QString& raw : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
    const QString word = bareWord(raw);
    // A size after a name is the name's ("FunctionGemma 270M"), and so it is
    // after the name's version ("Qwen 2.5 1.5B").
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    static const QRegularExpression version(QStringLiteral("^\\d+([.,]\\d+)*$"));
    const bool afterName = previous.contains(latin) || (version.match(previous).hasMatch() && beforePrevious.contains(latin));
    beforePrevious = previous;
    previous = word;
    if (word.contains(QStringLiteral("://"))) continue;
    if (snake.match(word).hasMatch()) return QStringLiteral("id \"%1\" in \"%2\"").arg(word, text);
    if (dotted.match(word).hasMatch() && !dataEnd.match(word).hasMatch())
      return QStringLiteral("id \"%1\" in \"%2\"").arg(word, text);
    if (devPath.match(word).hasMatch() && !word.startsWith(u'/')) return QStringLiteral("path \"%1\" in \"%2\"").arg(word, text);
    for (const QRegularExpression* id : {&numberedId, &namespacedId, &hexId, &fieldName})
      if (!labelledIds.contains(word) && id->match(word).hasMatch()) return QStringLiteral("id \"%1\" in \"%2\"").arg(word, text);
    // Arabic and Persian write a large count's short form in words.
    if ((language == u"ar" || language == u"fa") && !afterName && shortNumber.match(word).hasMatch())
      return QStringLiteral("English short number \"%1\" in \"%2\"").arg(word, text);
  }
  return {};
}

// The language's catalogue as the app reads it: Chinese in its Simplified
// form, which overrides a few texts.
QJsonObject ownCatalogue(const QString& language) {
  QJsonObject own = catalogue(language);
  if (language == u"zh") {
    const QJsonObject simplified = catalogue(QStringLiteral("zh_Hans"));
    for (auto it = simplified.begin(); it != simplified.end(); ++it) own.insert(it.key(), it.value());
  }
  return own;
}

// Every text the language's catalogue holds: a word the language keeps.
const QSet<QString>& ownTexts(const QString& language) {
  static QHash<QString, QSet<QString>> cache;
  auto found = cache.find(language);
  if (found != cache.end()) return *found;
  QSet<QString> texts;
  const QJsonObject own = ownCatalogue(language);
  for (auto it = own.begin(); it != own.end(); ++it) texts.insert(it.value().toString().trimmed());
  return *cache.insert(language, texts);
}

// The string literals of the sources under `folder` (of the source tree).
QStringList literals(const QString& folder, const QStringList& skipped = {}) {
  static const QRegularExpression charLiteral(QStringLiteral("'(\\\\.|[^'\\\\\\n])'"));
  static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\\\n]|\\\\.)*)\""));
  QStringList out;
  QDirIterator files(qEnvironmentVariable("HALVIX_SOURCE_DIR") + u'/' + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                     QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString path = files.next();
    if (skipped.contains(QFileInfo(path).completeBaseName())) continue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    QString source = QString::fromUtf8(file.readAll());
    source.remove(charLiteral);
    for (auto m = literal.globalMatch(source); m.hasNext();) {
      QString text = m.next().captured(1);
      text.replace(QStringLiteral("\\\""), QStringLiteral("\""));
      text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
      out << text.trimmed();
    }
  }
  return out;
}

// An English sentence of the app's own code, as it could reach a screen
// without the catalogue: three words or more, two of them lowercase. A text
// with holes ("%1") is matched as the catalogue's templates are. The legal
// documents are English in every language, as they are published; a text
// the backend sends too is the account's data (the demo's own
// instructions, say), which the app may hold as a sample.
struct CodeTexts {
  QSet<QString> exact;
  QList<EnglishTemplate> templates;
};

const CodeTexts& codeTexts() {
  static const CodeTexts texts = [] {
    CodeTexts out;
    static const QRegularExpression word(QStringLiteral("^[A-Za-z]{2,}$"));
    static const QRegularExpression lowerWord(QStringLiteral("^[a-z]{2,}$"));
    static const QRegularExpression hole(QStringLiteral("%\\d"));
    static const QRegularExpression letters(QStringLiteral("[A-Za-z]"));
    const QStringList backend = literals(QStringLiteral("tools/demo_backend"));
    const QSet<QString> sent(backend.begin(), backend.end());
    for (const QString& text : literals(QStringLiteral("app"), {QStringLiteral("legal_content")})) {
      if (sent.contains(text)) continue;
      int words = 0;
      int lowercase = 0;
      for (const QString& raw : text.split(u' ', Qt::SkipEmptyParts)) {
        const QString w = bareWord(raw);
        words += word.match(w).hasMatch() ? 1 : 0;
        lowercase += lowerWord.match(w).hasMatch() ? 1 : 0;
      }
      if (words < 3 || lowercase < 2) continue;
      if (!text.contains(hole)) {
        out.exact.insert(text);
        continue;
      }
      const QStringList pieces = text.split(hole);
      QString anchor;
      for (const QString& part : pieces)
        if (part.trimmed().size() > anchor.size()) anchor = part.trimmed();
      if (!anchor.contains(u' ') || anchor.count(letters) < 8) continue;
      QStringList parts;
      for (const QString& part : pieces) parts << QRegularExpression::escape(part);
      QRegularExpression pattern(QStringLiteral("^\\s*") + parts.join(QStringLiteral(".+?")) + QStringLiteral("\\s*$"));
      pattern.optimize();
      out.templates.append({text, anchor, pattern});
    }
    return out;
  }();
  return texts;
}

// The locale a language's reader has: the app's own while it is shown in
// that language.
QLocale readerLocale(const QString& language) {
  const QLocale current;
  return current.name().startsWith(language) ? current : QLocale(language);
}

// Days of the week a screen lists out of the order the reader's week runs
// in (from its first day): inside one text ("Mo., Di., Fr."), or as the
// seven days of a week that the screen shows one by one.
QString weekdayOrder(const QStringList& texts, const QString& language) {
  const QLocale locale = readerLocale(language);
  QHash<QString, int> days;
  const int first = static_cast<int>(locale.firstDayOfWeek());
  for (int d = 1; d <= 7; ++d) {
    const int place = (d - first + 7) % 7;
    for (const QLocale::FormatType format : {QLocale::LongFormat, QLocale::ShortFormat}) {
      days.insert(locale.dayName(d, format).trimmed(), place);
      days.insert(locale.standaloneDayName(d, format).trimmed(), place);
    }
  }
  days.remove(QString());
  const auto inOrder = [](const QList<int>& places) {
    for (qsizetype i = 1; i < places.size(); ++i)
      if (places[i] <= places[i - 1]) return false;
    return true;
  };
  static const QRegularExpression listSeparator(QStringLiteral("\\s*[,،、]\\s*"));
  QList<int> week;
  for (const QString& text : texts) {
    if (const auto day = days.find(text); day != days.end()) {
      if (!week.contains(*day)) week << *day;
      continue;
    }
    const QStringList items = text.split(listSeparator, Qt::SkipEmptyParts);
    if (items.size() < 3) continue;
    QList<int> places;
    for (const QString& item : items) {
      const auto day = days.find(item);
      if (day == days.end()) break;
      places << *day;
    }
    if (places.size() == items.size() && !inOrder(places)) return QStringLiteral("weekdays out of order: \"%1\"").arg(text);
  }
  if (week.size() == 7 && !inOrder(week)) {
    QStringList names;
    for (const int place : week) names << locale.standaloneDayName((place + first - 1) % 7 + 1, QLocale::ShortFormat);
    return QStringLiteral("weekdays out of order: %1").arg(names.join(QStringLiteral(", ")));
  }
  return {};
}

// A date written month first ("Jan. 1") in a language whose dates put the
// day first ("1. Jan.").
QString monthFirst(const QString& text, const QString& language) {
  static QHash<QString, QRegularExpression> cache;
  auto found = cache.find(language);
  if (found == cache.end()) {
    const QLocale locale = readerLocale(language);
    const QString form = locale.dateFormat(QLocale::LongFormat);
    QRegularExpression pattern;
    if (form.indexOf(u'd') >= 0 && form.indexOf(u'd') < form.indexOf(u'M')) {
      QStringList months;
      for (int m = 1; m <= 12; ++m)
        for (const QLocale::FormatType format : {QLocale::LongFormat, QLocale::ShortFormat}) {
          months << QRegularExpression::escape(locale.monthName(m, format));
          months << QRegularExpression::escape(locale.standaloneMonthName(m, format));
        }
      months.removeDuplicates();
      months.removeAll(QString());
      pattern.setPattern(QStringLiteral("(^|\\s)(") + months.join(u'|') +
                         QStringLiteral(")\\.?\\s+[0-9\\x{0660}-\\x{0669}\\x{06F0}-\\x{06F9}]{1,2}(?![0-9\\x{0660}-\\x{0669}\\x{06F0}-\\x{06F9}:.])"));
    }
    found = cache.insert(language, pattern);
  }
  if (found->pattern().isEmpty() || !found->match(text).hasMatch()) return {};
  return QStringLiteral("month before day in \"%1\"").arg(text);
}

// Message markup left as typed: bold, spoiler, code, struck text.
QString rawMarkup(const QString& text) {
  static const QRegularExpression markup(QStringLiteral(
      "(^|\\s)\\*[^*\\s](?:[^*]*[^*\\s])?\\*($|[\\s.,!?])|\\|\\|[^|]+\\|\\||`[^`\\s][^`]*`|~~[^~\\s][^~]*~~"));
  if (const auto m = markup.match(text); m.hasMatch()) return QStringLiteral("raw markup \"%1\" in \"%2\"").arg(m.captured().trimmed(), text);
  return {};
}

// A language named in English ("German") where the reader's language has
// its own word for it; English's own name is the same in every list.
QString englishLanguageName(const QString& text) {
  static const QSet<QString> names = [] {
    QSet<QString> out;
    for (const HalvixLanguage& language : LocaleController::languages())
      if (language.englishName != language.nativeName) out.insert(language.englishName);
    return out;
  }();
  return names.contains(text) ? QStringLiteral("English language name \"%1\"").arg(text) : QString();
}

bool arabicLetter(QChar c) {
  const char16_t u = c.unicode();
  return u >= 0x0600 && u <= 0x06FF && !nativeDigit(c);
}

}  // namespace

namespace TextWalk {


QStringList shownTexts(QWidget* root) {
  QStringList out;
  if (!root) return out;
  // What a field holds is read by `writtenInFields`.
  QSet<QString> typed;
  for (QLineEdit* edit : root->findChildren<QLineEdit*>())
    if (edit->isVisible() && !edit->text().trimmed().isEmpty()) typed.insert(withoutDirectionMarks(edit->text()));
  // A log box holds what a program or a device wrote, as it wrote it.
  QStringList logged;
  for (QPlainTextEdit* box : root->findChildren<QPlainTextEdit*>())
    if (box->isVisible() && box->isReadOnly() && box->objectName().endsWith(QStringLiteral("-log")))
      logged << box->toPlainText();
  const auto inLog = [&logged](const QString& text) {
    for (const QString& log : logged)
      if (log.contains(text)) return true;
    return false;
  };
  for (const PaintedRun& run : PaintedRuns::of(root)) {
    const QString text = run.text.trimmed();
    if (!typed.contains(text) && !inLog(text)) out << text;
  }
  for (QLabel* label : root->findChildren<QLabel*>()) {
    const QString text = withoutDirectionMarks(label->text());
    if (label->isVisible() && !text.isEmpty()) out << text;
  }
  return out;
}

QStringList writtenInFields(QWidget* root) {
  QStringList out;
  if (!root) return out;
  for (QLineEdit* edit : root->findChildren<QLineEdit*>())
    if (edit->isVisible() && !edit->isModified() && !edit->text().trimmed().isEmpty())
      out << withoutDirectionMarks(edit->text());
  return out;
}

QStringList fieldProblems(const QStringList& texts, const QString& language, const QSet<QString>& allowed) {
  QStringList out;
  for (const QString& text : texts) {
    if (allowed.contains(text)) continue;
    if (const QString machine = machineText(text, language); !machine.isEmpty() && !out.contains(machine))
      out << QStringLiteral("in a field: ") + machine;
  }
  return out;
}

QStringList problems(const QStringList& texts, const QString& language, const QSet<QString>& allowed) {
  QStringList out;
  const auto add = [&out](const QString& problem) {
    if (!out.contains(problem)) out << problem;
  };
  // A run of a wrapped line of data is data too, and a telephone number is
  // written as dialled.
  static const QRegularExpression telephone(QStringLiteral("^\\+[0-9][0-9 ()-]{6,}$"));
  const auto isData = [&allowed](const QString& text) {
    if (allowed.contains(text) || telephone.match(text).hasMatch()) return true;
    for (const QString& data : allowed)
      if (data.contains(text)) return true;
    return false;
  };
  QSet<QString> labelledIds;
  // A line of two scripts is painted a run per script, its colon apart: the
  // label's run stands beside the id's, on either side.
  static const QRegularExpression labelRun(QStringLiteral("(?:\\bID|معرّف|شناسه)\\s?[:：]?$"));
  for (qsizetype i = 0; i < texts.size(); ++i) {
    labelledIds.unite(labelledIdsOf(texts[i]));
    if (!labelRun.match(texts[i]).hasMatch()) continue;
    for (const qsizetype near : {i - 1, i + 1, i + 2})
      if (near >= 0 && near < texts.size()) labelledIds.insert(bareWord(texts[near]));
  }
  for (const QString& text : texts) {
    if (keyNames().contains(text)) add(QStringLiteral("raw key: ") + text);
    // A message's markup is drawn, whoever wrote the message.
    if (const QString markup = rawMarkup(text); !markup.isEmpty()) add(markup);
    if (isData(text)) continue;
    if (const QString machine = machineText(text, language, labelledIds); !machine.isEmpty()) add(machine);
  }
  if (const QString order = weekdayOrder(texts, language); !order.isEmpty()) add(order);
  if (language == u"en") return out;
  const QSet<QString>& english = untranslated(language);
  const QList<EnglishTemplate>& templates = englishTemplates(language);
  const QSet<QString>& kept = ownTexts(language);
  const CodeTexts& code = codeTexts();
  QString asciiNumber;
  QString nativeNumber;
  // A line that mixes scripts is painted a run per script: a name in Latin
  // letters inside a line of the language's own is that line's, not English.
  static const QRegularExpression otherLetter(QStringLiteral("[^\\x{0000}-\\x{024F}\\s\\p{P}\\p{S}\\p{N}]"));
  QStringList ownTexts;
  for (const QString& text : texts)
    if (text.contains(otherLetter)) ownTexts << text;
  const auto runOfOwnText = [&ownTexts](const QString& run) {
    for (const QString& whole : ownTexts)
      if (whole != run && whole.contains(run)) return true;
    return false;
  };
  const bool nativeDigits = language == u"ar" || language == u"fa";
  static const QRegularExpression latinId(QStringLiteral("^[a-z]{3,}$"));
  for (const QString& text : texts) {
    if (isData(text)) continue;
    // The parts of a line that joins several ("Company · Enterprise plan").
    QStringList parts{text};
    for (const QString& separator : {QStringLiteral(" · "), QStringLiteral(" • "), QStringLiteral(" | ")})
      if (text.contains(separator)) parts << text.split(separator, Qt::SkipEmptyParts);
    for (const QString& part : parts) {
      const QString p = part.trimmed();
      if (english.contains(p) && !isData(p) && !runOfOwnText(p)) add(QStringLiteral("English: \"%1\"").arg(p));
    }
    for (const EnglishTemplate& t : templates)
      if (text.contains(t.anchor) && t.pattern.match(text).hasMatch()) {
        add(QStringLiteral("English: \"%1\" (as \"%2\")").arg(text, t.source));
        break;
      }
    // English the code writes itself, which no catalogue translates.
    if (!english.contains(text) && !kept.contains(text) && !runOfOwnText(text)) {
      if (code.exact.contains(text)) add(QStringLiteral("English from the code: \"%1\"").arg(text));
      for (const EnglishTemplate& t : code.templates)
        if (text.contains(t.anchor) && t.pattern.match(text).hasMatch()) {
          add(QStringLiteral("English from the code: \"%1\" (as \"%2\")").arg(text, t.source));
          break;
        }
    }
    if (const QString date = monthFirst(text, language); !date.isEmpty()) add(date);
    if (const QString name = englishLanguageName(text); !name.isEmpty()) add(name);
    if (!nativeDigits) continue;
    // The data a sentence quotes is the data's: only the sentence's own words are read.
    QString own = text;
    for (const QString& data : allowed)
      if (data.size() > 2) own.replace(data, QStringLiteral(" "));
    bool ownScript = false;
    bool nativeInText = false;
    int ownLetters = 0;
    int latinLetters = 0;
    for (const QChar c : own) {
      ownScript = ownScript || arabicLetter(c) || nativeDigit(c);
      nativeInText = nativeInText || nativeDigit(c);
      ownLetters += arabicLetter(c) ? 1 : 0;
      latinLetters += (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ? 1 : 0;
    }
    // A message in Latin letters with a word of ours inside is the message's.
    const bool persianText = ownScript && ownLetters >= latinLetters;
    const bool latinText = own.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2}")));
    const QStringList words = own.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // An id left alone among the language's own words ("الانتقال إلى normal");
    // a name or a quote in Latin letters runs to several words.
    if (ownScript) {
      QStringList latinWords;
      // A bracketed term ("[markup]") is written as the program takes it.
      static const QRegularExpression endMarks(QStringLiteral("[.,;:!?،؛)»”]+$"));
      for (const QString& word : words)
        if (word.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) latinWords << QString(word).remove(endMarks);
      if (latinWords.size() == 1 && latinId.match(latinWords.first()).hasMatch()) add(QStringLiteral("Latin id in \"%1\"").arg(text));
    }
    QString previous;
    for (const QString& word : words) {
      // A number that goes with a name before it ("SAPI 5") is the name's.
      const bool namesNumber = isDataWord(previous) && previous.contains(QRegularExpression(QStringLiteral("[A-Z]")));
      previous = word;
      if (isDataWord(word) || namesNumber) continue;
      bool ascii = false;
      bool native = false;
      for (const QChar c : word) {
        ascii = ascii || (c >= u'0' && c <= u'9');
        native = native || nativeDigit(c);
      }
      // Latin digits inside a text of Persian words or of Arabic-Indic
      // digits; Arabic writes Western digits, as its catalogue does.
      if (ascii && (language == u"fa" ? persianText : nativeInText)) add(QStringLiteral("Latin digits in \"%1\"").arg(text));
      // A text in Latin letters is a name or a message: its numbers are data.
      if (latinText) continue;
      if (ascii && asciiNumber.isEmpty()) asciiNumber = text;
      if (native && nativeNumber.isEmpty()) nativeNumber = text;
    }
  }
  if (!asciiNumber.isEmpty() && !nativeNumber.isEmpty() && asciiNumber != nativeNumber)
    out << QStringLiteral("two digit systems: \"%1\" beside \"%2\"").arg(asciiNumber, nativeNumber);
  return out;
}

QStringList catalogueProblems(const QString& language) {
  QStringList out;
  const QJsonObject english = catalogue(QStringLiteral("en"));
  const QJsonObject own = language == u"en" ? english : ownCatalogue(language);
  // The Latin words of the language's own texts: "token" is Persian's word too.
  static const QRegularExpression latinWord(QStringLiteral("(?<![A-Za-z])[a-z]{4,}(?![A-Za-z])"));
  QSet<QString> ownWords;
  for (auto it = own.begin(); it != own.end(); ++it) {
    const QString text = it.value().toString();
    if (text == english.value(it.key()).toString()) continue;
    for (auto m = latinWord.globalMatch(text); m.hasNext();) ownWords.insert(m.next().captured());
  }
  const bool latinScript = language != u"fa" && language != u"ar" && language != u"zh";
  static const QRegularExpression abbreviation(QStringLiteral("(^|[\\s(])(e\\.g\\.|i\\.e\\.|etc\\.)"));
  for (auto it = own.begin(); it != own.end(); ++it) {
    const QString text = it.value().toString();
    const QString key = it.key();
    // Ids and short numbers in a catalogue are its examples and names; its
    // paths and stamps are wrong in any text.
    if (const QString machine = machineText(text, language);
        machine.startsWith(QStringLiteral("path ")) || machine.startsWith(QStringLiteral("ISO stamp ")))
      out << key + QStringLiteral(": ") + machine;
    if (language == u"en") continue;
    if (const auto m = abbreviation.match(text); m.hasMatch())
      out << QStringLiteral("%1: English \"%2\" in \"%3\"").arg(key, m.captured(2), text);
    // A text copied from English in a language of another script: every
    // lowercase word in it is the language's own, or it is English.
    if (latinScript || text != english.value(key).toString()) continue;
    for (auto m = latinWord.globalMatch(text); m.hasNext();) {
      const QString word = m.next().captured();
      if (ownWords.contains(word)) continue;
      out << QStringLiteral("%1: English \"%2\" in \"%3\"").arg(key, word, text);
      break;
    }
  }
  return out;
}

void readerShots(const QString& area, const QString& name, QWidget* window, const std::function<void()>& settle,
                 const QSet<QString>& allowed) {
  const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath(area));
  QDir().mkpath(dir.path());
  const Qt::LayoutDirection before = window->layoutDirection();
  for (const char* tag : {"ar", "fa", "de", "zh-Hans"}) {
    const QString language = QString::fromLatin1(tag).left(2);
    runTask(LocaleController::instance().setLocale(LocaleController::localeForTag(QString::fromLatin1(tag))));
    window->setLayoutDirection(language == u"ar" || language == u"fa" ? Qt::RightToLeft : Qt::LeftToRight);
    if (settle) settle();
    EXPECT_TRUE(window->grab().save(dir.filePath(QStringLiteral("%1_%2.png").arg(name, language)))) << qPrintable(name);
    const QStringList found = problems(shownTexts(window), language, allowed);
    EXPECT_TRUE(found.isEmpty()) << qPrintable(name) << " in " << tag << ":\n" << qPrintable(found.join(u'\n'));
  }
  runTask(LocaleController::instance().setLocale(std::nullopt));
  window->setLayoutDirection(before);
  if (settle) settle();
}

}  // namespace TextWalk
