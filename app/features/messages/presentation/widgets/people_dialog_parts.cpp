/*
 * Supplies the small painted widgets and builder functions shared by the people dialogs. The
 * buttons, cards and avatars look up the design's colours each time they paint, so a repaint is
 * enough to follow a new design. The builder functions write colours into palettes and style
 * sheets when called, so what they made keeps its old colours until it is built again. Icons all
 * go through paintIcon, which scales its drawing to the box it is given.
 */
#include "features/messages/presentation/widgets/people_dialog_parts.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_texts.h"
#include "core/design_system/widgets/auto_direction_input.h"
#include "core/design_system/widgets/search_field_ends.h"
#include "core/i18n/app_localization_scope.h"
#include "core/shared/utils/name_initial.h"
#include "features/messages/presentation/widgets/messages_glyphs.h"
#include "l10n/app_localizations.h"
#include "l10n/keys/common.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPalette>
#include <QScrollArea>
#include <QStyle>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <algorithm>

#include <utility>

PeopleIconButton::PeopleIconButton(PeopleIcon icon, const QString& tooltip, std::function<void()> onPressed,
                                   QWidget* parent)
    : QToolButton(parent), m_icon(icon) {
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  setCursor(Qt::PointingHandCursor);
  // Auto-raise makes QToolButton repaint as the mouse enters and leaves, and the hover disc in
  // paintEvent depends on that.
  setAutoRaise(true);
  setFixedSize(36, 36);
  // Connected only for a callback that is set, because calling an empty std::function throws.
  if (onPressed) connect(this, &QToolButton::clicked, this, [f = std::move(onPressed)] { f(); });
}

// Hides the QIcon setter of the base class. The base icon would not show anyway, since paintEvent
// draws the whole button.
void PeopleIconButton::setIcon(PeopleIcon icon) {
  m_icon = icon;
  update();
}

// An invalid colour brings back the design's text colour, which paintEvent picks when none is set.
void PeopleIconButton::setColor(const QColor& color) {
  m_color = color;
  update();
}

// The base class is not called, so there is no native frame, pressed look or focus mark: what is
// drawn here is all that shows.
void PeopleIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const HalvixColors c = hv(this);
  if (underMouse()) {
    p.setPen(Qt::NoPen);
    p.setBrush(c.surfaceAlt);
    p.drawEllipse(rect().adjusted(1, 1, -1, -1));
  }
  const QColor ink = m_color.isValid() ? m_color : c.text;
  // Eight pixels off each side of the 36-pixel button leave a 20 × 20 box for the icon.
  const QRectF box = QRectF(rect()).adjusted(8, 8, -8, -8);
  PeopleDialogParts::paintIcon(p, m_icon, box, ink, layoutDirection() == Qt::RightToLeft);
}

PeopleCard::PeopleCard(std::function<void()> onTap, QWidget* parent) : QFrame(parent), m_onTap(std::move(onTap)) {
  // The hand cursor appears just on cards that do something when clicked.
  if (m_onTap) setCursor(Qt::PointingHandCursor);
}

void PeopleCard::paintEvent(QPaintEvent*) {
  // An unfilled card paints nothing and lets the panel show through, but still takes clicks.
  if (!m_filled) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(hv(this).surfaceAlt);
  p.drawRoundedRect(QRectF(rect()), 12, 12);
}

void PeopleCard::mouseReleaseEvent(QMouseEvent* event) {
  // Pressing on the card and letting go outside it cancels the tap. The base handler runs on this
  // card after the callback, so the callback must not delete the card at once; clearLayout defers
  // its deletions for this kind of case.
  if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_onTap();
  QFrame::mouseReleaseEvent(event);
}

PeopleAvatar::PeopleAvatar(const QString& label, int size, QWidget* parent) : QWidget(parent) {
  m_initial = nameInitial(label, QString());
  setFixedSize(size, size);
}

void PeopleAvatar::setFill(const QColor& fill, const QColor& ink) {
  m_fill = fill;
  m_ink = ink;
  // A flag, not a test of the colours, decides which pair is painted. Once set, the avatar no
  // longer follows the design's colours.
  m_customFill = true;
  update();
}

void PeopleAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const HalvixColors c = hv(this);
  const QColor fill = m_customFill ? m_fill : c.primarySoft;
  const QColor ink = m_customFill ? m_ink : c.accent;
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(rect());
  // With no initial the person icon takes the middle half of the circle: at size 40 the inset is
  // 10 on each side, leaving 20 × 20.
  if (m_initial.isEmpty()) {
    const QRectF box = QRectF(rect()).adjusted(width() * 0.25, height() * 0.25, -width() * 0.25, -height() * 0.25);
    PeopleDialogParts::paintIcon(p, PeopleIcon::person, box, ink, false);
    return;
  }
  QFont f = font();
  // Two fifths of the height in whole pixels, but at least 10: an avatar of 40 gets 16, one of 20
  // would get 8 and is raised to 10.
  f.setPixelSize(std::max(10, height() * 2 / 5));
  f.setWeight(QFont::DemiBold);
  p.setFont(f);
  p.setPen(ink);
  p.drawText(rect(), Qt::AlignCenter, m_initial);
}

