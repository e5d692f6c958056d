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

#include <optional>

enum class MessageLinkKind { url, email, mention, phone };

struct MessageLink {
  MessageLinkKind kind = MessageLinkKind::url;
  QString text;    // as it stands in the message
  QString target;  // what opening uses: an address, "mailto:…", the mention, "tel:…"
  QString host;    // lower case; empty for mentions and phone numbers
  bool suspicious = false;  // only web links: user information, "xn--", "%" or non-ASCII in the host

  QString debugText() const;
  bool operator==(const MessageLink&) const = default;
};

struct MessageTextSpan {
  QString text;
  bool bold = false, italic = false, strikethrough = false, mono = false, spoiler = false;
  bool code = false;  // a fenced block: mono and nothing else
  std::optional<QString> codeLanguage;
  std::optional<MessageLink> link;

  QString debugText() const;
};

struct ParsedMessageText {
  QList<MessageTextSpan> spans;
  QStringList urls;  // distinct web link targets, first appearance first
  std::optional<QString> forwardedFrom;

  QString plainText() const;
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
// One press of a format button on the composer's selection.
MessageFormatEdit applyMessageFormat(const QString& text, int selectionStart, int selectionEnd,
                                     MessageFormatMarker marker);

// "↪ " + name + U+2063 [+ "\n" + body]: the first line of a forwarded body.
std::optional<ForwardAttribution> readForwardAttribution(const QString& text);
// A body that already names a sender keeps it.
QString encodeForwardedBody(const QString& body, const QString& senderName);
QString sanitiseForwardName(const QString& name);
