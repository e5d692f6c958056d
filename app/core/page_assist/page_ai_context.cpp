#include "core/page_assist/page_ai_context.h"

#include "core/config/app_config.h"
#include "core/identity/identity_context.h"
#include "core/page_assist/page_body_scope.h"
#include "l10n/keys/page.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <array>
#include <utility>

namespace {

const QString kAssistEllipsis = QStringLiteral("\u2026");

QString assistPlainOf(const QString& text, Qt::TextFormat format) {
  const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
  return rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

QString assistButtonText(const QString& text) {
  // "&Save" shows as "Save", "&&" as "&".
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    out.append(text[i]);
  }
  return out;
}

bool assistIsInput(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QComboBox*>(w);
}

class AssistHarvest {
public:
  QStringList snippets;

  bool full() const {
    return snippets.size() >= PageAiContextBuilder::maxSnippets || m_count >= PageAiContextBuilder::maxCharacters;
  }

  void walk(const QWidget* parent) {
    for (const QObject* child : parent->children()) {
      if (full()) return;
      if (!child->isWidgetType()) continue;
      const auto* w = static_cast<const QWidget*>(child);
      // Not shown within the body (a stacked page behind another), or a window of its own.
      if (w->isHidden() || w->isWindow()) continue;
      if (assistIsInput(w)) continue;
      if (const auto* label = qobject_cast<const QLabel*>(w)) take(assistPlainOf(label->text(), label->textFormat()));
      else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) take(assistButtonText(button->text()));
      if (!w->toolTip().isEmpty()) take(assistPlainOf(w->toolTip(), Qt::AutoText));
      walk(w);
    }
  }

private:
  void take(const QString& offered) {
    if (offered.isEmpty() || full()) return;
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    static const QRegularExpression nothingLeft(QStringLiteral("^[\\s\u2026.,;:_\\-/|()\\[\\]]*$"));
    QString text = PageAiContextBuilder::redact(offered);
    text.replace(whitespace, QStringLiteral(" "));
    text = text.trimmed();
    if (text.isEmpty() || nothingLeft.match(text).hasMatch()) return;
    if (text.size() > PageAiContextBuilder::maxSnippetLength)
      text = text.left(PageAiContextBuilder::maxSnippetLength - 1) + kAssistEllipsis;
    const QString folded = text.toLower();
    if (m_seen.contains(folded)) return;
    m_seen.insert(folded);
    snippets.append(text);
    m_count += static_cast<int>(text.size()) + 1;
  }

  QSet<QString> m_seen;
  int m_count = 0;
};

// One section of the prompt: its lines, each followed by a line feed.
struct AssistSection {
  QStringList lines;
  qsizetype size = 0;

  void add(QString line) {
    size += line.size() + 1;
    lines.append(std::move(line));
  }
  void dropLast() {
    size -= lines.last().size() + 1;
    lines.removeLast();
  }
  void dropFirst() {
    size -= lines.first().size() + 1;
    lines.removeFirst();
  }
};

// A list section: a heading, entries and a blank line; absent without entries.
struct AssistListSection {
  QString heading;
  AssistSection entries;
  qsizetype size() const { return entries.lines.isEmpty() ? 0 : heading.size() + 1 + entries.size + 1; }
};

QString assistTurnLine(const PageAiTurn& turn) {
  QString text = QString(turn.text).replace(u'\n', u' ').trimmed();
  if (text.size() > PageAiContextBuilder::maxTurnLength)
    text = text.left(PageAiContextBuilder::maxTurnLength - 1) + kAssistEllipsis;
  return (turn.isUser ? QStringLiteral("User: ") : QStringLiteral("Assistant: ")) + text;
}

QString assistHelpLine(const PageHelpLine& line) {
  return QStringLiteral("- ") + line.label + (line.detail.isEmpty() ? QString() : QStringLiteral(": ") + line.detail);
}

}  // namespace

QStringList PageAiContextBuilder::harvest(const QWidget* scope) {
  if (!scope) return {};
  AssistHarvest h;
  h.walk(scope);
  return h.snippets;
}

QString PageAiContextBuilder::redact(const QString& text) {
  static const std::array<QRegularExpression, 6> patterns = {
      QRegularExpression(QStringLiteral("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}")),
      QRegularExpression(QStringLiteral("eyJ[A-Za-z0-9_\\-]{6,}\\.[A-Za-z0-9_\\-]{6,}(\\.[A-Za-z0-9_\\-]*)?")),
      QRegularExpression(QStringLiteral("\\b(?:[0-9A-Fa-f]{2}[:-]){5}[0-9A-Fa-f]{2}\\b")),
      QRegularExpression(QStringLiteral("\\b[0-9a-fA-F]{16,}\\b")),
      QRegularExpression(
          QStringLiteral("\\b(?=[A-Za-z0-9_\\-]*[0-9])(?=[A-Za-z0-9_\\-]*[A-Za-z])[A-Za-z0-9_\\-]{16,}\\b")),
      QRegularExpression(QStringLiteral("\\b\\d{9,}\\b")),
  };
  QString out = text;
  for (const QRegularExpression& pattern : patterns) out.replace(pattern, kAssistEllipsis);
  return out;
}

