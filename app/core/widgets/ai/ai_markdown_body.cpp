/*
 * Shows one prose part of a reply as a read-only text view that is as tall as its content. Each
 * new text or theme builds a fresh document: Markdown is imported, restyled by applySheet, handed
 * to the view, and then its pictures are renamed to private keys and resolved one by one. The view
 * asks loadResource for those keys and gets a spinner, the picture or a placeholder, depending on
 * the state settle stored. A generation number, raised by each render, lets late downloads for an
 * older document be dropped. Links are given to AiChatMarkdown::open on activation.
 */
#include "core/widgets/ai/ai_markdown_body.h"

#include "core/design_system/halvix_context.h"
#include "core/runtime/async.h"
#include "core/shared/services/network_image.h"
#include "core/widgets/ai/ai_answer_reading.h"
#include "core/widgets/ai/ai_chat_markdown.h"
#include "l10n/keys/msg.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextTable>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include <utility>

namespace {

constexpr char kPictureScheme[] = "ai-picture";

// A block without the property gives 0, which counts as no quote.
int quoteLevelOf(const QTextBlockFormat& f) { return f.property(QTextFormat::BlockQuoteLevel).toInt(); }

// Goes down through nested frames, so a table inside another frame is styled too.
void styleReplyTables(QTextFrame* frame, const HalvixColors& c) {
  for (QTextFrame* child : frame->childFrames()) {
    if (auto* table = qobject_cast<QTextTable*>(child)) {
      QTextTableFormat tf = table->format();
      tf.setBorder(1);
      tf.setBorderBrush(c.border);
      tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
      tf.setBorderCollapse(true);
      tf.setCellSpacing(0);
      // The padding is set cell by cell below, with different values for the sides and for top and
      // bottom.
      tf.setCellPadding(0);
      table->setFormat(tf);
      for (int r = 0; r < table->rows(); ++r)
        for (int col = 0; col < table->columns(); ++col) {
          QTextTableCell cell = table->cellAt(r, col);
          QTextTableCellFormat cf = cell.format().toTableCellFormat();
          cf.setLeftPadding(10);
          cf.setRightPadding(10);
          cf.setTopPadding(6);
          cf.setBottomPadding(6);
          cell.setFormat(cf);
        }
    }
    styleReplyTables(child, c);
  }
}

}  // namespace

AiMarkdownBody::AiMarkdownBody(std::optional<QColor> textColor, QWidget* parent)
    : QTextBrowser(parent), m_textColor(std::move(textColor)) {
  setObjectName(QStringLiteral("ai-markdown-body"));
  // The view must not navigate by itself: a click then only emits anchorClicked, which is handled
  // below.
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setReadOnly(true);
  setUndoRedoEnabled(false);
  // Must follow setReadOnly, which sets interaction flags of its own.
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  // The value for a text without links; render raises it when it finds one.
  setFocusPolicy(Qt::ClickFocus);
  HalvixAccessibility::install();
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The layout takes the height from the size hint, which follows the content; both scroll bars
  // are off, so a lower height would hide text.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  viewport()->setAutoFillBackground(false);
  // Drawn on the reply's surface: no field of its own (see the theme's sheet).
  setProperty("halvixBare", true);
  document()->setDocumentMargin(0);
  connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
    if (!url.isEmpty()) AiChatMarkdown::open(url);
  });
  connect(this, qOverload<const QUrl&>(&QTextBrowser::highlighted), this, [this](const QUrl& url) {
    setToolTip(url.isEmpty() ? QString() : url.toString());
    if (url.isEmpty()) return;
    // This signal comes for the pointer and for the keyboard. With the focus here and the pointer
    // elsewhere it is taken as the keyboard; in the other cases the address is shown at the
    // pointer.
    if (!hasFocus() || underMouse()) {
      QToolTip::showText(QCursor::pos(), url.toString(), this);
      return;
    }
    // The keyboard went on to another link: a reader hears it.
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent focused(this, QAccessible::Focus);
    QAccessible::updateAccessibility(&focused);
  });
  // The colours are written into the document's formats, so a new theme needs a whole new render,
  // not just a repaint.
  HalvixContext::onThemeChanged(this, [this] { render(); });
}