namespace {

// A 24 × 24 outline filled in one colour. Handsets and cameras read the
// same way in both directions.
void filledIcon(QPainter& p, const char* path, const QRectF& box, const QColor& color) {
  // The colour name carries no alpha, so the opacity goes into an attribute of its own. The path
  // is inserted as it stands and must be valid SVG path data for a 24 × 24 area. The document is
  // built and parsed again at each paint.
  const QByteArray svg = QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">"
                                           "<path fill=\"") +
                         color.name().toLatin1() + QByteArrayLiteral("\" fill-opacity=\"") +
                         QByteArray::number(color.alphaF()) + QByteArrayLiteral("\" d=\"") + QByteArray(path) +
                         QByteArrayLiteral("\"/></svg>");
  QSvgRenderer renderer(svg);
  renderer.render(&p, box);
}

}  // namespace

namespace PeopleDialogParts {

const AppLocalizations& texts(const QWidget* widget) { return AppLocalizationScope::instance().current(widget); }

void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    // Deleting a layout item does not delete its widget, which would stay visible on the host.
    // Deferring the deletion lets a list be cleared from a handler of one of its own rows.
    if (QWidget* w = item->widget()) w->deleteLater();
    // A nested layout is its own item: its widgets go first, then it.
    if (QLayout* inner = item->layout()) clearLayout(inner);
    delete item;
  }
}

QLabel* plainLabel(const QString& text, QWidget* parent, const QString& key) {
  auto* label = new QLabel(text, parent);
  // QLabel otherwise guesses the format, and a name or address containing markup would be rendered
  // instead of shown as typed.
  label->setTextFormat(Qt::PlainText);
  if (!key.isEmpty()) label->setObjectName(key);
  return label;
}

// A negative count leaves the number out, while zero is shown. The number's object name is the key
// with "-count" added.
QWidget* heading(const QString& title, int count, const QString& key, QWidget* parent) {
  const HalvixColors c = hv(parent);
  auto* row = new QWidget(parent);
  row->setObjectName(key);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(4, 8, 4, 4);
  QLabel* name = plainLabel(title, row);
  name->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(c.text.name()));
  layout->addWidget(name);
  layout->addStretch(1);
  if (count >= 0) {
    QLabel* number = plainLabel(HalvixTexts::number(count), row, key + QStringLiteral("-count"));
    number->setStyleSheet(QStringLiteral("color: %1;").arg(c.textMuted.name()));
    layout->addWidget(number);
  }
  return row;
}

// Returns the scroll area and hands the content widget back through `inner`, which must not be
// null. The caller installs its layout on that widget, not on the returned one.
QWidget* listArea(const QString& key, QWidget* parent, QWidget** inner) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(key);
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the content follow the width of the area, so rows stretch across it and no horizontal bar
  // is needed.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* host = new QWidget;
  host->setAutoFillBackground(true);
  QPalette pal = host->palette();
  pal.setColor(QPalette::Window, hv(parent).surface);
  host->setPalette(pal);
  // The scroll area takes ownership here, which is why the content is created without a parent.
  scroll->setWidget(host);
  scroll->viewport()->setAutoFillBackground(false);
  *inner = host;
  return scroll;
}

QString inReadingOrder(const QString& text, const QWidget* widget) {
  if (text.isEmpty() || !widget || !widget->isRightToLeft()) return text;
  // Each left-to-right part (an address, a phone number) keeps its own order
  // inside the right-to-left line.
  const QString separator = QStringLiteral(" • ");
  QStringList parts = text.split(separator);
  for (QString& part : parts)
    if (!part.isRightToLeft()) part = QChar(0x202A) + part + QChar(0x202C);
  // The leading right-to-left mark fixes the direction of the line, and the pair around a part
  // (embedding, then its end) keeps that part's order. In a right-to-left widget "abc • 123" has
  // both parts wrapped, as digits alone do not count as right-to-left.
  return QChar(0x200F) + parts.join(separator);
}

