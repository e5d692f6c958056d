// Message markup: markers, escapes, code, links, the forwarded-body header
// and the format buttons' edit rule.

#include "features/messages/data/message_text_markup.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>

namespace {

// One span as "text" followed by its flags and link: "bold{b}", "x.io{link:url https://x.io}".
QString describe(const ParsedMessageText& parsed, const MessageTextSpan& s) {
  const QString text = parsed.textOf(s).toString();
  QStringList flags;
  // The flags are added in a fixed order, and the expected strings in the tables must follow it:
  // bold and spoiler together are "{b,sp}", never "{sp,b}".
  if (s.bold) flags << "b";
  if (s.italic) flags << "i";
  if (s.strikethrough) flags << "s";
  if (s.mono) flags << "m";
  if (s.spoiler) flags << "sp";
  const auto language = parsed.languageOf(s);
  // A code block without a language gives just "code", and one with a language gives "code:json".
  if (s.code) flags << "code" + (language ? ":" + *language : QString());
  if (const MessageLink* link = parsed.linkOf(s)) {
    // Indexed by the number of the link's kind, so these names must stand in the order of that
    // enum.
    static const char* kinds[] = {"url", "email", "mention", "phone"};
    flags << QStringLiteral("%1 %2%3").arg(kinds[int(link->kind)], link->target, link->suspicious ? " !" : "");
  }
  return flags.isEmpty() ? text : text + "{" + flags.join(",") + "}";
}

// Spans hold positions and not text, so each one is described while the parse result it belongs to
// is still alive.
QStringList spans(const QString& body, bool links = true) {
  QStringList out;
  const auto parsed = parseMessageText(body, links);
  for (const auto& s : parsed.spans) out << describe(parsed, s);
  return out;
}

const QString fence = "```";

bool hasLoneSurrogate(const QString& text) {
  // A high half followed by a low half is one character, and the extra step skips its second unit.
  // Any half met outside such a pair is alone.
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
    else if (text[i].isSurrogate()) return true;
  }
  return false;
}
// The two ends of a forward header: this mark, the name, then nameEnd, an invisible character. The
// body starts after the next newline.
const QString mark = QString(QChar(0x21AA)) + " ";
const QString nameEnd = QString(QChar(0x2063));

}  // namespace

TEST(MessageMarkup, Markers) {
  struct Case {
    QString body;
    QStringList spans;
  };
  // A marker opens only with no word character before it and no space after it, and closes the
  // other way round, so "2*3*4" stays as it is. In "*a *b* c*" the star before "b" can't close, as
  // a space precedes it, so the first star pairs with the one after "b" and the middle star is
  // shown as text. A backslash is dropped only before a marker, which keeps "C:\dir" whole.
  const Case cases[] = {
      {"*bold*", {"bold{b}"}},
      {"2*3*4", {"2*3*4"}},
      {"* a*", {"* a*"}},
      {"*a *", {"*a *"}},
      {"*a*b", {"*a*b"}},
      {"_x_é", {"_x_é"}},
      {"**", {"**"}},
      {"~~", {"~~"}},
      {"*_both_*", {"both{b,i}"}},
      {"*a *b* c*", {"a *b{b}", " c*"}},
      {"~gone~ now", {"gone{s}", " now"}},
      {"\\*not bold\\*", {"*not bold*"}},
      {"C:\\dir", {"C:\\dir"}},
      {"``", {"``"}},
      {"`a*b*c`", {"a*b*c{m}"}},
      {"`www.x.io`", {"www.x.io{m}"}},
      {"*`x`*", {"x{b,m}"}},
      {"||x||", {"x{sp}"}},
      {"||a||b||", {"a{sp}", "b||"}},
      {"||||", {"||||"}},
      {"||*in*||", {"in{b,sp}"}},
      {"*unclosed", {"*unclosed"}},
      {"_a *b_ c*", {"a *b{i}", " c*"}},
      // A surrogate pair is two units above 127: word characters on both sides of a marker.
      {"😀*x*", {"😀*x*"}},
      {"*x*😀", {"*x*😀"}},
      {"*😀*", {"😀{b}"}},
      {"~😀 😀~", {"😀 😀{s}"}},
  };
  for (const auto& c : cases) EXPECT_EQ(spans(c.body), c.spans) << c.body.toStdString();
}

