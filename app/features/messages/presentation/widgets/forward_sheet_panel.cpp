/*
 * Builds the forward sheet's content: a title row, a search field, a scrolling list of tickable
 * targets in up to two sections, and a send button. Typing goes through setQuery() to relist(),
 * which throws the rows away and builds those that match; ticking goes through toggle(), which
 * changes the selection and updates the existing rows in place. The selection is a list of entry
 * keys kept apart from the rows, so ticks survive a search that hides them. Both ways out call the
 * close callback, with the selected keys for send and an invalid QVariant for the close button.
 */
#include "features/messages/presentation/widgets/forward_sheet_panel.h"
#include "features/messages/presentation/widgets/messages_glyphs.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_script_text.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollArea>
#include <QTextOption>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

// One line cut with an ellipsis, reading in its own script's direction.
class ElidedLine : public QWidget {
public:
  // m_font is worked out from m_text, not from the moved-from parameter, so m_text has to stay
  // declared before m_font.
  ElidedLine(QString text, QFont font, QColor color, QWidget* parent)
      : QWidget(parent), m_text(std::move(text)), m_font(HalvixScriptText::styleFor(m_text, font)), m_color(color) {
    // Lets clicks on the text fall through to the row, which is the button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(std::ceil(QFontMetricsF(m_font).height())));
  }
  QSize sizeHint() const override { return QSize(120, height()); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(m_font);
    p.setPen(m_color);
    // The side comes from the widget's layout direction and the reading order from the text.
    // AlignAbsolute stops Qt from swapping left and right for right-to-left text, so an Arabic
    // name in a left-to-right sheet stays at the left edge, in line with the other names.
    QTextOption option(Qt::AlignVCenter | Qt::AlignAbsolute | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
    option.setTextDirection(HalvixScriptText::directionFor(m_text));
    option.setWrapMode(QTextOption::NoWrap);
    QString line = m_text;
    // NoWrap still breaks at a newline, and the widget is only one line high, so a newline is
    // drawn as a space.
    line.replace(u'\n', u' ');
    p.drawText(QRectF(rect()), QFontMetricsF(m_font).elidedText(line, Qt::ElideRight, width()), option);
  }

private:
  QString m_text;
  QFont m_font;
  QColor m_color;
};

// A target: its avatar, name and optional subtitle, and the tick box at
// the end. A tap anywhere on the row ticks or unticks it.
class TargetRow : public QAbstractButton {
public:
  TargetRow(const ForwardSheetEntry& entry, bool ticked, const HalvixColors& c, std::function<void()> onToggle,
            QWidget* parent)
      : QAbstractButton(parent), m_hover(c.surfaceAlt) {
    setObjectName(entry.objectName);
    setAccessibleName(entry.title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 8, 4, 8);
    row->setSpacing(12);
    // Both the function and the widget it returns may be null; the row then starts with its text.
    if (entry.leading)
      if (QWidget* leading = entry.leading()) {
        leading->setParent(this);
        leading->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(leading, 0, Qt::AlignVCenter);
      }
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(new ElidedLine(entry.title, HalvixPaint::font(HalvixFonts::inter(), 500, 15), c.text, this));
    if (!entry.subtitle.isEmpty())
      column->addWidget(new ElidedLine(entry.subtitle, HalvixPaint::font(HalvixFonts::inter(), 400, 11), c.textMuted, this));
    row->addLayout(column, 1);
    m_tick = new HalvixCheckbox(ticked, [onToggle](bool) { onToggle(); }, std::nullopt, this);
    m_tick->setObjectName(entry.objectName.isEmpty() ? QString() : entry.objectName + QStringLiteral("-tick"));
    row->addWidget(m_tick, 0, Qt::AlignVCenter);
    // A click on the row is passed on to the box, so a tap on either ends in the same onToggle
    // callback.
    connect(this, &QAbstractButton::clicked, this, [this] { m_tick->tap(); });
  }
  void setTicked(bool on) { m_tick->setValue(on); }
  bool isTicked() const { return m_tick->value(); }
  QSize sizeHint() const override { return QSize(320, layout()->sizeHint().height()); }

protected:
  void paintEvent(QPaintEvent*) override {
    // Paints only the highlight for a pressed, hovered or focused row; the child widgets draw the
    // rest.
    if (!(isDown() || underMouse() || hasFocus())) return;
    QPainter p(this);
    p.fillRect(rect(), m_hover);
  }

private:
  QColor m_hover;
  HalvixCheckbox* m_tick = nullptr;
};

// A disc in the soft accent colour holding a letter or a glyph.
class DiscAvatar : public QWidget {
public:
  DiscAvatar(QString letter, std::optional<MessagesGlyph> glyph, int radius, QWidget* parent)
      : QWidget(parent), m_letter(std::move(letter)), m_glyph(glyph) {
    setFixedSize(2 * radius, 2 * radius);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.primarySoft);
    p.drawEllipse(QRectF(rect()));
    if (m_glyph) {
      // An 18 by 18 box around the centre: in a disc 36 wide it runs from 9 to 27.
      const QRectF box(QPointF(width() / 2.0 - 9, height() / 2.0 - 9), QSizeF(18, 18));
      drawMessagesGlyph(p, *m_glyph, box, c.accent);
      return;
    }
    p.setPen(c.accent);
    // The letter scales with the disc, 14.4 for a height of 36.
    p.setFont(HalvixPaint::font(HalvixFonts::inter(), 600, height() * 0.4));
    p.drawText(QRectF(rect()), Qt::AlignCenter, m_letter);
  }

private:
  QString m_letter;
  std::optional<MessagesGlyph> m_glyph;
};

}  // namespace