QLineEdit* searchField(const QString& label, const QString& key, QWidget* parent, bool searchIcon) {
  const HalvixColors c = hv(parent);
  auto* field = new QLineEdit(parent);
  field->setObjectName(key);
  // Stays null for a field without a magnifier and is passed on as null below.
  QLabel* lens = nullptr;
  if (searchIcon) {
    lens = new QLabel(field);
    lens->setObjectName(key + QStringLiteral("-lens"));
    lens->setAlignment(Qt::AlignCenter);
    lens->setPixmap(messagesGlyphPixmap(MessagesGlyph::search, 16, c.textMuted, parent ? parent->devicePixelRatioF() : 1.0));
  }
  field->setPlaceholderText(label);
  field->setAccessibleName(label);
  field->setMinimumHeight(40);
  // A query reads in its own direction and stands where the hint and the lens are.
  AutoDirectionInput::attach(field, AutoDirectionInput::Placement::followsWindow);
  new SearchFieldEnds(field, lens, 10, 4);
  // Border and background are written with their alpha, which the plain colour name would drop.
  field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 10px; padding: 0 10px; "
                                      "background: %2; color: %3; }"
                                      "QLineEdit:focus { border-color: %4; }")
                           .arg(c.borderStrong.name(QColor::HexArgb), c.surface.name(QColor::HexArgb),
                                c.text.name(), c.primary.name()));
  return field;
}

void stylePanel(QWidget* panel) {
  const HalvixColors c = hv(panel);
  // A plain child widget does not fill its background by itself, so the palette colour would not
  // show without this. The text colour passes down to children that set none of their own.
  panel->setAutoFillBackground(true);
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, c.surface);
  pal.setColor(QPalette::WindowText, c.text);
  panel->setPalette(pal);
}

void paintIcon(QPainter& p, PeopleIcon icon, const QRectF& box, const QColor& color, bool rtl) {
  p.save();
  // One twelfth of the box width, but no thinner than 1.5: a 20-pixel box gives about 1.67, and
  // boxes up to 18 give 1.5.
  QPen pen(color, std::max<qreal>(1.5, box.width() / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const qreal w = box.width(), h = box.height();
  const QPointF o = box.topLeft();
  switch (icon) {
    case PeopleIcon::call:
      filledIcon(p, "M6.62 10.79c1.44 2.83 3.76 5.14 6.59 6.59l2.2-2.2c.27-.27.67-.36 1.02-.24 1.12.37 2.33.57 3.57.57"
                    ".55 0 1 .45 1 1V20c0 .55-.45 1-1 1-9.39 0-17-7.61-17-17 0-.55.45-1 1-1h3.5c.55 0 1 .45 1 1 0 1.25.2 "
                    "2.45.57 3.57.11.35.03.74-.25 1.02l-2.2 2.2z",
                 box, color);
      break;
    case PeopleIcon::group:
      drawMessagesGlyph(p, MessagesGlyph::group, box, color);
      break;
    case PeopleIcon::search:
      drawMessagesGlyph(p, MessagesGlyph::search, box, color);
      break;
    case PeopleIcon::person:
      drawMessagesGlyph(p, MessagesGlyph::person, box, color);
      break;
    case PeopleIcon::video:
      filledIcon(p, "M17 10.5V7c0-.55-.45-1-1-1H4c-.55 0-1 .45-1 1v10c0 .55.45 1 1 1h12c.55 0 1-.45 1-1v-3.5l4 4v-11l-4 4z",
                 box, color);
      break;
    case PeopleIcon::addPerson: {
      // The person shrinks to four fifths to make room for a plus centred at 0.82 across and 0.4
      // down. In a 20-pixel box the person is 16 wide and the plus runs from 12.8 to the right
      // edge.
      drawMessagesGlyph(p, MessagesGlyph::person, QRectF(o.x(), o.y() + h * 0.1, w * 0.8, h * 0.8), color);
      p.drawLine(QPointF(o.x() + w * 0.82, o.y() + h * 0.22), QPointF(o.x() + w * 0.82, o.y() + h * 0.58));
      p.drawLine(QPointF(o.x() + w * 0.64, o.y() + h * 0.4), QPointF(o.x() + w, o.y() + h * 0.4));
      break;
    }
    case PeopleIcon::close:
      p.drawLine(QPointF(o.x() + w * 0.2, o.y() + h * 0.2), QPointF(o.x() + w * 0.8, o.y() + h * 0.8));
      p.drawLine(QPointF(o.x() + w * 0.8, o.y() + h * 0.2), QPointF(o.x() + w * 0.2, o.y() + h * 0.8));
      break;
    case PeopleIcon::chevron: {
      // Points the way the page reads.
      const qreal a = rtl ? 0.62 : 0.38, b = rtl ? 0.38 : 0.62;
      p.drawLine(QPointF(o.x() + w * a, o.y() + h * 0.25), QPointF(o.x() + w * b, o.y() + h * 0.5));
      p.drawLine(QPointF(o.x() + w * b, o.y() + h * 0.5), QPointF(o.x() + w * a, o.y() + h * 0.75));
      break;
    }
  }
  p.restore();
}

}  // namespace PeopleDialogParts