TEST(MessageMarkup, Fences) {
  struct Case {
    QString body;
    QStringList spans;
  };
  // The first line names the language only if it is one short word: "json" and "c++" do, while "a
  // b" and a run of 21 letters stay in the code. The newline before the closing fence is not
  // shown. A fence that is never closed is plain text, and an empty one still gives a code span of
  // length zero.
  const Case cases[] = {
      {fence + "json\n[1, 2]\n" + fence, {"[1, 2]{m,code:json}"}},
      {fence + "\ncode\n" + fence, {"code{m,code}"}},
      {fence + "a b\nx" + fence, {"a b\nx{m,code}"}},
      {fence + QString(21, 'a') + "\nx" + fence, {QString(21, 'a') + "\nx{m,code}"}},
      {fence + "c++\n*x*\n" + fence, {"*x*{m,code:c++}"}},
      {"a" + fence + "x" + fence + "b", {"a", "x{m,code}", "b"}},
      {"*a* " + fence + "open", {"a{b}", " " + fence + "open"}},
      {fence + fence, {"{m,code}"}},
  };
  for (const auto& c : cases) EXPECT_EQ(spans(c.body), c.spans) << c.body.toStdString();
  // The fences vanish and nothing is put in their place, so the words on either side touch the
  // code.
  EXPECT_EQ(parseMessageText("a" + fence + "x" + fence + "b").plainText(), "axb");
}

TEST(MessageMarkup, Links) {
  struct Case {
    QString body;
    QStringList spans;
  };
  // Closing punctuation stays outside a link, but a bracket opened within it may close within it:
  // "C_(language)" keeps its ")" while the outer ")." is text. The "!" appears where the host may
  // mislead: an "xn--" label, a percent escape, a letter outside ASCII, or a name before "@". Nine
  // digits make a phone number, but seven digits or a date do not.
  const Case cases[] = {
      {"see (https://en.wikipedia.org/wiki/C_(language)).",
       {"see (", "https://en.wikipedia.org/wiki/C_(language){url https://en.wikipedia.org/wiki/C_(language)}", ")."}},
      {"www.x.io", {"www.x.io{url https://www.x.io}"}},
      {"https://xn--80ak6aa92e.com/a", {"https://xn--80ak6aa92e.com/a{url https://xn--80ak6aa92e.com/a !}"}},
      {"https://ex%61mple.com", {"https://ex%61mple.com{url https://ex%61mple.com !}"}},
      {"https://exämple.com", {"https://exämple.com{url https://exämple.com !}"}},
      {"https://bank.com@evil.io/", {"https://bank.com@evil.io/{url https://bank.com@evil.io/ !}"}},
      {"http://?", {"http://{url http:// !}", "?"}},
      {"mail Ann@Example.COM!", {"mail ", "Ann@Example.COM{email mailto:Ann@Example.COM}", "!"}},
      {"foo@bar", {"foo@bar"}},
      {"@al", {"@al{mention @al}"}},
      {"@a", {"@a"}},
      {"hi @bob.", {"hi ", "@bob{mention @bob}", "."}},
      {"+1 (555) 123-4567", {"+1 (555) 123-4567{phone tel:+15551234567}"}},
      {"1234567", {"1234567"}},
      {"123456789", {"123456789{phone tel:123456789}"}},
      {"2024-01-05", {"2024-01-05"}},
      {"05-01-2024", {"05-01-2024"}},
      {"1.5551234567", {"1.5551234567"}},
      {"/5551234567", {"/5551234567"}},
      {"*www.x.io*", {"www.x.io{b,url https://www.x.io}"}},
      {"https://a.io/_y_/z", {"https://a.io/{url https://a.io/}", "y{i}", "/z"}},
      // Prefixes in any ASCII case; U+017F folds to "s" but is no "s" of a scheme.
      {"HTTPS://a.io or Www.b.io", {"HTTPS://a.io{url HTTPS://a.io}", " or ", "Www.b.io{url https://Www.b.io}"}},
      {QString("http") + QChar(0x17F) + "://a.io", {QString("http") + QChar(0x17F) + "://a.io"}},
      // Links in text an escape made, and text after the last link.
      {"\\*see www.x.io \\* now", {"*see ", "www.x.io{url https://www.x.io}", " * now"}},
      {"a@b.io and more words", {"a@b.io{email mailto:a@b.io}", " and more words"}},
      // More links in one run than one search takes at a time.
      {"www.a.io 1.2 www.b.io, c@d.io @eve +1 555 123 4567 www.f.io",
       {"www.a.io{url https://www.a.io}", " 1.2 ", "www.b.io{url https://www.b.io}", ", ",
        "c@d.io{email mailto:c@d.io}", " ", "@eve{mention @eve}", " ", "+1 555 123 4567{phone tel:+15551234567}", " ",
        "www.f.io{url https://www.f.io}"}},
  };
  for (const auto& c : cases) EXPECT_EQ(spans(c.body), c.spans) << c.body.toStdString();
  // The list holds web addresses only, each once and in order of first appearance, so the repeated
  // a.io and the mention @me add nothing.
  EXPECT_EQ(parseMessageText("https://a.io x https://a.io www.b.io @me").urls,
            (QStringList{"https://a.io", "https://www.b.io"}));
  // The host is put in lower case, though the link's target keeps the case as typed. value(0)
  // gives an empty link if none was found, so the check fails instead of reading past the list.
  EXPECT_EQ(parseMessageText("Ann@Example.COM").links.value(0).host(), "example.com");
  EXPECT_EQ(parseMessageText("https://HOST.io/P").links.value(0).host(), "host.io");
}

