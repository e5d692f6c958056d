#pragma once

// Message bodies travel and are stored as plain text that carries its
// formatting as markers: *bold*, _italic_, ~strikethrough~, `inline code`,
// ||spoiler|| and fenced code blocks (three backticks, an optional language
// on the first line). This turns a body into styled spans with the links it
// holds (web and e-mail addresses, @mentions, phone numbers), back into
// plain text, and owns the forwarded-body header and the format buttons'
// edit rule. Positions and limits count UTF-16 code units. Nothing here
// fails: what is not valid markup stays literal text.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

enum class MessageLinkKind { url, email, mention, phone };

struct MessageLink {
  MessageLinkKind kind = MessageLinkKind::url;
  QString target;  // what opening uses: an address, "mailto:…", the mention, "tel:…"
  // Where the host stands in `target`: empty for mentions and phone numbers.
  qsizetype hostStart = 0;
  qsizetype hostLength = 0;
  // Only web links: user information, "xn--", "%" or non-ASCII in the host,
  // or a bidirectional control anywhere (shown as U+FFFD, percent-encoded in
  // the target).
  bool suspicious = false;

  QString host() const { return target.mid(hostStart, hostLength).toLower(); }
  QString debugText() const;
  bool operator==(const MessageLink&) const = default;
};

// A run of the shown text in one style. It holds a range of its parse's
// `text` rather than a copy, and its link and language by their place in
// the parse's lists: a marked-up body makes dozens of spans, and a range is
// also what a text layout's formats take.
struct MessageTextSpan {
  qsizetype start = 0;
  qsizetype length = 0;
  qsizetype link = -1;      // in `links`; the span's text is the link as it stands in the message
  qsizetype language = -1;  // in `codeLanguages`, for a fenced block that names one
  bool bold = false, italic = false, strikethrough = false, mono = false, spoiler = false;
  bool code = false;  // a fenced block: mono and nothing else

  qsizetype end() const { return start + length; }
  bool hasLink() const { return link >= 0; }
};

struct ParsedMessageText {
  QString text;  // what is shown: the spans' texts one after the other
  QList<MessageTextSpan> spans;
  QList<MessageLink> links;
  QStringList codeLanguages;
  QStringList urls;  // distinct web link targets, first appearance first
  std::optional<QString> forwardedFrom;

  QStringView textOf(const MessageTextSpan& span) const { return QStringView(text).sliced(span.start, span.length); }
  const MessageLink* linkOf(const MessageTextSpan& span) const {
    return span.link >= 0 ? &links[span.link] : nullptr;
  }
  std::optional<QString> languageOf(const MessageTextSpan& span) const {
    if (span.language < 0) return std::nullopt;
    return codeLanguages[span.language];
  }
  QString debugText(const MessageTextSpan& span) const;
  const QString& plainText() const { return text; }
  bool isEmpty() const { return spans.isEmpty(); }
};

struct ForwardAttribution {
  QString name;
  QString body;
};

enum class MessageFormatMarker { bold, italic, strikethrough, mono, spoiler };

struct MessageFormatEdit {
  QString text;
  int selectionStart = 0;
  int selectionEnd = 0;
};

// Longer bodies are shown as they are.
inline constexpr int maxParsedBodyLength = 20000;
inline constexpr int maxForwardNameLength = 64;

ParsedMessageText parseMessageText(const QString& body, bool detectLinks = true);
// The body without markers, fences, escapes and forwarded-body header.
QString stripMessageMarkup(const QString& body);
// What a list shows of a body on its one line: the words without markup or
// the forwarded header, line breaks and runs of blanks as one space.
QString messagePreviewLine(const QString& body);
// One press of a format button on the composer's selection.
MessageFormatEdit applyMessageFormat(const QString& text, int selectionStart, int selectionEnd,
                                     MessageFormatMarker marker);

// "↪ " + name + U+2063 [+ "\n" + body]: the first line of a forwarded body.
std::optional<ForwardAttribution> readForwardAttribution(const QString& text);
// A body that already names a sender keeps it.
QString encodeForwardedBody(const QString& body, const QString& senderName);
QString sanitiseForwardName(const QString& name);
