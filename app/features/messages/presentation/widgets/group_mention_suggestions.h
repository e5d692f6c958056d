#pragma once

// The members offered above a group's composer while the user types an
// "@": one row of 48 per candidate in a panel that shows `visibleRows` of
// them and scrolls the rest. With no candidates it is hidden and takes no
// room. A tap hands the row's candidate to the host, which completes the
// mention in the composer.

#include "features/messages/data/group_mentions.h"

#include <QList>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

class GroupMentionSuggestions : public QWidget {
  Q_OBJECT
public:
  static constexpr int kRowHeight = 48;

  using OnPick = std::function<void(const GroupMentionCandidate&)>;
  GroupMentionSuggestions(QList<GroupMentionCandidate> candidates, OnPick onPick, int visibleRows = 4,
                          QWidget* parent = nullptr);

  void setCandidates(QList<GroupMentionCandidate> candidates);
  const QList<GroupMentionCandidate>& candidates() const { return m_candidates; }
  // "group-mention-option-" and the user id, or the name for the whole group.
  static QString keyOf(const GroupMentionCandidate& candidate);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void rebuild();

  QList<GroupMentionCandidate> m_candidates;
  OnPick m_onPick;
  int m_visibleRows;
  bool m_hiddenWhenEmpty = false;  // hidden for want of rows, shown again with some
  QScrollArea* m_scroll = nullptr;
  QWidget* m_rows = nullptr;
  QVBoxLayout* m_column = nullptr;
};