// Links in one run with gaps short and long, of spaces, words and dots.
TEST(MessageMarkup, LinksFarApart) {
  // The longest gap makes a body of 19000 + 27 = 19027 units, still under the limit of 20000. Past
  // that limit no link would be found, whatever the gap.
  const QString gaps[] = {QString(40, ' '), QString(33, 'a') + " ", QString(19000, ' '), QString("ab ").repeated(6000),
                          QString("x.").repeated(9000)};
  for (const QString& gap : gaps) {
    const auto parsed = parseMessageText("www.a.io " + gap + " www.b.io www.c.io");
    EXPECT_EQ(parsed.urls, (QStringList{"https://www.a.io", "https://www.b.io", "https://www.c.io"}))
        << gap.left(6).toStdString() << gap.size();
  }
}

// A bidirectional control in a link can show "exe.txt" for "txt.exe" or
// move the host: it is shown as U+FFFD, percent-encoded where the link goes,
// and the link is suspicious.
TEST(MessageMarkup, BidiControlsInLinks) {
  // Each control takes three bytes in UTF-8, and the target holds each byte as an escape: U+202E
  // becomes %E2%80%AE. The shown text has one U+FFFD for it instead, so the text and the target
  // differ on purpose.
  const QChar rlo(0x202E), rli(0x2067), lrm(0x200E), fffd(QChar::ReplacementCharacter);
  struct Case {
    QString body;
    QStringList spans;
  };
  const Case cases[] = {
      {QString("https://files.io/") + rlo + "gpj.exe",
       {QString("https://files.io/") + fffd + "gpj.exe{url https://files.io/%E2%80%AEgpj.exe !}"}},
      {QString("www.a.io/x") + rli + "y" + lrm,
       {QString("www.a.io/x") + fffd + "y" + fffd + "{url https://www.a.io/x%E2%81%A7y%E2%80%8E !}"}},
      {"https://files.io/plain.txt", {"https://files.io/plain.txt{url https://files.io/plain.txt}"}},
  };
  for (const auto& c : cases) EXPECT_EQ(spans(c.body), c.spans) << c.body.toStdString();
  const MessageLink link = parseMessageText(QString("https://files.io/") + rlo + "x").links.value(0);
  EXPECT_EQ(link.host(), "files.io") << "the sheet still says where it goes";
}

