/*
 * Finds "@" mentions in two settings: while a text is being typed and once it is complete. For
 * typing, mentionStart() looks back from the caret, and both groupMentionQuery() and
 * applyGroupMention() build on it, so the query shown and the piece replaced begin at the same
 * "@". For a complete text, parseGroupMentions() scans left to right and groupTextMentionsMe()
 * asks its spans about one user. Both settings share opensMention(), the rule for which "@"
 * counts.
 */
#include "features/messages/data/group_mentions.h"

#include "core/shared/utils/util.h"

#include <QStringView>

#include <algorithm>
#include <array>

namespace {

bool isMentionWordChar(QChar c) {
  const char16_t u = c.unicode();
  // Every unit above 127 counts as a word character, so an "@" right after "é" opens no mention,
  // just as after "e".
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u > 127;
}

// Keeps the "@" of an address such as "ann@host" from starting a mention.
bool opensMention(const QString& text, qsizetype at) { return at == 0 || !isMentionWordChar(text[at - 1]); }

// The "@" that the text before the caret is completing, if any.
std::optional<qsizetype> mentionStart(const QString& text, int caret) {
  if (caret < 0 || caret > text.size()) return std::nullopt;
  // With the caret at 30 the scan runs from 29 down to 5, so a query holds at most 24 characters.
  for (qsizetype i = caret - 1; i >= 0 && caret - i <= groupMentionWindow; --i) {
    const QChar c = text[i];
    if (c == u'\n') return std::nullopt;
    if (c == u'@') {
      // The nearest "@" decides: if it cannot open a mention, none further left is tried.
      if (!opensMention(text, i)) return std::nullopt;
      return i;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<QString> groupMentionQuery(const QString& text, int caret) {
  const auto at = mentionStart(text, caret);
  if (!at) return std::nullopt;
  return text.mid(*at + 1, caret - *at - 1);
}

QList<GroupMentionCandidate> groupMentionMatches(const QString& query,
                                                 const QList<GroupMentionCandidate>& candidates) {
  const QString needle = Util::trimUnicode(query).toLower();
  if (needle.isEmpty()) return candidates;
  QList<GroupMentionCandidate> starting, containing;
  for (const auto& candidate : candidates) {
    const QString name = candidate.name.toLower();
    if (name.startsWith(needle)) starting << candidate;
    else if (name.contains(needle)) containing << candidate;
  }
  return starting + containing;
}

std::optional<GroupMentionInsertion> applyGroupMention(const QString& text, int caret, const QString& name) {
  const auto at = mentionStart(text, caret);
  if (!at) return std::nullopt;
  const QString piece = u'@' + name + u' ';
  // Text after the caret stays. "hi @bo!" with the caret at 6 and the name "Bob" becomes "hi @Bob
  // !" with the caret at 3 + 5 = 8.
  return GroupMentionInsertion{text.left(*at) + piece + text.mid(caret), int(*at + piece.size())};
}

QList<GroupMentionSpan> parseGroupMentions(const QString& text, const QList<GroupMentionCandidate>& candidates) {
  QList<GroupMentionSpan> spans;
  if (text.isEmpty()) return spans;
  QList<GroupMentionCandidate> named;
  for (const auto& candidate : candidates)
    if (!Util::trimUnicode(candidate.name).isEmpty()) named << candidate;
  // Longest first, because the scan takes the first name that fits: "@Ann Lee" must reach "Ann
  // Lee" before "Ann". Names of equal length keep the candidates' order.
  std::stable_sort(named.begin(), named.end(),
                   [](const auto& a, const auto& b) { return a.name.size() > b.name.size(); });
  // Names are compared without regard to case where they stand in the text:
  // a lower-cased copy of the whole text can differ in length ("İ" becomes
  // two units), which would put every later span in the wrong place.
  static constexpr std::array<QStringView, 3> keywords{u"all", u"everyone", u"channel"};
  const QStringView view(text);
  for (qsizetype i = 0; i < text.size();) {
    if (text[i] != u'@' || !opensMention(text, i)) {
      ++i;
      continue;
    }
    const QStringView rest = view.sliced(i + 1);
    std::optional<GroupMentionSpan> span;
    for (const auto& candidate : named) {
      if (rest.startsWith(candidate.name, Qt::CaseInsensitive)) {
        span = GroupMentionSpan{int(i), int(i + 1 + candidate.name.size()), candidate.userId};
        break;
      }
    }
    if (!span) {
      // Tried only after the names, so a member called "all" wins over the keyword. The character
      // after a keyword must not continue the word: "@all," counts, "@allow" does not.
      for (QStringView keyword : keywords) {
        const qsizetype end = i + 1 + keyword.size();
        if (rest.startsWith(keyword, Qt::CaseInsensitive) && (end == text.size() || !isMentionWordChar(text[end]))) {
          span = GroupMentionSpan{int(i), int(end), {}};
          break;
        }
      }
    }
    if (!span) {
      ++i;
      continue;
    }
    // Continues behind the name, so an "@" inside it is not read as another mention and spans do
    // not overlap.
    i = span->end;
    spans << *span;
  }
  return spans;
}

bool groupTextMentionsMe(const QString& text, const QList<GroupMentionCandidate>& candidates, const QString& userId) {
  if (userId.isEmpty()) return false;
  const auto spans = parseGroupMentions(text, candidates);
  // A span without a user id stands for the whole group and so includes this user.
  return std::any_of(spans.begin(), spans.end(),
                     [&](const GroupMentionSpan& s) { return s.userId.isEmpty() || s.userId == userId; });
}