void AiMarkdownBody::setMarkdownText(const QString& markdown) {
  // The same text again keeps the document, and with it the selection and the loaded pictures. The
  // second test lets an empty first text through, so that it is rendered as well.
  if (markdown == m_markdown && !document()->isEmpty()) return;
  m_markdown = markdown;
  render();
}

void AiMarkdownBody::render() {
  const HalvixColors c = hv(this);
  // A colour given at construction wins over the theme's text colour.
  const QColor text = m_textColor.value_or(c.text);
  QPalette pal = palette();
  pal.setColor(QPalette::Text, text);
  pal.setColor(QPalette::Link, c.primary);
  pal.setColor(QPalette::Base, Qt::transparent);
  setPalette(pal);
  // Raised before the new pictures are collected: their keys carry the new number, and downloads
  // begun for the previous text no longer match.
  ++m_generation;
  QFont base = font();
  // The same 15 px that applySheet gives to ordinary text.
  base.setPixelSize(15);
  // The text is read and styled in a document of its own, which nobody lays
  // out until it is shown here: into the shown one every insert and format
  // change would lay its block out again. Each step is one edit, so the
  // cursor is not placed after every insert; the tables are known only once
  // the import's edit has ended.
  auto* next = new QTextDocument(this);
  next->setUndoRedoEnabled(false);
  next->setDocumentMargin(0);
  next->setDefaultFont(base);
  {
    QTextCursor edit(next);
    edit.beginEditBlock();
    // Replies come from outside: raw HTML stays text.
    next->setMarkdown(m_markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                  QTextDocument::MarkdownNoHTML));
    edit.endEditBlock();
  }
  {
    QTextCursor edit(next);
    edit.beginEditBlock();
    applySheet(*next, c, text);
    edit.endEditBlock();
  }
  // The first document is the text control's, which deletes it when it is
  // replaced; the later ones are this view's.
  const QPointer<QTextDocument> shown = document();
  // No size while it is handed over, so taking it lays nothing out; the
  // view gives it its width next, and that layout runs once.
  next->setPageSize(QSizeF(0, 0));
  setDocument(next);
  // The pointer is already null if setDocument deleted the old document. Otherwise the document is
  // deleted here, after the view has let go of it, or one more would stay behind for each render.
  if (shown && shown->parent() == this) delete shown;
  // Has to wait until the new document is in place, because renaming, resource loading and layout
  // marking work on document().
  collectPictures();
  m_hasLinks = false;
  // One link is enough to decide, so the search ends at the first block that has one.
  for (QTextBlock block = next->begin(); block.isValid() && !m_hasLinks; block = block.next())
    m_hasLinks = !AiAnswerReading::linkRuns(block).isEmpty();
  // A part with a link is a stop of the keyboard; the others take it only
  // from a click (to copy a selection).
  setFocusPolicy(m_hasLinks ? Qt::StrongFocus : Qt::ClickFocus);
  updateGeometry();
}

void AiMarkdownBody::focusInEvent(QFocusEvent* event) {
  QTextBrowser::focusInEvent(event);
  // Tab lands on the first link, Shift+Tab on the last.
  const bool forward = event->reason() == Qt::TabFocusReason;
  // A click, a window change or any other reason leaves the cursor alone, and so does a text
  // without links.
  if (!m_hasLinks || (!forward && event->reason() != Qt::BacktabFocusReason)) return;
  QTextCursor at(document());
  at.movePosition(forward ? QTextCursor::Start : QTextCursor::End);
  // The base class looks for the next link from the cursor, so the cursor goes to the start to
  // find the first link, or to the end to find the last when moving backwards.
  setTextCursor(at);
  (void)QTextBrowser::focusNextPrevChild(forward);
}

HalvixAccessibleState AiMarkdownBody::accessibleState() const {
  HalvixAccessibleState s;
  s.role = QAccessible::StaticText;
  const QTextCursor cursor = textCursor();
  // The base class selects the text of the link reached by keyboard, so a selection inside an
  // anchor is reported as that link. In other cases the whole text is reported as static text.
  if (hasFocus() && cursor.hasSelection() && cursor.charFormat().isAnchor()) {
    s.role = QAccessible::Link;
    s.name = cursor.selectedText().trimmed();
    s.description = cursor.charFormat().anchorHref();
    return s;
  }
  s.name = AiAnswerReading::plainText(m_markdown);
  return s;
}

