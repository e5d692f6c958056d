#pragma once

// "@" mentions in group messages: the query being typed before the caret,
// the members it matches, the inserted name, the mentions a sent text holds,
// and whether a text names the signed-in user. Pure functions; positions
// count UTF-16 code units.

#include <QList>
#include <QString>

#include <optional>

struct GroupMentionCandidate {
  QString userId;  // empty for the whole group
  QString name;    // what follows the "@"
};

struct GroupMentionInsertion {
  QString text;
  int caret = 0;
  bool operator==(const GroupMentionInsertion&) const = default;
};

struct GroupMentionSpan {
  int start = 0;  // the "@"
  int end = 0;    // just after the name
  QString userId;  // empty for the whole group
  bool operator==(const GroupMentionSpan&) const = default;
};

// A mention's "@" must be one of this many characters before the caret.
inline constexpr int groupMentionWindow = 25;

// What is typed after the "@" before the caret; nothing without one.
std::optional<QString> groupMentionQuery(const QString& text, int caret);
// Names that start with the query first, then names that hold it, each in
// the candidates' order; all of them for an empty query.
QList<GroupMentionCandidate> groupMentionMatches(const QString& query, const QList<GroupMentionCandidate>& candidates);
// The "@" before the caret completed with the name and one space.
std::optional<GroupMentionInsertion> applyGroupMention(const QString& text, int caret, const QString& name);
// The mentions of the text in order: the longest matching name wins, and
// "@all", "@everyone" and "@channel" name the whole group.
QList<GroupMentionSpan> parseGroupMentions(const QString& text, const QList<GroupMentionCandidate>& candidates);
bool groupTextMentionsMe(const QString& text, const QList<GroupMentionCandidate>& candidates, const QString& userId);
