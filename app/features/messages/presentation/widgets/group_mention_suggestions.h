#pragma once

// The members offered above a group's composer while the user types an
// "@": one row of 48 per candidate in a panel that shows `visibleRows` of
// them and scrolls the rest. With no candidates it is hidden and takes no
// room. A tap hands the row's candidate to the host, which completes the
// mention in the composer.

#include "features/messages/data/group_mentions.h"
#include "features/messages/data/group_message.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class AppLocalizations;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

// Who can be mentioned in a group: the whole group first, named in the
// reader's language, then every member with an id by their label, in the
// roster's order.
QList<GroupMentionCandidate> groupMentionCandidates(const AppLocalizations& t, const QList<GroupChatMember>& roster);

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

// A group composer and its suggestions: on every change of the text the
// suggestions show the candidates that match what follows an "@" before the
// caret (the selection's anchor), and hide without one; a pick completes the
// mention, leaves the caret after it, empties the suggestions and gives the
// composer the keys back.
class GroupMentionComposer : public QObject {
  Q_OBJECT
public:
  GroupMentionComposer(QPlainTextEdit* composer, GroupMentionSuggestions* suggestions,
                       QList<GroupMentionCandidate> candidates, QObject* parent = nullptr);

  void setCandidates(QList<GroupMentionCandidate> candidates);
  // False, changing nothing, when there is no "@" before the caret to complete.
  bool pick(const GroupMentionCandidate& candidate);

private:
  int caret() const;
  void offer();

  QPointer<QPlainTextEdit> m_composer;
  QPointer<GroupMentionSuggestions> m_suggestions;
  QList<GroupMentionCandidate> m_candidates;
};
