#pragma once

// The AI chat room's transcript as a list model and its view. A streamed
// reply changes only its own row, which is laid out again and repainted
// alone, at most once a frame; every other row keeps its layout.

#include "core/services/ai_chat/chat_message.h"
#include "core/widgets/ai/ai_chat_markdown.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QListView>
#include <QPair>
#include <QPixmap>
#include <QString>
#include <QStyledItemDelegate>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QPropertyAnimation;
class QTextDocument;

// A row's text laid out in two documents: the settled head, up to the last
// paragraph break outside a code block, and the tail that a stream still
// writes. A new piece lays out the tail alone; the head keeps its layout.
struct AiAnswerLayout {
  std::shared_ptr<QTextDocument> head;
  std::shared_ptr<QTextDocument> tail;
  QString text;
  QString headText;
  QString tailText;
  int width = -1;
  bool rtl = false;

  qreal headHeight() const;
  qreal height() const;
  qreal idealWidth() const;
  QUrl linkAt(const QPointF& position) const;
  void paint(QPainter& painter, const QRectF& clip, const AiChatMarkdownStyle& style) const;
  // Where the settled head of `markdown` ends: after its last blank line outside a fence.
  static qsizetype settledLength(const QString& markdown);
};

class AiTranscriptModel final : public QAbstractListModel {
  Q_OBJECT
public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // Tells the view only what changed: the last row's text, rows added at the
  // end, or everything.
  void setMessages(const QList<ChatMessage>& messages, const QString& roomId);
  const ChatMessage& message(int row) const { return m_messages[row]; }
  const QString& roomId() const { return m_roomId; }

Q_SIGNALS:
  void lastRowTextChanged();

private:
  QList<ChatMessage> m_messages;
  QString m_roomId;
  // Each answer's words as a reader says them, with the text they came from.
  mutable QHash<int, QPair<QString, QString>> m_spoken;
};

// The small buttons under a message.
enum class AiMessageAction { edit, copy, regenerate };

// What a row shows besides its message.
struct AiTranscriptLook {
  std::function<QString(const ChatMessage&)> caption;
  // A turn is being sent: no edit or regenerate.
  std::function<bool()> busy;
  std::function<QString(AiMessageAction)> actionLabel;
  std::function<bool(const QString& bubbleId)> isPlaying;
  std::function<QString()> audioLabel;
  std::function<QString(const QString&)> transcriptLabel;
};

class AiTranscriptDelegate final : public QStyledItemDelegate {
  Q_OBJECT
public:
  AiTranscriptDelegate(AiTranscriptModel* model, AiTranscriptLook look, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Geometry of a row's parts, inside its item rectangle.
  struct Parts {
    QRect bubble;
    QRect text;  // the markdown document's place
    int docShift = 0;  // where that place starts inside the document
    QRect play;
    QRect caption;
    QList<QRect> attachments;
    QList<QPair<AiMessageAction, QRect>> actions;
  };
  Parts partsFor(int row, const QRect& item) const;
  const AiAnswerLayout& layoutFor(int row, int width) const;
  // The width a row's text is laid out at in a view this wide.
  int bubbleWidthFor(int row, int viewWidth) const;
  void forget(int row = -1);
  // Where an answer shows as a widget of the view (an AiChatMarkdown), its
  // height comes from there and the row paints only the bubble around it.
  void setReplyWidgets(std::function<QWidget*(int row)> widgetOf) { m_widgetOf = std::move(widgetOf); }
  // Layouts made since the start; a settled row is laid out once per width.
  int layoutsMade() const { return m_layouts; }

  // The caption's face: italic, except for Arabic-script text, whose glyphs the italic face lacks.
  static QFont captionFont(const QFont& base, const QString& text);

  static constexpr int margin = 16;
  static constexpr int actionSize = 24;
  static constexpr int thumb = 132;
  static constexpr int chipWidth = 240;

private:
  int bubbleWidth(int row, int viewWidth) const;
  QPixmap thumbnail(int row, int attachment) const;

  AiTranscriptModel* m_model;
  AiTranscriptLook m_look;
  std::function<QWidget*(int row)> m_widgetOf;
  mutable QHash<int, AiAnswerLayout> m_cache;
  mutable QHash<QString, QPixmap> m_thumbs;
  mutable int m_layouts = 0;
};

class AiTranscriptView final : public QListView {
  Q_OBJECT
public:
  AiTranscriptView(AiTranscriptModel* model, AiTranscriptLook look, QWidget* parent = nullptr);

  AiTranscriptDelegate* transcriptDelegate() const { return m_delegate; }
  // The link under a point of the viewport, or an empty address.
  QUrl linkAt(const QPoint& viewportPos) const;
  // The message button under a point of the viewport.
  std::optional<QPair<int, AiMessageAction>> actionAt(const QPoint& viewportPos) const;
  bool atBottom() const;
  // The widget showing the answer of `row`, once the row came into view.
  AiChatMarkdown* replyWidget(int row) const { return m_replies.value(row); }
  // Glides to the end over 300 ms.
  void scrollToEnd();
  static constexpr int longPressMs = 600;

Q_SIGNALS:
  void playPressed(int row);
  void actionPressed(int row, AiMessageAction action);
  void contextMenuAsked(int row, const QPoint& globalPos);
  void stickChanged(bool atBottom);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void updateGeometries() override;

private:
  void repaintLast();
  // Makes, fills and places the answer widgets of the rows in view.
  void placeReplies();
  bool showsAsWidget(int row) const;

  AiTranscriptModel* m_model;
  AiTranscriptLook m_look;
  AiTranscriptDelegate* m_delegate;
  QTimer m_frame;  // one repaint a frame for a streamed row
  QPropertyAnimation* m_scroll = nullptr;
  // A press held in place opens the message's copy menu, as a right click does.
  QTimer m_hold;
  QPoint m_holdAt;
  bool m_held = false;
  bool m_lastDirty = false;
  QHash<int, AiChatMarkdown*> m_replies;
  QTimer m_place;
  bool m_followEnd = false;
};
