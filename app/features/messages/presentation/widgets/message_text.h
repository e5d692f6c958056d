#pragma once

// The body of a message inside its bubble: the styled spans of its markup,
// code blocks in their boxes, spoilers under a veil until tapped, links
// that open by a tap and show where they go on a hold, and the forwarder's
// line on top. Everything is laid out as plain text runs: a body that
// looks like HTML shows the characters it holds. With `selectable`, text
// can be selected a paragraph at a time and copied; code blocks cannot. In
// a group, the members' mentions are drawn in the mention colour, bold where
// they address the reader. A reader reads the words and reaches each link.

#include "core/design_system/halvix_accessible.h"
#include "features/messages/data/group_mentions.h"
#include "features/messages/data/message_text_markup.h"

#include "core/runtime/clock.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>

class HalvixColors;
class LinkPreviewCard;
class SpoilerReveal;

class MessageText : public QWidget, public HalvixAccessibleControl {
  Q_OBJECT
public:
  static constexpr Millis kHold{500};
  static constexpr qreal kBaseSize = 16;
  // The colour of a disguised web link on the user's own bubble, drawn in
  // white on the brand colours; where a theme makes that bubble light and
  // its ink dark, a deep amber in its place.
  static constexpr QRgb kSuspiciousOnMine = 0xFFFFD08A;
  static constexpr QRgb kSuspiciousOnLightMine = 0xFF8A4500;

  explicit MessageText(QWidget* parent = nullptr);
  MessageText(const QString& text, bool isMine, QWidget* parent = nullptr);
  ~MessageText() override;

  // A different text hides every spoiler again.
  void setText(const QString& text);
  QString text() const { return m_text; }
  void setMine(bool isMine);
  bool isMine() const { return m_mine; }
  void setSelectable(bool selectable);
  bool isSelectable() const { return m_selectable; }
  // The bubble's text style: its font, and its colour when it sets one.
  void setBaseStyle(const QFont& font, std::optional<QColor> color = std::nullopt);
  // The group's members, who may be mentioned, and the reader's id.
  void setMentions(QList<GroupMentionCandidate> candidates, QString myUserId);
  // The mentions' runs in the shown text, as drawn.
  const QList<QTextLayout::FormatRange>& mentionFormats() const { return m_mentions; }
  // The runs of the mentions in `shown`: in `colour`, bold (800) where the
  // mention addresses the reader (the whole group, or the reader by id),
  // semi-bold (600) for anyone else.
  static QList<QTextLayout::FormatRange> mentionFormats(const QString& shown,
                                                       const QList<GroupMentionCandidate>& candidates,
                                                       const QString& myUserId, const QColor& colour);

  const ParsedMessageText& parsed() const { return *m_parsed; }
  Qt::LayoutDirection textDirection() const { return m_direction; }
  const QSet<int>& revealedSpoilers() const { return m_revealed; }
  // What is selected (empty when nothing is), as the message has it.
  QString selectedText() const;
  void clearSelection();

  // Where things stand, in this widget's coordinates, at its current width.
  enum class BlockKind { forward, paragraph, code };
  struct BlockInfo {
    BlockKind kind;
    QRectF rect;
    QString text;  // the block's shown text
    Qt::LayoutDirection direction;
    QFont font;
  };
  QList<BlockInfo> blocks() const;
  // The rectangles of the spans of `link` (an index into `parsed().links`).
  QList<QRectF> linkRects(qsizetype link) const;
  // The first web link's preview; null without a web link.
  LinkPreviewCard* previewCard() const;
  // The spoilers by their number, placed at the current width.
  SpoilerReveal* spoiler(int number);

  HalvixAccessibleState accessibleState() const override;
  void accessibleActivate() override {}
  QList<HalvixAccessibleLink> accessibleLinks() const override;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  // What the user's own bubble is drawn with: the base colour when the host
  // gives one, else the bubble's ink (white on the brand colours).
  QColor ownInk(const HalvixColors& colors) const;
  struct Block;
  struct Laid;
  struct Hit {
    int block = -1;
    int position = -1;  // in the block's text
    qsizetype link = -1;
    qsizetype linkStart = -1;
  };

  std::unique_ptr<Laid> build(qreal width) const;
  const Laid& laid() const;
  void relayout();
  void syncSpoilers();
  void syncCard();
  SpoilerReveal* spoilerIfPlaced(int number) const;
  void reveal(int number);
  Hit hitAt(QPointF point) const;
  void selectBlock(int block);
  void restyle();
  void cancelPress();
  void findMentions();

  QString m_text;
  std::shared_ptr<const ParsedMessageText> m_parsed;
  QList<GroupMentionCandidate> m_mentionCandidates;
  QString m_myUserId;
  QList<QTextLayout::FormatRange> m_mentions;
  bool m_mine = false;
  bool m_selectable = false;
  QFont m_baseFont;
  std::optional<QColor> m_baseColor;
  QFont m_font;  // the base font for the text's script
  Qt::LayoutDirection m_direction = Qt::LeftToRight;
  QSet<int> m_revealed;
  mutable std::unique_ptr<Laid> m_laid;
  mutable std::optional<qreal> m_naturalWidth;
  std::map<int, QPointer<SpoilerReveal>> m_spoilers;
  bool m_spoilersPending = true;
  QPointer<LinkPreviewCard> m_card;

  // A press on a link: a tap opens it, a hold shows its sheet.
  struct Press {
    qsizetype link = -1;
    qsizetype linkStart = -1;
    bool held = false;
    ClockTimer timer;
  } m_press;
  // A selection within one paragraph.
  struct Selection {
    int block = -1;
    int anchor = 0;
    int cursor = 0;
    bool dragging = false;
  } m_selection;
};