QList<HalvixAccessibleLink> AiMarkdownBody::accessibleLinks() const {
  QList<HalvixAccessibleLink> out;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
    for (const AiAnswerLinkRun& run : AiAnswerReading::linkRuns(block)) {
      QTextCursor from(document());
      from.setPosition(run.first.position());
      QTextCursor to(document());
      // characterCount includes the final paragraph mark, so the last valid cursor position is one
      // less; a link at the very end must not go past it.
      to.setPosition(std::min(run.first.position() + int(run.text.size()), document()->characterCount() - 1));
      // Joins the caret boxes at both ends of the link. They are in viewport coordinates and are
      // moved into those of the widget.
      const QRect box = cursorRect(from).united(cursorRect(to)).translated(viewport()->pos());
      // The action holds its own copy of the address, so it does not depend on the document, which
      // the next render replaces.
      out.append({run.text, box.intersected(rect()), [url = run.url] { AiChatMarkdown::open(url); }});
    }
  return out;
}

// Works in two passes: block formats are set while walking, character formats are only collected
// and applied afterwards. Setting a character format can split or join fragments, which would
// upset the fragment iterator in use.
void AiMarkdownBody::applySheet(QTextDocument& doc, const HalvixColors& c, const QColor& text) {
  styleReplyTables(doc.rootFrame(), c);
  QColor codeTint = c.primarySoft;
  codeTint.setAlphaF(codeTint.alphaF() * 0.6);
  struct Change {
    int from;
    int length;
    QTextCharFormat format;
  };
  QList<Change> changes;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    QTextBlockFormat bf = block.blockFormat();
    const int heading = bf.headingLevel();
    const bool quote = quoteLevelOf(bf) > 0;
    QTextCursor at(block);
    QTextTable* table = at.currentTable();
    // The first row of a table is its heading and is set in bold below.
    const bool headRow = table && table->cellAt(at).row() == 0;
    // Headings of level 1 to 3 get the tighter 130 percent; deeper headings and ordinary text get
    // 142.
    bf.setLineHeight(heading > 0 && heading <= 3 ? 130 : 142, QTextBlockFormat::ProportionalHeight);
    if (quote) {
      bf.setLeftMargin(15);
      bf.setRightMargin(8);
      bf.setTopMargin(4);
      bf.setBottomMargin(4);
      bf.setBackground(c.surfaceAlt);
    }
    at.setBlockFormat(bf);
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      if (!frag.isValid()) continue;
      QTextCharFormat cf = frag.charFormat();
      // Pictures keep their format here; collectPictures changes it later.
      if (cf.isImageFormat()) continue;
      // The import sizes headings by an adjustment relative to the base font. It is removed, like
      // a point size, so that the pixel size chosen below decides.
      cf.clearProperty(QTextFormat::FontSizeAdjustment);
      cf.clearProperty(QTextFormat::FontPointSize);
      // Headings are tested before tables. A level 4 heading outside a table keeps 15 px and
      // differs from plain text by its bold weight only.
      int px = 15;
      if (heading == 1) px = 20;
      else if (heading == 2) px = 18;
      else if (heading == 3) px = 16;
      else if (table) px = 14;
      if (heading == 1 || heading == 2) cf.setFontWeight(800);
      else if (heading >= 3 || headRow) cf.setFontWeight(QFont::Bold);
      cf.setForeground(quote ? c.textMuted : text);
      if (quote) cf.setFontItalic(true);
      // Inline code is recognised by its fixed-pitch flag. Coming after the quote colours, it
      // keeps its own colour inside a quote as well.
      if (cf.fontFixedPitch()) {
        cf.setFontFamilies(QStringList{QStringLiteral("monospace")});
        px = 13;
        cf.setProperty(QTextFormat::FontPixelSize, 13.5);
        cf.setForeground(c.primary);
        cf.setBackground(codeTint);
      }
      // Sets the size only where none is present, so the 13.5 px of inline code stays.
      if (!cf.hasProperty(QTextFormat::FontPixelSize)) cf.setProperty(QTextFormat::FontPixelSize, px);
      // Comes last, so a link is underlined and in the primary colour even within a quote or a
      // heading.
      if (cf.isAnchor()) {
        cf.setForeground(c.primary);
        cf.setFontUnderline(true);
        cf.setToolTip(cf.anchorHref());
      }
      changes.append(Change{frag.position(), frag.length(), cf});
    }
  }
  // Formats do not change the text length, so the positions collected above stay valid through the
  // whole loop. Each stored format is a full copy of the old one with changes, so replacing loses
  // nothing.
  QTextCursor cursor(&doc);
  for (const Change& ch : changes) {
    cursor.setPosition(ch.from);
    cursor.setPosition(ch.from + ch.length, QTextCursor::KeepAnchor);
    cursor.setCharFormat(ch.format);
  }
}

