#pragma once

// A group message's text with its mentions drawn in the mention colour:
// bold (800) where the mention addresses the reader (the whole group, or
// the reader by id), semi-bold (600) for anyone else. The text is always
// plain characters; font and reading direction follow its script.

#include "features/messages/data/group_mentions.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <memory>
#include <optional>

struct GroupMessageTextStyle {
  QFont font;
  QColor color;
  QColor mentionColor;
  qreal lineHeight = 1.3;
};

class GroupMessageText : public QWidget {
  Q_OBJECT
public:
  GroupMessageText(QString text, QList<GroupMentionCandidate> candidates, GroupMessageTextStyle style,
                   QString myUserId, QWidget* parent = nullptr);
  ~GroupMessageText() override;

  const QString& text() const { return m_text; }
  Qt::LayoutDirection textDirection() const { return m_direction; }
  // The mention runs as drawn; empty for a text without mentions.
  QList<QTextLayout::FormatRange> mentionFormats() const { return m_formats; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  // Lines for `width`; the height they take.
  qreal layOut(QTextLayout& layout, qreal width) const;
  void prepare(QTextLayout& layout) const;

  QString m_text;
  GroupMessageTextStyle m_style;
  QFont m_font;
  Qt::LayoutDirection m_direction;
  QList<QTextLayout::FormatRange> m_formats;
  std::unique_ptr<QTextLayout> m_layout;
  int m_layoutWidth = -1;
  // The text and its look never change, so a height worked out for a width,
  // and the natural size, stay true; layouts ask for them many times.
  mutable QHash<int, int> m_heights;
  mutable std::optional<QSize> m_natural;
};
