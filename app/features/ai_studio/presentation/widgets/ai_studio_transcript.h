#pragma once

// AI Studio's transcript as a list model and its view: the user's bubbles at
// the trailing side in the primary colour, the assistant's at the leading
// side; a voice row leads with its play button, a microphone and "Voice
// message", a spoken reply shows its transcript, and every bubble ends with
// its local time. A bubble is at most three quarters of the view wide.

#include "core/design_system/halvix_accessible.h"
#include "core/services/ai_chat/chat_message.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QListView>
#include <QStyledItemDelegate>
#include <QUrl>

#include <memory>

class AiAnswerDocument;

class AiStudioTranscriptModel final : public QAbstractListModel {
  Q_OBJECT
public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // Tells the view rows added at the end, or everything.
  void setMessages(const QList<ChatMessage>& messages);
  const ChatMessage& message(int row) const { return m_messages[row]; }

private:
  QList<ChatMessage> m_messages;
};

class AiStudioTranscriptDelegate final : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit AiStudioTranscriptDelegate(AiStudioTranscriptModel* model, QObject* parent = nullptr);

  struct Parts {
    QRect bubble;
    QRect play;     // empty without a voice payload
    QRect voiceLabel;
    QRect text;
    QRect time;
  };
  Parts partsFor(int row, const QRect& item) const;
  // What the row's text line reads (the transcript of a spoken reply, or the
  // text; a structured reply as its text).
  QString shownText(int row) const;
  // The link under `pos` (view coordinates) of a row, or an empty address.
  QUrl linkAt(int row, const QRect& item, const QPoint& pos) const;
  // A row's links where they are drawn (view coordinates), for a reader.
  QList<HalvixAccessibleLink> linksOf(int row, const QRect& item) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  static constexpr int margin = 12;
  static constexpr int pad = 12;

private:
  // A reply's Markdown laid out as rich text; the user's words stay plain.
  const AiAnswerDocument* answerFor(int row) const;

  AiStudioTranscriptModel* m_model;
  mutable QHash<QString, std::shared_ptr<AiAnswerDocument>> m_answers;
};

class AiStudioTranscriptView final : public QListView {
  Q_OBJECT
public:
  explicit AiStudioTranscriptView(AiStudioTranscriptModel* model, QWidget* parent = nullptr);

  AiStudioTranscriptDelegate* transcriptDelegate() const { return m_delegate; }
  // Slides to the end over 300 ms, easing out.
  void scrollToEnd();
  // The play button of a row, in viewport coordinates.
  QRect playRect(int row) const;

Q_SIGNALS:
  void playPressed(int row);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  QUrl linkAt(const QPoint& pos) const;

  AiStudioTranscriptModel* m_model;
  AiStudioTranscriptDelegate* m_delegate;
  QUrl m_pressedLink;
};