// Gives each picture a key of this view's own and keeps its real address aside in m_pictures, so
// the document refers to pictures only by names that loadResource knows.
void AiMarkdownBody::collectPictures() {
  m_pictures.clear();
  m_order.clear();
  // The renames wait until the walk is over, because a format change can alter the fragments being
  // iterated. Cursors hold the places meanwhile.
  QList<std::pair<QTextCursor, QTextImageFormat>> renames;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      if (!frag.isValid() || !frag.charFormat().isImageFormat()) continue;
      QTextImageFormat image = frag.charFormat().toImageFormat();
      // Generation and index make the key: the first picture of the third render is
      // "ai-picture:3-0".
      const QString key = QStringLiteral("%1:%2-%3").arg(QLatin1String(kPictureScheme)).arg(m_generation).arg(m_order.size());
      Picture p;
      p.address = QUrl(image.name());
      p.alt = image.property(QTextFormat::ImageAltText).toString();
      m_pictures.insert(key, p);
      m_order.append(key);
      image.setName(key);
      QTextCursor c(document());
      c.setPosition(frag.position());
      c.setPosition(frag.position() + frag.length(), QTextCursor::KeepAnchor);
      renames.append({c, image});
    }
  }
  for (auto& [cursor, format] : renames) cursor.setCharFormat(format);
  // Starts after every picture has its key in the document, since a data address is settled at
  // once and marks the document for layout.
  for (const QString& key : std::as_const(m_order)) resolve(key);
}

// Gives the bytes of a data address, or nothing when it has no comma, is empty, too long or badly
// encoded; the caller then shows the placeholder.
std::optional<QByteArray> AiMarkdownBody::dataBytes(const QString& address) {
  if (!address.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) return std::nullopt;
  const qsizetype comma = address.indexOf(u',');
  if (comma < 0) return std::nullopt;
  // The part between "data:" and the comma. In "data:image/png;base64,AAAA" the comma is at 21, so
  // the head is the 16 characters "image/png;base64" and the payload is 4 long.
  const QString head = address.mid(5, comma - 5);
  const qsizetype length = address.size() - comma - 1;
  // The limit counts encoded characters and is tested before anything is decoded, so an oversized
  // payload costs no decoding.
  if (length <= 0 || length > maxDataChars) return std::nullopt;
  const QByteArray payload = address.mid(comma + 1).toLatin1();
  QByteArray bytes;
  if (head.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) {
    // Percent escapes are undone first, since "+", "/" and "=" may arrive escaped. A wrong
    // character fails the whole payload instead of giving partial bytes.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromPercentEncoding(payload),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    bytes = *decoded;
  } else {
    bytes = QByteArray::fromPercentEncoding(payload);
  }
  if (bytes.isEmpty()) return std::nullopt;
  return bytes;
}

