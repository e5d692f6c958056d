#pragma once

// What a page AI question carries besides the question: the page's title and
// route, the identity the user acts as, its written guide, the texts visible
// in its body when the user asks (identifiers removed) and the last turns of
// its conversation, wrapped in fixed rules for the answer. The rules and
// headings are English; the guide and the page's texts are in the user's
// language, which the first rule names.

#include "core/page_assist/page_ai_controller.h"
#include "core/page_assist/page_help.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class AppLocalizations;
class QWidget;

struct PageAiContext {
  QString route;
  QString title;
  QString appName;
  std::optional<QString> scopeLabel;
  QStringList snippets;
};

class PageAiContextBuilder {
public:
  static constexpr int maxSnippets = 40;
  static constexpr int maxCharacters = 1200;
  static constexpr int maxSnippetLength = 80;
  static constexpr int promptLimit = 6000;
  static constexpr int keptTurns = 6;
  static constexpr int maxTurnLength = 400;

  // The visible texts of the page body, depth first in child order: label and
  // button texts and tooltips, never inputs or pictures, nothing of a widget
  // hidden within the body; at most 40, stopping once 1,200 characters are in.
  static QStringList harvest(const QWidget* scope);
  // Every identifier-like run (GUID, token, hardware address, long hex,
  // mixed letters and digits, nine digits or more) replaced by "…".
  static QString redact(const QString& text);
  // The whole prompt. When it would pass 6,000 characters the page's texts
  // go first (the lowest on the page first), then the oldest earlier turns,
  // then the guide's tasks and controls; the question is never cut.
  static QString buildPrompt(const PageAiContext& facts, const std::optional<PageHelp>& guide,
                             const QList<PageAiTurn>& earlier, const QString& languageName, const QString& localeName,
                             const QString& question);
};

class PageAiFactsReader {
public:
  // The facts of the page at this moment: its texts are read now.
  static PageAiContext read(const AppLocalizations& texts, const QString& route, const QString& title);
};

class PageAssistLanguages {
public:
  // "English", "Persian (Farsi)", "Simplified Chinese" …; the language part
  // of a longer name; the name itself for a language not in the table.
  static QString englishNameOf(const QString& localeName);
};
