#pragma once

// An AI reply on screen: cut into prose and fenced code, each prose part
// shown as Markdown (AiMarkdownBody) and each code part as an AiCodeBlock,
// in a column with 8 px between parts. Setting a longer text keeps the
// parts that did not change, so a streamed reply lays out only its last
// part again.
//
// The static half serves views that paint answers themselves: the same
// Markdown (raw HTML kept as text) in a plain document. Links never open by
// themselves: only an explicit click on an http, https or mailto address
// reaches the URL launcher.

#include "core/widgets/ai/ai_chat_segments.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class QPainter;
class QPointF;
class QRectF;
class QTextDocument;
class QVBoxLayout;

struct AiChatMarkdownStyle {
  QFont font;
  QColor text;
  QColor link;
  QColor codeBackground;
};

class AiChatMarkdown final : public QWidget {
  Q_OBJECT
public:
  static constexpr int segmentGap = 8;

  explicit AiChatMarkdown(QString text = {}, std::optional<QColor> textColor = std::nullopt, QWidget* parent = nullptr);

  void setText(const QString& text);
  const QString& text() const { return m_text; }
  const QList<AiChatSegment>& segments() const { return m_segments; }
  // The widget showing segment `index`: an AiMarkdownBody or an AiCodeBlock.
  QWidget* segmentWidget(int index) const;
  int segmentCount() const { return static_cast<int>(m_widgets.size()); }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  // Whether a right click on the prose opens its own menu (copy, select all)
  // or is left to the widget this view sits in.
  void setProseMenus(bool own);

  // Replaces the document's contents with the rendered answer.
  static void render(QTextDocument& document, const QString& markdown, const AiChatMarkdownStyle& style);
  // Draws the document in the style's colours, inside `clip` (document coordinates).
  static void paint(QPainter& painter, const QTextDocument& document, const QRectF& clip,
                    const AiChatMarkdownStyle& style);
  // The link under `position` (document coordinates), or an empty address.
  static QUrl linkAt(const QTextDocument& document, const QPointF& position);
  // http and https addresses with a host, and mailto addresses; nothing else.
  static bool isOpenable(const QUrl& url);
  // After a click: true when the launcher took an openable address.
  static bool open(const QUrl& url);

private:
  QWidget* build(const AiChatSegment& segment);

  QString m_text;
  std::optional<QColor> m_textColor;
  QList<AiChatSegment> m_segments;
  QList<QWidget*> m_widgets;
  QVBoxLayout* m_column = nullptr;
  bool m_proseMenus = true;
};