TEST(MessageMarkup, LengthLimit) {
  const QString unit = "*b* www.x.io ";  // 13 units
  // 20000 / 13 is 1538 whole units, or 19994 characters. The next line adds six more to land
  // exactly on the limit.
  QString atLimit = unit.repeated(20000 / 13);
  atLimit += QString(20000 - atLimit.size(), 'x');
  ASSERT_EQ(atLimit.size(), 20000);
  const auto parsed = parseMessageText(atLimit);
  EXPECT_GT(parsed.spans.size(), 1);
  // The body has 1538 links, but they all go to the same address, and the list holds each address
  // once.
  EXPECT_EQ(parsed.urls.size(), 1);
  const auto over = parseMessageText(atLimit + "x");
  // One unit over the limit and the markup is not read at all: the whole body comes back as a
  // single plain span, with nothing cut off. The check is fatal because the next line takes the
  // first span.
  ASSERT_EQ(over.spans.size(), 1);
  EXPECT_EQ(over.textOf(over.spans.first()), atLimit + "x");
  EXPECT_TRUE(over.links.isEmpty());
  EXPECT_TRUE(over.urls.isEmpty());
}

TEST(MessageMarkup, ForwardHeader) {
  // Spaces at the start of the body are dropped, so it begins right after the header's newline.
  EXPECT_EQ(encodeForwardedBody("  hi", "Ann"), mark + "Ann" + nameEnd + "\nhi");
  const QString once = encodeForwardedBody("  hi", "Ann");
  // A body that already has a header is returned unchanged, so forwarding it again still names the
  // first sender.
  EXPECT_EQ(encodeForwardedBody(once, "Bob"), once);
  // A blank name gives no header, since the reader would not accept one. An empty body gives a
  // header without the newline.
  EXPECT_EQ(encodeForwardedBody("hi", "  "), "hi");
  EXPECT_EQ(encodeForwardedBody("", "Ann"), mark + "Ann" + nameEnd);
  // The cut leaves 63 units and the ellipsis, 64 in all, which is the longest name the reader
  // accepts.
  EXPECT_EQ(sanitiseForwardName(QString(70, 'n')), QString(63, 'n') + QChar(0x2026));
  // CR and LF each become a space, hence two. The end mark is removed, or the header would stop in
  // the middle of the name.
  EXPECT_EQ(sanitiseForwardName("a\r\nb" + nameEnd), "a  b");
  // A name keeps no control that could reorder the line it stands in.
  EXPECT_EQ(sanitiseForwardName(QString("Ann") + QChar(0x202E) + " Lee" + QChar(0x2069)), "Ann Lee");
  // The reader cleans the name as well, because the header is only text in a body and need not
  // come from the encoder.
  EXPECT_EQ(readForwardAttribution(mark + QChar(0x202E) + "Ann" + QChar(0x200F) + nameEnd + "\nhi")->name, "Ann");
  // 62 units, then a character of two: the cut at 63 would fall inside it.
  const QString wide = QString(62, 'n') + "😀" + QString(10, 'n');
  EXPECT_EQ(sanitiseForwardName(wide), QString(62, 'n') + QChar(0x2026));
  // This name is 67 units long. A cut at 64 would keep half of the first emoji, while the cut at
  // 63 falls just before it.
  EXPECT_FALSE(hasLoneSurrogate(encodeForwardedBody("x", QString(63, 'n') + "😀😀")));

  struct Case {
    QString text;
    bool valid;
  };
  // The name must not be blank, may hold no newline and may be at most 64 units long: 64 pass and
  // 65 do not. The space after the arrow is part of the mark, so an arrow directly before the name
  // is ordinary text.
  const Case cases[] = {
      {mark + "Ann" + nameEnd + "\nbody", true},
      {mark + nameEnd + "\nbody", false},
      {mark + "   " + nameEnd, false},
      {mark + QString(65, 'n') + nameEnd, false},
      {mark + QString(64, 'n') + nameEnd, true},
      {mark + "An\nn" + nameEnd, false},
      {QString(QChar(0x21AA)) + "Ann" + nameEnd, false},
      {"plain", false},
  };
  for (const auto& c : cases) EXPECT_EQ(bool(readForwardAttribution(c.text)), c.valid) << c.text.toStdString();
  // The name is trimmed, and whatever stands between the end mark and the newline is skipped, so
  // "ignored" is in neither the name nor the body.
  const auto header = readForwardAttribution(mark + " Ann " + nameEnd + "ignored\n*hi*");
  EXPECT_EQ(header->name, "Ann");
  EXPECT_EQ(header->body, "*hi*");
  const auto parsed = parseMessageText(mark + "Ann" + nameEnd + "\n*hi*");
  EXPECT_EQ(parsed.forwardedFrom, "Ann");
  // Stripping drops the header along with the markers, and an escaped underscore comes out as a
  // plain one.
  EXPECT_EQ(stripMessageMarkup(mark + "Ann" + nameEnd + "\n*hi* `x` \\_"), "hi x _");
}