void AiMarkdownBody::resolve(const QString& key) {
  Picture& p = m_pictures[key];
  const QString scheme = p.address.scheme().toLower();
  if (scheme == u"data") {
    const std::optional<QByteArray> bytes = dataBytes(p.address.toString(QUrl::FullyEncoded));
    // A failed parse and a failed decode both end as a null image, which settles as the
    // placeholder.
    const QImage image = bytes ? NetworkImage::decodeWithin(*bytes, QSize(frameSide, frameSide)) : QImage();
    settle(key, image.isNull() ? PictureState::placeholder : PictureState::shown, image);
    return;
  }
  if (scheme != u"https") {
    // Plain http, files, relative paths and every other scheme are never fetched.
    settle(key, PictureState::placeholder, QImage());
    return;
  }
  // No settle yet: until the download ends, loadResource answers this key with the spinner.
  p.state = PictureState::loading;
  QPointer<AiMarkdownBody> self(this);
  const int generation = m_generation;
  // The values go in as parameters, not captures: a coroutine keeps its parameters in its own
  // frame, while the captures would vanish with the temporary lambda at the first suspension.
  fireAndForget(
      [](QPointer<AiMarkdownBody> self, QString key, QString address, int generation) -> QCoro::Task<> {
        const QSize bound(frameSide, frameSide);
        const QImage image = co_await NetworkImage::loadReplyPicture(address, bound);
        // During the wait the view may have been destroyed or have rendered another text. The
        // pointer is tested first because the other two tests read through it, and the key test
        // keeps settle from inserting a new entry.
        if (!self || self->m_generation != generation || !self->m_pictures.contains(key)) co_return;
        self->settle(key, image.isNull() ? PictureState::placeholder : PictureState::shown, image);
      }(self, key, p.address.toString(QUrl::FullyEncoded), generation),
      QStringLiteral("ai_chat.markdown_picture"));
}

// Stores the outcome and makes the document show it. The state and image must be set before
// addResource, because loadResource reads them to choose what to draw.
void AiMarkdownBody::settle(const QString& key, PictureState state, const QImage& image) {
  Picture& p = m_pictures[key];
  p.state = state;
  p.image = image;
  document()->addResource(QTextDocument::ImageResource, QUrl(key), loadResource(QTextDocument::ImageResource, QUrl(key)));
  // The new image can differ in size from the one it replaces, so the text is laid out again and
  // the view's height asked for anew.
  document()->markContentsDirty(0, document()->characterCount());
  updateGeometry();
  viewport()->update();
  Q_EMIT picturesChanged();
}

QList<AiMarkdownBody::Picture> AiMarkdownBody::pictures() const {
  QList<Picture> out;
  // m_order holds the keys in reading order, which makes the result follow the text.
  for (const QString& key : m_order) out.append(m_pictures.value(key));
  return out;
}

QVariant AiMarkdownBody::loadResource(int type, const QUrl& name) {
  // Only the pictures this text names, never a file or an address.
  if (type != QTextDocument::ImageResource) return {};
  const auto it = m_pictures.constFind(name.toString());
  // An unknown name gets an empty answer and is not passed on to the base class, which would look
  // for it as a file.
  if (it == m_pictures.constEnd()) return {};
  const HalvixColors c = hv(this);
  switch (it->state) {
    case PictureState::loading: return spinnerImage(c);
    case PictureState::shown: return framed(it->image);
    case PictureState::placeholder: {
      QFont f = font();
      f.setPixelSize(12);
      return placeholderImage(it->alt, AppLocalizations::of(this).text(tx::msgAiImageUnavailable), c, f);
    }
  }
  return {};
}

// Shrinks a picture that is too large, keeping its proportions, and never enlarges a small one:
// twice frameSide wide and frameSide high becomes frameSide wide and half as high.
QImage AiMarkdownBody::framed(const QImage& picture) {
  const QImage fit = picture.width() > frameSide || picture.height() > frameSide
                         ? picture.scaled(frameSide, frameSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                         : picture;
  // A format with alpha, so the corners cut off by the clip stay transparent.
  QImage out(fit.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(fit.size())), 10, 10);
  p.setClipPath(clip);
  p.drawImage(0, 0, fit);
  return out;
}

