#include "support/text_walk.h"

#include "support/run_task.h"

#include "core/i18n/locale_controller.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QRegularExpression>
#include <QWidget>

#include <memory>

namespace {

// A text as read: without the invisible marks that set its direction.
QString withoutDirectionMarks(QString text) {
  static const QRegularExpression marks(QStringLiteral("[\\x{200E}\\x{200F}\\x{061C}\\x{2066}-\\x{2069}\\x{202A}-\\x{202E}]"));
  text.remove(marks);
  return text.trimmed();
}

// A paint engine that keeps the text of every run drawn and draws nothing.
class TextRecorder final : public QPaintEngine {
public:
  TextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  // Shapes and pictures draw nothing here.
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
  void drawPath(const QPainterPath&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
  void drawRects(const QRectF*, int) override {}
  void drawRects(const QRect*, int) override {}
  void drawLines(const QLineF*, int) override {}
  void drawLines(const QLine*, int) override {}
  void drawEllipse(const QRectF&) override {}
  void drawEllipse(const QRect&) override {}
  void drawPoints(const QPointF*, int) override {}
  void drawPoints(const QPoint*, int) override {}
  void drawTextItem(const QPointF&, const QTextItem& item) override {
    const QString text = withoutDirectionMarks(item.text());
    if (!text.isEmpty()) texts << text;
  }
  Type type() const override { return QPaintEngine::User; }

  QStringList texts;
};

class RecordingDevice final : public QPaintDevice {
public:
  explicit RecordingDevice(QSize size) : m_size(size) {}
  QPaintEngine* paintEngine() const override { return &m_engine; }
  QStringList texts() const { return m_engine.texts; }

protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return m_size.width();
      case PdmHeight: return m_size.height();
      case PdmWidthMM: return m_size.width() * 254 / 960;
      case PdmHeightMM: return m_size.height() * 254 / 960;
      case PdmNumColors: return 0x7fffffff;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
    }
    return 0;
  }

private:
  QSize m_size;
  mutable TextRecorder m_engine;
};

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

}  // namespace

namespace TextWalk {


QStringList shownTexts(QWidget* root) {
  QStringList out;
  if (!root) return out;
  RecordingDevice device(root->size());
  root->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
  // What the user typed into a field is theirs, not the screen's.
  QSet<QString> typed;
  for (QLineEdit* edit : root->findChildren<QLineEdit*>())
    if (edit->isVisible() && !edit->text().trimmed().isEmpty()) typed.insert(withoutDirectionMarks(edit->text()));
  for (const QString& text : device.texts())
    if (!typed.contains(text)) out << text;
  for (QLabel* label : root->findChildren<QLabel*>()) {
    const QString text = withoutDirectionMarks(label->text());
    if (label->isVisible() && !text.isEmpty()) out << text;
  }
  return out;
}

QStringList problems(const QStringList& texts, const QString& language, const QSet<QString>& allowed) {
  QStringList out;
  for (const QString& text : texts)
    if (keyNames().contains(text) && !out.contains(QStringLiteral("raw key: ") + text)) out << QStringLiteral("raw key: ") + text;
  if (language == u"en") return out;
  const QSet<QString>& english = untranslated(language);
  QSet<QString> reported;
  QString asciiNumber;
  QString nativeNumber;
  // A run of a wrapped line of data is data too.
  const auto isData = [&allowed](const QString& text) {
    if (allowed.contains(text)) return true;
    for (const QString& data : allowed)
      if (data.contains(text)) return true;
    return false;
  };
  for (const QString& text : texts) {
    if (isData(text)) continue;
    if (english.contains(text) && !reported.contains(text)) {
      reported.insert(text);
      out << QStringLiteral("English: \"%1\"").arg(text);
    }
    // A text in Latin letters is a name or a message: its numbers are data.
    if ((language != u"ar" && language != u"fa") || text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2}"))))
      continue;
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
      if (isDataWord(word)) continue;
      bool ascii = false;
      bool native = false;
      for (const QChar c : word) {
        ascii = ascii || (c >= u'0' && c <= u'9');
        native = native || nativeDigit(c);
      }
      if (ascii && asciiNumber.isEmpty()) asciiNumber = text;
      if (native && nativeNumber.isEmpty()) nativeNumber = text;
    }
  }
  if (!asciiNumber.isEmpty() && !nativeNumber.isEmpty())
    out << QStringLiteral("two digit systems: \"%1\" beside \"%2\"").arg(asciiNumber, nativeNumber);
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