TEST(MessageMarkup, FormatButtons) {
  struct Case {
    QString text;
    int start, end;
    MessageFormatMarker marker;
    QString result;
    int selStart, selEnd;
  };
  // The edit is a toggle: bold on "world" goes off whether the selection includes the stars (6 to
  // 13) or only the word (7 to 12). Spaces at the ends are left outside the markers, so " hi "
  // becomes " ~hi~ ". A selection of spaces only shrinks to nothing, and an empty pair goes in at
  // its end with the cursor between. Positions out of range or reversed are brought into order: 5
  // and -3 on "hi" mean 0 to 2.
  const Case cases[] = {
      {"hello world", 6, 11, MessageFormatMarker::bold, "hello *world*", 6, 13},
      {"hello *world*", 6, 13, MessageFormatMarker::bold, "hello world", 6, 11},
      {"hello *world*", 7, 12, MessageFormatMarker::bold, "hello world", 6, 11},
      {"", 0, 0, MessageFormatMarker::bold, "**", 1, 1},
      {"x", 0, 1, MessageFormatMarker::spoiler, "||x||", 0, 5},
      {"a  b", 1, 3, MessageFormatMarker::italic, "a  __b", 4, 4},
      {"hi", 5, -3, MessageFormatMarker::mono, "`hi`", 0, 4},
      {" hi ", 0, 4, MessageFormatMarker::strikethrough, " ~hi~ ", 1, 5},
  };
  for (const auto& c : cases) {
    const auto edit = applyMessageFormat(c.text, c.start, c.end, c.marker);
    EXPECT_EQ(edit.text, c.result) << c.text.toStdString();
    EXPECT_EQ(edit.selectionStart, c.selStart) << c.text.toStdString();
    EXPECT_EQ(edit.selectionEnd, c.selEnd) << c.text.toStdString();
  }
}

// Random bodies built from the characters the rules care about: nothing
// throws, every span is inside the limits, and no span splits a character.
TEST(MessageMarkup, SeededRandomBodies) {
  // A fixed seed gives the same bodies on each run, so a failure can be repeated.
  QRandomGenerator random(42);
  // One piece is half of a surrogate pair, so the bodies also include text that is not valid
  // UTF-16.
  const QStringList pieces = {"*", "_", "~", "`", "||", "\\", "```", "\n", " ", "a", "é", "😀",
                              QString(QChar(0xD83D)), "www.x.io", "@bo", "+1 555", "-", "(", ")", ".", "@", "%",
                              mark, nameEnd, "xn--"};
  for (int round = 0; round < 3000; ++round) {
    QString body;
    const int n = int(random.bounded(60));
    for (int i = 0; i < n; ++i) body += pieces[int(random.bounded(pieces.size()))];
    const auto parsed = parseMessageText(body);
    // The spans tile the shown text in order, each link its own.
    qsizetype end = 0;
    for (const auto& span : parsed.spans) {
      // Only an empty code block may have a span of length zero.
      EXPECT_FALSE(span.length == 0 && !span.code) << body.toStdString();
      EXPECT_FALSE(span.hasLink() && span.mono);
      // Each span starts where the last one ended, so no text is skipped or shown twice. The check
      // after the loop makes sure that the last span reaches the end.
      EXPECT_EQ(span.start, end) << body.toStdString();
      end = span.end();
    }
    EXPECT_EQ(end, parsed.text.size()) << body.toStdString();
    // Parsing only removes characters or swaps one for one. The longer percent escapes go into a
    // link's target, not into the shown text.
    EXPECT_LE(parsed.text.size(), body.size());
    EXPECT_EQ(std::count_if(parsed.spans.begin(), parsed.spans.end(), [](const auto& s) { return s.hasLink(); }),
              parsed.links.size());
    (void)stripMessageMarkup(body);
    (void)applyMessageFormat(body, int(random.bounded(n + 2)) - 1, int(random.bounded(n + 2)) - 1,
                             MessageFormatMarker(random.bounded(5)));
  }
}