QImage AiMarkdownBody::spinnerImage(const HalvixColors& c) {
  QImage out(spinnerSide, spinnerSide, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(c.border, 1));
  p.setBrush(c.surfaceAlt);
  p.drawRoundedRect(QRectF(0.5, 0.5, spinnerSide - 1, spinnerSide - 1), 10, 10);
  p.setPen(QPen(c.primary, 2, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  const QRectF ring(spinnerSide / 2.0 - 10, spinnerSide / 2.0 - 10, 20, 20);
  // Qt counts arcs in sixteenths of a degree, and negative spans run clockwise: from twelve
  // o'clock through 270 degrees to nine, which leaves the upper left quarter open. It is a still
  // image.
  p.drawArc(ring, 90 * 16, -270 * 16);
  return out;
}

QImage AiMarkdownBody::placeholderImage(const QString& alt, const QString& unavailable, const HalvixColors& c,
                                        const QFont& font) {
  // The picture's own description is preferred; the general text stands in when it is blank.
  const QString label = alt.trimmed().isEmpty() ? unavailable : alt.trimmed();
  // The text is measured for an image, the kind of device it is drawn on, not for the screen.
  QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
  const QFontMetrics fm(font, &probe);
  const int icon = 18;
  // The fixed parts take 12 + 18 + 8 + 12 = 50 px, so this cap keeps the whole label within
  // frameSide. The 4 px are slack so that a text that fits is not elided.
  const int textWidth = std::min(fm.horizontalAdvance(label) + 4, frameSide - 24 - icon - 8);
  // A font 15 px high gives max(18, 15) + 20 = 38 px of height.
  const QSize size(12 + icon + 8 + textWidth + 12, std::max(icon, fm.height()) + 20);
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(c.border, 1));
  p.setBrush(c.surfaceAlt);
  p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 10, 10);
  // A picture frame with a crack across it.
  const QRectF mark(12, (size.height() - icon) / 2.0, icon, icon);
  p.setPen(QPen(c.textMuted, 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(mark.adjusted(1, 2, -1, -2), 2, 2);
  p.drawLine(mark.topLeft() + QPointF(4, 13), mark.topLeft() + QPointF(14, 5));
  p.setFont(font);
  p.setPen(c.textMuted);
  p.drawText(QRect(12 + icon + 8, 0, textWidth, size.height()), Qt::AlignVCenter | Qt::AlignLeft,
             fm.elidedText(label, Qt::ElideRight, textWidth));
  return out;
}

// Lays the shown document out at the asked width as a side effect, although the method is const,
// and the document keeps that width.
int AiMarkdownBody::heightForWidth(int width) const {
  QTextDocument* doc = document();
  // At least 1, because a negative text width means no wrapping to Qt.
  const int inner = std::max(1, width - 2 * frameWidth());
  // Skips the assignment when the width is already set, which spares a layout on repeated
  // questions.
  if (!qFuzzyCompare(doc->textWidth(), qreal(inner))) doc->setTextWidth(inner);
  // Rounded up, so a height of 100.2 becomes 101 and the last line is not cut.
  return static_cast<int>(std::ceil(doc->size().height())) + 2 * frameWidth();
}

QSize AiMarkdownBody::sizeHint() const {
  // Before the view has a width, 480 is assumed.
  const int w = width() > 0 ? width() : 480;
  return QSize(w, heightForWidth(w));
}

void AiMarkdownBody::resizeEvent(QResizeEvent* event) {
  QTextBrowser::resizeEvent(event);
  const int wanted = heightForWidth(width());
  // Another width can wrap the text to another height. The layout is asked again only if the
  // height is wrong, so the resizing settles.
  if (wanted != height()) updateGeometry();
}

void AiMarkdownBody::paintEvent(QPaintEvent* event) {
  QTextBrowser::paintEvent(event);
  // The quote's bar along its leading edge.
  QPainter p(viewport());
  const HalvixColors c = hv(this);
  // Block boxes are in document coordinates; the scroll offset moves them into the viewport.
  const QPointF shift(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    // Each quoted block paints its own piece of the bar, 3 px wide.
    if (quoteLevelOf(block.blockFormat()) <= 0) continue;
    const QRectF r = document()->documentLayout()->blockBoundingRect(block).translated(shift);
    // In a right-to-left layout the leading edge is the right one.
    const qreal x = rtl ? r.right() - 3 : r.left();
    p.fillRect(QRectF(x, r.top(), 3, r.height()), c.primary);
  }
}
