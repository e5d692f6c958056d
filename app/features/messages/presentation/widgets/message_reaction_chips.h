#pragma once

// A message's reactions under its bubble: one pill per emoji with how many
// chose it, the viewer's own highlighted; a tap on a pill toggles the
// viewer's reaction with that emoji. No reactions, no room taken.

#include "features/messages/data/dm_reactions.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class HalvixColors;
class QPainter;

class MessageReactionChips : public QWidget {
  Q_OBJECT
public:
  static constexpr int kGap = 4;

  MessageReactionChips(QList<DmReactionGroup> groups, bool alignEnd, std::function<void(const QString&)> onTap,
                       QWidget* parent = nullptr);

  void setGroups(QList<DmReactionGroup> groups);

  // One chip's size and look, for views that paint chips themselves.
  static QSize chipSize(const DmReactionGroup& group);
  static void paintChip(QPainter& painter, const QRectF& box, const DmReactionGroup& group, const HalvixColors& colors,
                        bool rightToLeft);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  int place(int width, bool apply) const;
  void rebuild();

  QList<DmReactionGroup> m_groups;
  bool m_alignEnd;
  std::function<void(const QString&)> m_onTap;
  QList<QWidget*> m_chips;
};
