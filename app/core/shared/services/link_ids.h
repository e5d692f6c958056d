#pragma once

// Ids that arrive inside links (peer ids, shortcut ids, invitation tokens,
// QR session ids, verification values) before they reach a prompt, a route
// or a REST path: only short, printable ids without direction controls pass,
// and what a prompt shows of them is isolated and shortened, so an id can
// neither turn the sentence around it nor push it out of the dialog.

#include <QString>
#include <QUrl>

namespace LinkIds {

constexpr qsizetype maxLength = 128;
// How much of an id a prompt shows before it shortens it.
constexpr qsizetype shownLength = 40;

// Longest value of a verification link (its tokens are longer than ids).
constexpr qsizetype maxValueLength = 2048;

// Non-empty, at most `maxLength` characters, printable, no direction or
// other format controls, no path separators, and not "." or "..".
bool acceptable(const QString& id);
// Non-empty, at most `max` characters, printable, no direction or other
// format controls.
bool printable(const QString& text, qsizetype max);

// `text` without control or format characters, between FIRST STRONG
// ISOLATE and POP DIRECTIONAL ISOLATE.
QString isolated(const QString& text);
// The same, its middle replaced by "…" when it is longer than `shownLength`.
QString shown(const QString& text);

// The value of the query item `name`, decoded; empty when absent.
QString query(const QUrl& link, const QString& name);
// The link's first path segment, decoded after the split: an encoded "/"
// belongs to the segment it is in.
QString firstSegment(const QUrl& link);

}  // namespace LinkIds