QWidget* forwardLetterAvatar(const QString& name, int radius) {
  const QString trimmed = name.trimmed();
  // A first character outside the basic plane takes two UTF-16 units, and cutting it after one
  // would leave half a character. " ada" gives "A", and a blank name gives "?".
  const QString letter =
      trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(trimmed.at(0).isHighSurrogate() ? 2 : 1).toUpper();
  return new DiscAvatar(letter, std::nullopt, radius, nullptr);
}

QWidget* forwardGlyphAvatar(MessagesGlyph glyph, int radius) { return new DiscAvatar(QString(), glyph, radius, nullptr); }

// Finds the query anywhere in any searchable text, ignoring case and outer spaces: " ANA " matches
// "Diana". A blank query matches every entry, even one with no searchable text.
bool forwardEntryMatches(const ForwardSheetEntry& entry, const QString& query) {
  const QString q = query.trimmed().toLower();
  if (q.isEmpty()) return true;
  return std::any_of(entry.searchable.begin(), entry.searchable.end(),
                     [&q](const QString& text) { return text.toLower().contains(q); });
}

// Builds the fixed frame once; only the contents of m_rows are replaced later. The colours are
// read from context here and kept in m_colors for the rows relist() makes.
ForwardSheetPanel::ForwardSheetPanel(ForwardSheetLook look, QList<ForwardSheetEntry> entries, int height,
                                     std::function<void(const QVariant&)> close, const QWidget* context)
    : MessageSheetPanel(close),
      m_look(std::move(look)),
      m_entries(std::move(entries)),
      m_close(std::move(close)),
      m_colors(hv(context)) {
  setObjectName(m_look.objectName);
  setFixedHeight(height);
  const HalvixColors& c = m_colors;
  const AppLocalizations& t = AppLocalizations::of(context);
  // The sheet's own frame keeps this from its edges; the insets here are within it.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 4);
  auto* title = new QLabel(this);
  title->setObjectName(QStringLiteral("forward-sheet-title"));
  HalvixPaint::styleLabel(title, HalvixPaint::font(HalvixFonts::inter(), 600, 16), c.text);
  title->setText(m_look.title);
  header->addWidget(title, 1);
  auto* closeButton = new QToolButton(this);
  closeButton->setObjectName(QStringLiteral("forward-sheet-close"));
  closeButton->setAutoRaise(true);
  closeButton->setIcon(QIcon(HalvixGlyphs::pixmap(HalvixGlyph::close, 20, c.textMuted, devicePixelRatioF())));
  closeButton->setIconSize(QSize(20, 20));
  closeButton->setToolTip(t.text(tx::commonCancel));
  closeButton->setAccessibleName(t.text(tx::commonCancel));
  connect(closeButton, &QToolButton::clicked, this, [this] { m_close(QVariant()); });
  header->addWidget(closeButton);
  column->addLayout(header);

  m_search = new HalvixSearchField(t.text(tx::msgSearch), this);
  if (!m_look.searchKey.isEmpty()) m_search->setObjectName(m_look.searchKey);
  m_search->setOnChanged([this](const QString& text) { setQuery(text); });
  auto* searchRow = new QHBoxLayout;
  searchRow->setContentsMargins(0, 0, 0, 0);
  searchRow->addWidget(m_search);
  column->addLayout(searchRow);
  column->addSpacing(4);

  m_scroll = new QScrollArea(this);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->viewport()->setAutoFillBackground(false);
  m_list = new QWidget;
  m_list->setAutoFillBackground(false);
  m_rows = new QVBoxLayout(m_list);
  m_rows->setContentsMargins(0, 0, 0, 0);
  m_rows->setSpacing(0);
  m_scroll->setWidget(m_list);
  // The list and the empty notice both have stretch 1 and relist() shows just one of them, so
  // whichever is visible fills the space and the send button stays at the bottom.
  column->addWidget(m_scroll, 1);
  m_empty = new QLabel(this);
  m_empty->setObjectName(QStringLiteral("forward-sheet-empty"));
  HalvixPaint::styleLabel(m_empty, HalvixPaint::font(HalvixFonts::inter(), 400, 14), c.textMuted);
  m_empty->setAlignment(Qt::AlignCenter);
  m_empty->setText(t.text(tx::msgNoConversations));
  column->addWidget(m_empty, 1);

  m_send = new HalvixButton(t.text(tx::msgSendButton), {}, HalvixButtonVariant::primary, HalvixButtonSize::md, this);
  if (!m_look.sendKey.isEmpty()) m_send->setObjectName(m_look.sendKey);
  m_send->setFullWidth(true);
  QPixmap sendIcon = HalvixGlyphs::svg(QStringLiteral("assets/icons/send.svg"), 18, c.onPrimary, devicePixelRatioF());
  // The arrow points the way the page reads.
  const bool rtl = context ? context->isRightToLeft() : QGuiApplication::isRightToLeft();
  if (rtl) {
    // The ratio is read before the flip and set again afterwards, so the icon keeps its logical
    // size of 18 on a high-density screen.
    const qreal dpr = sendIcon.devicePixelRatio();
    sendIcon = QPixmap::fromImage(sendIcon.toImage().mirrored(true, false));
    sendIcon.setDevicePixelRatio(dpr);
  }
  m_send->setIcon(QIcon(sendIcon));
  m_send->setOnPressed([this] {
    // Hands over the whole selection in ticking order, including targets the current search hides.
    if (!m_selected.isEmpty()) m_close(QVariant(m_selected));
  });
  auto* sendRow = new QHBoxLayout;
  sendRow->setContentsMargins(0, 8, 0, 0);
  sendRow->addWidget(m_send);
  column->addLayout(sendRow);

  // Has to come last: relist() uses the rows layout, the scroll area and the empty notice, and
  // refreshSend() uses the send button.
  relist();
  refreshSend();
}