QString PageAiContextBuilder::buildPrompt(const PageAiContext& facts, const std::optional<PageHelp>& guide,
                                          const QList<PageAiTurn>& earlier, const QString& languageName,
                                          const QString& localeName, const QString& question) {
  AssistSection head;
  head.add(QStringLiteral("You are the in-app assistant of ") + facts.appName + QStringLiteral(". You are answering a question"));
  head.add(QStringLiteral("about ONE page of the app, described in full below."));
  head.add(QString());
  head.add(QStringLiteral("RULES"));
  head.add(QStringLiteral("- Answer in ") + languageName + QStringLiteral(" (locale ") + localeName +
           QStringLiteral("), whatever language the question is in."));
  head.add(QStringLiteral("- Answer only from the page description below. Do not invent screens,"));
  head.add(QStringLiteral("  buttons, data or menu paths that are not named here."));
  head.add(QStringLiteral("- If the question is not about this page, say so in one sentence and name what"));
  head.add(QStringLiteral("  this page does cover."));
  head.add(QStringLiteral("- Never print an identifier, a code or a technical key. Use names."));
  head.add(QStringLiteral("- Be short and practical: a few sentences, or numbered steps for a \"how do I\"."));
  head.add(QString());
  head.add(QStringLiteral("PAGE"));
  head.add(QStringLiteral("Title: ") + facts.title);
  head.add(QStringLiteral("Address: ") + facts.route);
  if (facts.scopeLabel && !facts.scopeLabel->isEmpty()) head.add(QStringLiteral("Context: ") + *facts.scopeLabel);
  head.add(QString());

  AssistSection purpose;
  AssistListSection controls{QStringLiteral("CONTROLS ON THIS PAGE"), {}};
  AssistListSection tasks{QStringLiteral("COMMON TASKS ON THIS PAGE"), {}};
  if (guide) {
    purpose.add(QStringLiteral("WHAT THIS PAGE IS FOR"));
    purpose.add(guide->purpose);
    purpose.add(QString());
    for (const PageHelpLine& line : guide->controls) controls.entries.add(assistHelpLine(line));
    for (const PageHelpLine& line : guide->tasks) tasks.entries.add(assistHelpLine(line));
  }
  AssistListSection screen{QStringLiteral("WHAT IS ON THE SCREEN RIGHT NOW (visible labels only, no identifiers)"), {}};
  for (const QString& snippet : facts.snippets) screen.entries.add(QStringLiteral("- ") + snippet);
  AssistListSection turns{QStringLiteral("EARLIER IN THIS PAGE'S CONVERSATION"), {}};
  for (qsizetype i = std::max<qsizetype>(0, earlier.size() - keptTurns); i < earlier.size(); ++i)
    turns.entries.add(assistTurnLine(earlier[i]));
  AssistSection ask;
  ask.add(QStringLiteral("QUESTION"));
  ask.add(question.trimmed());

  const auto total = [&] {
    return head.size + purpose.size + controls.size() + tasks.size() + screen.size() + turns.size() + ask.size;
  };
  // Room for the question: what the page shows goes first, then the oldest
  // turns, then the guide's details.
  while (total() > promptLimit && !screen.entries.lines.isEmpty()) screen.entries.dropLast();
  while (total() > promptLimit && !turns.entries.lines.isEmpty()) turns.entries.dropFirst();
  while (total() > promptLimit && !tasks.entries.lines.isEmpty()) tasks.entries.dropLast();
  while (total() > promptLimit && !controls.entries.lines.isEmpty()) controls.entries.dropLast();
  if (total() > promptLimit) purpose = AssistSection();

  QString out;
  out.reserve(total());
  const auto write = [&out](const AssistSection& s) {
    for (const QString& line : s.lines) {
      out += line;
      out += u'\n';
    }
  };
  const auto emitList = [&](const AssistListSection& s) {
    if (s.entries.lines.isEmpty()) return;
    out += s.heading;
    out += u'\n';
    write(s.entries);
    out += u'\n';
  };
  write(head);
  write(purpose);
  emitList(controls);
  emitList(tasks);
  emitList(screen);
  emitList(turns);
  write(ask);
  return out;
}

PageAiContext PageAiFactsReader::read(const AppLocalizations& texts, const QString& route, const QString& title) {
  PageAiContext facts;
  facts.route = route;
  facts.title = title;
  facts.appName = AppConfig::current().displayName;
  if (const std::optional<IdentityScope> scope = IdentityContext::instance().active())
    facts.scopeLabel = scope->kind == IdentityScopeKind::org ? scope->label : texts.text(tx::pageAiContextPersonal);
  facts.snippets = PageAiContextBuilder::harvest(PageBodyScope::contextFor(route));
  return facts;
}

QString PageAssistLanguages::englishNameOf(const QString& localeName) {
  static const QHash<QString, QString> names = {
      {QStringLiteral("en"), QStringLiteral("English")},
      {QStringLiteral("ar"), QStringLiteral("Arabic")},
      {QStringLiteral("de"), QStringLiteral("German")},
      {QStringLiteral("es"), QStringLiteral("Spanish")},
      {QStringLiteral("fa"), QStringLiteral("Persian (Farsi)")},
      {QStringLiteral("fr"), QStringLiteral("French")},
      {QStringLiteral("it"), QStringLiteral("Italian")},
      {QStringLiteral("zh"), QStringLiteral("Chinese")},
      {QStringLiteral("zh_Hans"), QStringLiteral("Simplified Chinese")},
  };
  if (const auto it = names.constFind(localeName); it != names.constEnd()) return *it;
  static const QRegularExpression separator(QStringLiteral("[_-]"));
  const QString language = localeName.section(separator, 0, 0);
  if (const auto it = names.constFind(language); it != names.constEnd()) return *it;
  return localeName;
}
