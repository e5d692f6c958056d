#pragma once

// A fenced code block of an AI reply: a header with the language (or "code")
// and a copy button, then the code in monospace, coloured, selectable, not
// wrapped: long lines scroll sideways. A copy puts the code on the clipboard,
// says so in a snack bar and marks the button "Copied" for 1.4 s.

#include "core/design_system/halvix_tokens.h"
#include "core/runtime/clock.h"

#include <QColor>
#include <QFrame>
#include <QString>

#include <list>

class AiChatSyntaxHighlighter;
class QLabel;
class QPlainTextEdit;
class QToolButton;

class AiCodeBlock final : public QFrame {
  Q_OBJECT
public:
  static constexpr Millis copiedFor{1400};

  AiCodeBlock(QString code, QString language, QWidget* parent = nullptr);

  const QString& code() const { return m_code; }
  const QString& language() const { return m_language; }
  bool copied() const { return m_copied; }
  QPlainTextEdit* body() const { return m_body; }
  void copy();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void restyle();
  void showCopied(bool copied);

  QString m_code;
  QString m_language;
  QFrame* m_header = nullptr;
  QLabel* m_languageLabel = nullptr;
  QToolButton* m_copy = nullptr;
  QPlainTextEdit* m_body = nullptr;
  AiChatSyntaxHighlighter* m_highlighter = nullptr;
  // Each copy's reset; the first to fire clears the mark.
  std::list<ClockTimer> m_resets;
  bool m_copied = false;
  QColor m_background;
  QColor m_edge;
};