// Serves both typing and callers. m_query is stored before the field is written, so if the field
// reports that change back through its callback, the nested call finds an equal query and returns.
void ForwardSheetPanel::setQuery(const QString& query) {
  if (query == m_query) return;
  m_query = query;
  if (m_search->text() != query) m_search->editor()->setText(query);
  relist();
}

QStringList ForwardSheetPanel::listedKeys() const { return m_listed; }

void ForwardSheetPanel::relist() {
  // Empties the layout item by item, deleting widget and item, since takeAt() gives up ownership.
  // The trailing stretch has no widget, and deleting null does nothing.
  while (QLayoutItem* item = m_rows->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  m_listed.clear();
  // These point into m_entries, so the list must not change while the rows are built. Entries keep
  // their given order within each section.
  QList<const ForwardSheetEntry*> first, second;
  for (const ForwardSheetEntry& e : std::as_const(m_entries))
    if (forwardEntryMatches(e, m_query)) (e.firstSection ? first : second).append(&e);

  const HalvixColors& c = m_colors;
  // Counted after filtering, so with headingsOnlyWhenBoth the headings vanish as soon as a query
  // leaves matches in one section only.
  const bool both = !first.isEmpty() && !second.isEmpty();
  auto heading = [&](const QString& text, const QString& key) {
    auto* label = new QLabel(m_list);
    label->setObjectName(key);
    QFont font = m_look.upperCaseHeadings ? HalvixPaint::font(HalvixFonts::inter(), 700, 10.5, 0.6)
                                          : HalvixPaint::font(HalvixFonts::inter(), 700, 12);
    HalvixPaint::styleLabel(label, font, c.textMuted);
    label->setText(m_look.upperCaseHeadings ? text.toUpper() : text);
    label->setContentsMargins(4, m_look.upperCaseHeadings ? 10 : 12, 4, m_look.upperCaseHeadings ? 2 : 4);
    m_rows->addWidget(label);
  };
  auto section = [&](const QList<const ForwardSheetEntry*>& entries, const QString& title, const QString& key) {
    if (entries.isEmpty()) return;
    if (!m_look.headingsOnlyWhenBoth || both) heading(title, key);
    for (const ForwardSheetEntry* e : entries) {
      // The callback gets its own copy of the key, as it outlives this loop and its pointer.
      const QString entryKey = e->key;
      auto* row = new TargetRow(*e, m_selected.contains(entryKey), c, [this, entryKey] { toggle(entryKey); }, m_list);
      m_rows->addWidget(row);
      // m_listed runs parallel to the rows from top to bottom, headings left out; toggle() relies
      // on that to match each row with its key.
      m_listed.append(entryKey);
    }
  };
  section(first, m_look.firstHeading, QStringLiteral("forward-sheet-heading-groups"));
  section(second, m_look.secondHeading, QStringLiteral("forward-sheet-heading-others"));
  // Takes up the spare height, so a short list stays at the top.
  m_rows->addStretch(1);
  const bool none = m_listed.isEmpty();
  m_scroll->setVisible(!none);
  m_empty->setVisible(none);
}

// Updates the ticks in place instead of calling relist(), which would delete the row whose click
// is still being handled.
void ForwardSheetPanel::toggle(const QString& key) {
  // Ticked again, a target moves to the end of the order.
  if (!m_selected.removeOne(key)) m_selected.append(key);
  int listed = 0;
  for (int i = 0; i < m_rows->count(); ++i)
    if (auto* row = dynamic_cast<TargetRow*>(m_rows->itemAt(i)->widget()))
      row->setTicked(m_selected.contains(m_listed.value(listed++)));
  refreshSend();
}

void ForwardSheetPanel::refreshSend() {
  const AppLocalizations& t = AppLocalizations::of(m_send);
  // The count covers the whole selection, not just the rows on show: two ticked targets still
  // count as two when a search hides one. With none ticked, the plain label returns and the button
  // is disabled.
  m_send->setLabel(m_selected.isEmpty() ? t.text(tx::msgSendButton) : t.text(tx::msgForwardSendToCount, qint64(m_selected.size())));
  m_send->setEnabled(!m_selected.isEmpty());
}
