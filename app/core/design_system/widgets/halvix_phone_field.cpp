/*
 * Edits a phone number as a country button beside a national-number line, with the country chosen
 * from a searchable sheet that slides between height limits. HalvixPhoneFieldController holds the
 * state: the country and the formatted national text, from which it derives the outgoing number,
 * its validity and the error. Typing and picking go into the controller, which updates that state,
 * emits changed() so the widget redraws, and then writes the number to the shared text value. A
 * change of that value from elsewhere comes back through externalChange(), and a flag keeps the
 * controller's own writes from doing so. Country rows are passed around as pointers into one
 * table, so those rows must outlive the field, the sheet and its model.
 */
#include "core/design_system/widgets/halvix_phone_field.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_texts.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "l10n/keys/phone.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Roles by which HalvixCountryListModel hands a row to PhoneCountryDelegate: a pointer to the
// country, and whether it is the one now chosen.
enum PhoneRowRole { phoneRowCountry = Qt::UserRole + 1, phoneRowCurrent };

// A flag is a colour glyph whose every measure and paint decodes its
// picture again: each flag is drawn once for the process, at the button's
// height and the screen's pixel ratio, and kept with its advance.
struct DrawnFlag {
  QPixmap picture;
  qreal advance = 0;
};

// The key joins flag, height, pixel ratio and font, since a change in any of them needs another
// picture. The result refers to an entry of the static hash, so use it before the next call, which
// may insert or clear entries and leave the reference dangling.
const DrawnFlag& drawnFlag(const QString& flag, int height, qreal dpr) {
  static QHash<QString, DrawnFlag> kept;
  const QFont font = HalvixFonts::flagFont(20);
  const QString key = flag + QLatin1Char('|') + QString::number(height) + QLatin1Char('|') + QString::number(dpr) +
                      QLatin1Char('|') + font.key();
  auto found = kept.constFind(key);
  if (found != kept.cend()) return *found;
  // The check runs before the insert, so the cache can reach 65 drawings; the next new one empties
  // it and starts again.
  if (kept.size() > 64) kept.clear();
  DrawnFlag drawn;
  drawn.advance = QFontMetricsF(font).horizontalAdvance(flag);
  const QSizeF size(drawn.advance + 2, height);
  // The pixmap is sized in device pixels: an advance of 26 at height 50 and ratio 2 gives 28 x 50
  // logical, so 56 x 100 pixels. At least 1 x 1 is kept because a painter cannot open on a null
  // pixmap.
  drawn.picture = QPixmap((size * dpr).toSize().expandedTo(QSize(1, 1)));
  // Set before the painter opens, so the text below is placed in logical units and comes out
  // sharp.
  drawn.picture.setDevicePixelRatio(dpr);
  drawn.picture.fill(Qt::transparent);
  {
    QPainter p(&drawn.picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font);
    p.drawText(QRectF(QPointF(0, 0), size), Qt::AlignVCenter | Qt::AlignLeft, flag);
  }
  return *kept.insert(key, std::move(drawn));
}

// The button in front of the number, showing flag, dial code and, while enabled, an arrow. It
// holds no choice of its own: HalvixPhoneField::render() passes the country in through set(), and
// a tap just runs the callback.
class PhoneCountryButton final : public QWidget, public HalvixAccessibleControl {
  Q_OBJECT
public:
  explicit PhoneCountryButton(std::function<void()> onTap) : m_onTap(std::move(onTap)) {
    HalvixAccessibility::install();
    setObjectName(QStringLiteral("halvix-phone-country"));
    setFixedHeight(50);
    setAttribute(Qt::WA_NoSystemBackground);
    setLayoutDirection(Qt::LeftToRight);
    // The width is measured from a font, so a theme change asks for a new layout as well as a
    // repaint.
    HalvixContext::onThemeChanged(this, [this] {
      updateGeometry();
      update();
    });
  }
  // Keeps the address of `country`, not a copy, so pass a row that outlives the button. The layout
  // is told too, because dial codes differ in length and the arrow comes and goes with `enabled`.
  void set(const PhoneCountry& country, bool enabled, bool error) {
    m_country = &country;
    m_enabled = enabled;
    m_error = error;
    setAccessibleName(country.name + QStringLiteral(" +") + country.dialCode);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    updateGeometry();
    update();
  }
  bool showsArrow() const { return m_enabled; }
  HalvixAccessibleState accessibleState() const override {
    HalvixAccessibleState s;
    // A disabled button is announced as plain text, matching the missing arrow and focus.
    s.role = m_enabled ? QAccessible::ButtonMenu : QAccessible::StaticText;
    if (m_country) s.name = m_country->name + QStringLiteral(" +") + m_country->dialCode;
    s.description = HalvixTexts::current().text(tx::phoneInputSelectCountryCode);
    return s;
  }
  // Assistive tools call this directly, past the mouse and key handlers, so it needs its own check
  // of the enabled state.
  void accessibleActivate() override {
    if (m_enabled && m_onTap) m_onTap();
  }
  QSize sizeHint() const override {
    if (!m_country) return {80, 50};
    const QFontMetricsF code(HalvixPaint::font(QStringLiteral("Inter"), 600, 15));
    // Must add up to what paintEvent() draws: 10 at each side, the flag, a gap of 6, the code and
    // 20 for the arrow. A flag of 24 and a code of 28 give 78, or 98 with the arrow. Change a
    // measure here and there together, or the content is cut off.
    qreal w = 20 + drawnFlag(m_country->flag, 50, devicePixelRatioF()).advance + 6 +
              code.horizontalAdvance(QStringLiteral("+") + m_country->dialCode);
    if (m_enabled) w += 20;
    return QSize(int(std::ceil(w)), 50);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    if (!m_country) return;
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side puts the one-pixel border on whole pixels instead of blurring
    // it over two.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = HalvixPaint::roundedRect(box, std::min(c.s().controlRadius, box.height() / 2));
    p.fillPath(shape, m_enabled ? c.surface : c.surfaceAlt);
    p.strokePath(shape, QPen(m_error ? c.alert : (m_enabled ? c.borderStrong : c.border), 1));
    qreal x = 10;
    const DrawnFlag& flag = drawnFlag(m_country->flag, height(), devicePixelRatioF());
    p.drawPixmap(QPointF(x, 0), flag.picture);
    x += flag.advance + 6;
    const QFont codeFont = HalvixPaint::font(QStringLiteral("Inter"), 600, 15);
    const QString code = QStringLiteral("+") + m_country->dialCode;
    p.setFont(codeFont);
    p.setPen(c.text);
    const qreal codeW = QFontMetricsF(codeFont).horizontalAdvance(code);
    // The code is forced left to right so the plus sign stays in front of the digits in a
    // right-to-left language.
    p.drawText(QRectF(x, 0, codeW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextForceLeftToRight, code);
    x += codeW;
    if (m_enabled)
      p.drawPixmap(QPointF(x, (height() - 20) / 2.0),
                   HalvixGlyphs::pixmap(HalvixGlyph::dropDown, 20, c.textMuted, devicePixelRatioF()));
    if (hasFocus())
      HalvixAccessibility::paintFocusRing(
          p, HalvixPaint::roundedRect(box.adjusted(1, 1, -1, -1), std::min(c.s().controlRadius, box.height() / 2)),
          c.primary);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (m_enabled && m_onTap && rect().contains(event->position().toPoint())) m_onTap();
  }
  // Keys that are not a press of the button go to QWidget, which lets the parent have them, such
  // as Escape for a dialog.
  void keyPressEvent(QKeyEvent* event) override {
    if (m_enabled && m_onTap &&
        (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))
      m_onTap();
    else QWidget::keyPressEvent(event);
  }

private:
  std::function<void()> m_onTap;
  // Not owned; null until the first set(), when sizeHint() falls back to 80 x 50 and nothing is
  // painted.
  const PhoneCountry* m_country = nullptr;
  bool m_enabled = true;
  bool m_error = false;
};

class PhoneCountryDelegate final : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* country = index.data(phoneRowCountry).value<const PhoneCountry*>();
    if (!country) return;
    const bool current = index.data(phoneRowCurrent).toBool();
    const HalvixColors c = hv(qobject_cast<const QWidget*>(option.widget));
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The chosen row's tint wins over the hover tint when both apply.
    if (current || (option.state & QStyle::State_MouseOver))
      p->fillRect(option.rect, current ? c.primarySoft : HalvixPaint::withAlpha(c.surfaceAlt, 0.8));
    // Laid out left to right, then mirrored for a right-to-left list: the
    // flag leads, the code ends the row.
    const QRect r = option.rect.adjusted(16, 0, -16, 0);
    const Qt::LayoutDirection dir = option.direction;
    auto visual = [&](const QRect& logical) { return QStyle::visualRect(dir, option.rect, logical); };
    p->setFont(HalvixFonts::flagFont(22));
    p->drawText(visual(QRect(r.left(), r.top(), 34, r.height())), Qt::AlignVCenter | Qt::AlignHCenter, country->flag);
    const QFont codeFont = HalvixPaint::font(QStringLiteral("Inter"), 400, 14);
    const QString code = QStringLiteral("+") + country->dialCode;
    const int codeW = int(std::ceil(QFontMetricsF(codeFont).horizontalAdvance(code)));
    const QFont nameFont = HalvixPaint::font(QStringLiteral("Inter"), current ? 700 : 400, 15);
    p->setFont(nameFont);
    p->setPen(c.text);
    // In a row 320 wide, `r` runs from 16 and is 288 wide. With a code 30 wide the name starts at
    // 58 and gets 288 - 42 - 30 - 12 = 204; a longer name is elided, so it can't run into the
    // code.
    const QRect nameRect = visual(QRect(r.left() + 42, r.top(), r.width() - 42 - codeW - 12, r.height()));
    p->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeading,
                QFontMetricsF(nameFont).elidedText(country->name, Qt::ElideRight, nameRect.width()));
    p->setFont(codeFont);
    p->setPen(c.textMuted);
    p->drawText(visual(QRect(r.right() - codeW, r.top(), codeW + 1, r.height())),
                Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextForceLeftToRight, code);
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {320, 48}; }
};

// The picker sheet: opens at 85 % of the screen's height and is dragged
// between 50 % and 95 % by its top, or through its list, which scrolls once
// the sheet is at a limit.
class PhonePickerPanel final : public QWidget {
public:
  static constexpr qreal kOpen = 0.85, kMin = 0.5, kMax = 0.95;

  // The height is kept at 1 or more because extent() divides by it. For a screen of 800 the sheet
  // opens at 680 and moves between 400 and 760.
  explicit PhonePickerPanel(int screenHeight) : m_screen(std::max(1, screenHeight)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setHeightPx(int(std::round(m_screen * kOpen)));
  }
  qreal extent() const { return qreal(height()) / m_screen; }
  bool wasDragged() const { return m_dragged; }

  // Moves the sheet's top by `dy` (down is positive); returns what the limits left over.
  int dragBy(int dy) {
    // With a screen of 800 and the sheet at 680, a `dy` of -100 asks for 780 and gets 760: 80 are
    // used up and -20 is returned. The remainder keeps the sign of `dy`, which moveDrag() relies
    // on when it passes it to the list.
    const int h = std::clamp(height() - dy, int(std::round(m_screen * kMin)), int(std::round(m_screen * kMax)));
    const int used = height() - h;
    setHeightPx(h);
    return dy - used;
  }

  // The filter sits on the viewport because that is where a scroll area receives its mouse events;
  // watching the list itself would miss the presses on its rows.
  void follow(QAbstractScrollArea* list) {
    m_list = list;
    list->viewport()->installEventFilter(this);
  }

protected:
  void mousePressEvent(QMouseEvent* event) override { startDrag(event); }
  void mouseMoveEvent(QMouseEvent* event) override { moveDrag(event, false); }
  void mouseReleaseEvent(QMouseEvent*) override { m_pressed = false; }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!m_list || watched != m_list->viewport()) return QWidget::eventFilter(watched, event);
    // Cast only once the type says it is a mouse event: palette and other
    // events pass through this filter too.
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        startDrag(static_cast<QMouseEvent*>(event));
        break;
      case QEvent::MouseMove:
        // Swallowing the move keeps the list from selecting rows under a dragging finger. Press
        // and release still reach the list, so it can report a click.
        if (m_pressed && moveDrag(static_cast<QMouseEvent*>(event), true)) return true;
        break;
      case QEvent::MouseButtonRelease:
        // m_dragged is left as it is: this filter runs before the list handles the release, and
        // the click that may follow asks wasDragged() to tell a drag from a tap.
        m_pressed = false;
        break;
      default:
        break;
    }
    return QWidget::eventFilter(watched, event);
  }

  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(HalvixPaint::roundedRect(QRectF(rect()), 16, 16, 0, 0), c.bg);
    p.setPen(Qt::NoPen);
    p.setBrush(c.border);
    p.drawRoundedRect(QRectF(width() / 2.0 - 20, 10, 40, 4), 2, 2);
  }

private:
  void setHeightPx(int h) {
    setFixedHeight(h);
    // The bottom edge stays at the parent's bottom and the top moves. In the constructor there is
    // no parent yet, so just the height is set there.
    if (QWidget* area = parentWidget()) setGeometry(x(), area->height() - h, width(), h);
  }
  void startDrag(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_pressed = true;
    // Cleared at the press rather than at the release, so the answer of wasDragged() lasts until
    // the next gesture.
    m_dragged = false;
    m_lastY = event->globalPosition().y();
    m_pressY = m_lastY;
  }
  // True when the move went to the sheet or the list's scrolling, not to the list's selection.
  bool moveDrag(QMouseEvent* event, bool throughList) {
    if (!m_pressed) return false;
    const qreal y = event->globalPosition().y();
    // Small movements still count as a tap. m_lastY is not moved on here, so nothing is lost once
    // the threshold is passed: with a threshold of 10, a press at 500 and moves to 495 and 488
    // give nothing, then a `dy` of -12. Over the list the small move is swallowed as well.
    if (!m_dragged && std::abs(y - m_pressY) < QApplication::startDragDistance()) return throughList;
    m_dragged = true;
    int dy = int(std::round(y - m_lastY));
    m_lastY = y;
    // A drag that began on the sheet's own top area moves the sheet alone and leaves the list's
    // scrolling as it was.
    if (!throughList || !m_list) {
      dragBy(dy);
      return true;
    }
    QScrollBar* bar = m_list->verticalScrollBar();
    if (dy < 0) {  // up: the sheet grows first, then the list scrolls
      const int left = dragBy(dy);
      // `left` is zero or negative here, so subtracting it scrolls forward: at 750 of at most 760,
      // a `dy` of -30 grows the sheet by 10 and raises the bar's value by 20.
      bar->setValue(bar->value() - left);
    } else {  // down: the list scrolls back to its top first, then the sheet shrinks
      // With the bar 15 above its minimum, a `dy` of 40 takes 15 from the bar and leaves 25 to
      // shrink the sheet.
      const int scrolled = std::min(dy, bar->value() - bar->minimum());
      bar->setValue(bar->value() - scrolled);
      dragBy(dy - scrolled);
    }
    return true;
  }

  int m_screen;
  // Guarded because the list can be destroyed on its own; the filter and moveDrag() test it before
  // use.
  QPointer<QAbstractScrollArea> m_list;
  bool m_pressed = false;
  bool m_dragged = false;
  // Where the press began, fixed for the whole gesture and measured against the drag threshold;
  // m_lastY moves along with each step of the drag.
  qreal m_pressY = 0;
  qreal m_lastY = 0;
};

// The validator matches the pattern against the whole text, so a letter or a plus sign is refused
// as it is typed. The star admits the empty text, without which the field could not be cleared.
const QRegularExpression& phoneNationalCharacters() {
  static const QRegularExpression re(QStringLiteral("[0-9\\s\\-().]*"));
  return re;
}

}  // namespace


// An empty query gives the whole table in its own order. Otherwise a row matches by part of its
// name, by its exact ISO code or by the start of its dial code: "de" finds names containing it and
// the row with code DE, while "4" finds the codes beginning with 4. The result points into the
// table rather than copying rows.
QList<const PhoneCountry*> halvixFilterCountries(const QString& query) {
  const QString q = query.trimmed().toLower();
  const QString d = HalvixPhone::digitsOnly(q);
  QList<const PhoneCountry*> out;
  for (const PhoneCountry& row : phoneCountries()) {
    // The test for digits matters: every string starts with the empty one, so without it a query
    // of letters would match all rows.
    if (q.isEmpty() || row.name.toLower().contains(q) || row.iso.toLower() == q ||
        (!d.isEmpty() && row.dialCode.startsWith(d)))
      out.append(&row);
  }
  return out;
}

// ---- Controller ----

HalvixPhoneFieldController::HalvixPhoneFieldController(HalvixTextValue* controller, Options options, QObject* parent)
    : QObject(parent), m_controller(controller), m_options(std::move(options)) {
  // Without a text value this parses an empty string. When no country is found, the number starts
  // empty under the default country for the locale. No signal or callback runs from here; the
  // first validity report comes from the widget's showEvent().
  const PhoneParseResult parsed = HalvixPhone::parse(controller ? controller->value() : QString());
  if (parsed.country) {
    m_country = parsed.country;
    m_national = HalvixPhone::formatAsYouType(*m_country, parsed.nationalNumber);
  } else {
    m_country = &HalvixPhone::defaultCountry(m_options.localeCountry);
  }
  if (controller) connect(controller, &ChangeNotifier::changed, this, &HalvixPhoneFieldController::externalChange);
}

HalvixPhoneFieldController::~HalvixPhoneFieldController() = default;

std::optional<QString> HalvixPhoneFieldController::systemLocaleCountry() {
  const QLocale::Territory territory = QLocale::system().territory();
  if (territory == QLocale::AnyTerritory) return std::nullopt;
  return QLocale::territoryToCode(territory);
}

std::optional<PhoneInvalidReason> HalvixPhoneFieldController::reason() const {
  return HalvixPhone::validate(*m_country, digits(), m_options.mobileRequired);
}

// An empty number is not valid, yet errorText() gives no message for it, so a form can hold back
// its submit button without showing an error.
bool HalvixPhoneFieldController::isValid() const { return !digits().isEmpty() && !reason(); }

std::optional<QString> HalvixPhoneFieldController::errorText() const {
  // Stays silent until the field has lost focus once, so nobody is corrected in the middle of a
  // first attempt. After that the message follows each edit.
  if (!m_touched || digits().isEmpty()) return std::nullopt;
  const auto why = reason();
  if (!why || *why == PhoneInvalidReason::empty) return std::nullopt;
  const AppLocalizations& l10n = HalvixTexts::current();
  if (*why == PhoneInvalidReason::notMobile) return l10n.text(tx::phoneFieldErrorMobile);
  return l10n.text(tx::phoneFieldErrorInvalid, m_country->name, HalvixPhone::formatNational(*m_country, m_country->example));
}

QString HalvixPhoneFieldController::hint() const { return HalvixPhone::formatNational(*m_country, m_country->example); }

// Returns the formatted text so the line can show it. The state is set before changed() goes out,
// and changed() goes out before the outside callbacks, so listeners and render() see the new text.
QString HalvixPhoneFieldController::nationalEdited(const QString& text) {
  m_national = HalvixPhone::formatAsYouType(*m_country, text);
  Q_EMIT changed();
  emitNumber();
  return m_national;
}

void HalvixPhoneFieldController::chooseCountry(const PhoneCountry& country) {
  m_country = &country;
  // Keeps what was typed and regroups it by the new country's format; the number sent out then
  // carries the new dial code.
  m_national = HalvixPhone::formatAsYouType(country, m_national);
  Q_EMIT changed();
  emitNumber();
}

void HalvixPhoneFieldController::focusLost() {
  if (m_touched) return;
  m_touched = true;
  Q_EMIT changed();
}

void HalvixPhoneFieldController::emitNumber() {
  if (m_controller) {
    // setValue() can signal back into externalChange() before it returns. The flag stops that, as
    // the number would otherwise be parsed again over the country and text being edited.
    m_emitting = true;
    m_controller->setValue(HalvixPhone::toE164(*m_country, digits()));
    m_emitting = false;
  }
  if (m_options.onChanged) m_options.onChanged(m_controller ? m_controller->value() : QString());
  notifyValidity();
}

void HalvixPhoneFieldController::notifyValidity() {
  const bool valid = isValid();
  if (m_lastValid == valid) return;
  // Stored before the callback runs, so a callback that leads back here does not report the same
  // state twice.
  m_lastValid = valid;
  if (m_options.onValidityChanged) m_options.onValidityChanged(valid);
}

void HalvixPhoneFieldController::externalChange() {
  if (m_emitting || !m_controller) return;
  const PhoneParseResult parsed = HalvixPhone::parse(m_controller->value());
  // A value with no recognisable country leaves the shown country and text untouched.
  if (!parsed.country) return;
  const QString shown = HalvixPhone::formatAsYouType(*parsed.country, parsed.nationalNumber);
  // The same country and text need no redraw. When something did change, onChanged is not called,
  // since the value came from outside; validity is still reported if it differs.
  if (parsed.country->iso == m_country->iso && shown == m_national) return;
  m_country = parsed.country;
  m_national = shown;
  Q_EMIT changed();
  notifyValidity();
}

// ---- Widget ----

HalvixPhoneField::HalvixPhoneField(HalvixTextValue* controller, Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  setObjectName(QStringLiteral("halvix-phone-field"));
  HalvixPhoneFieldController::Options logic;
  logic.mobileRequired = m_options.mobileRequired;
  logic.onChanged = m_options.onChanged;
  logic.onValidityChanged = m_options.onValidityChanged;
  logic.localeCountry = HalvixPhoneFieldController::systemLocaleCountry();
  m_logic = new HalvixPhoneFieldController(controller, std::move(logic), this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (m_options.label) {
    m_label = HalvixFieldParts::makeLabel(this);
    m_label->setText(*m_options.label);
    column->addWidget(m_label);
    column->addSpacing(6);
  }
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  m_countryButton = new PhoneCountryButton([this] { openPicker(); });
  row->addWidget(m_countryButton, 0, Qt::AlignTop);
  m_national = new QLineEdit;
  m_national->setObjectName(QStringLiteral("halvix-phone-national"));
  if (m_options.label) m_national->setAccessibleName(*m_options.label);
  m_national->setFrame(false);
  m_national->setLayoutDirection(Qt::LeftToRight);
  m_national->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
  // The validator is a child of the line because setValidator() does not take ownership.
  m_national->setValidator(new QRegularExpressionValidator(phoneNationalCharacters(), m_national));
  m_national->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  m_national->setEnabled(m_options.enabled);
  m_national->installEventFilter(this);
  // textEdited fires for the user's edits and not for setText(), so the formatted text put back
  // here or in render() does not loop. The cursor goes to the end after a reformat, as its old
  // position no longer fits the new grouping.
  connect(m_national, &QLineEdit::textEdited, this, [this](const QString& text) {
    const QString shown = m_logic->nationalEdited(text);
    if (shown != text) {
      m_national->setText(shown);
      m_national->setCursorPosition(int(shown.size()));
    }
  });
  m_frame = new HalvixInputFrame(m_national, HalvixInputFrame::Kind::phone);
  auto* inner = new QHBoxLayout(m_frame);
  inner->setContentsMargins(14, 14, 14, 14);
  inner->addWidget(m_national);
  row->addWidget(m_frame, 1);
  // The row had no parent until now; adding it to the column makes its widgets children of this
  // field, which then deletes them.
  column->addLayout(row);
  m_message = HalvixFieldParts::makeMessage(this);
  column->addWidget(m_message);
  connect(m_logic, &HalvixPhoneFieldController::changed, this, &HalvixPhoneField::render);
  connect(&HalvixTexts::instance(), &HalvixTexts::changed, this, &HalvixPhoneField::render);
  HalvixContext::onThemeChanged(this, [this] { render(); });
}

void HalvixPhoneField::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (m_notified) return;
  m_notified = true;
  QPointer<HalvixPhoneField> self(this);
  // Reported once, on the first show, and from the event loop, so the owner's callback runs after
  // the show has finished. A field destroyed before then reports nothing.
  QTimer::singleShot(0, this, [self] {
    if (self) self->m_logic->notifyValidity();
  });
}

bool HalvixPhoneField::eventFilter(QObject* watched, QEvent* event) {
  // Noted without being consumed: the line still handles its own loss of focus.
  if (watched == m_national && event->type() == QEvent::FocusOut) m_logic->focusLost();
  return QWidget::eventFilter(watched, event);
}

void HalvixPhoneField::render() {
  const HalvixColors c = hv(this);
  const std::optional<QString> error = m_logic->errorText();
  if (m_label) HalvixFieldParts::styleLabel(m_label, this);
  static_cast<PhoneCountryButton*>(m_countryButton)->set(m_logic->country(), m_options.enabled, error.has_value());
  // Setting the same text again would move the cursor to the end and drop the undo history, so an
  // edit that needs no reformatting is left alone.
  if (m_national->text() != m_logic->nationalText()) m_national->setText(m_logic->nationalText());
  m_national->setPlaceholderText(m_logic->hint());
  // Without a label, the example number is the name a screen reader gives the line.
  if (!m_options.label) m_national->setAccessibleName(m_logic->hint());
  m_national->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; color: %1; }")
                                .arg(c.text.name(QColor::HexArgb)));
  QPalette pal = m_national->palette();
  pal.setColor(QPalette::PlaceholderText, c.textMuted);
  m_national->setPalette(pal);
  m_national->setFont(HalvixPaint::font(QStringLiteral("Inter"), 400, 15));
  m_frame->setError(error.has_value());
  HalvixFieldParts::showMessage(m_message, error, m_options.caption, this);
  if (m_message->isVisible()) m_message->setContentsMargins(0, 5, 0, 0);
}

void HalvixPhoneField::openPicker() {
  if (!m_options.enabled) return;
  QPointer<HalvixPhoneField> self(this);
  // The lambda captures nothing because this coroutine outlives openPicker(), where the lambda
  // object is a local. The field comes in as a parameter, which is copied into the coroutine's
  // frame, and as a QPointer it turns null if the field is destroyed while the sheet is open.
  auto pick = [](QPointer<HalvixPhoneField> field) -> QCoro::Task<> {
    const auto chosen = co_await pickCountry(field, field->m_logic->country());
    // Covers a field that is gone, a sheet closed without a choice, and a null row, in that order,
    // so nothing is read through a dead pointer.
    if (!field || !chosen || !*chosen) co_return;
    field->m_logic->chooseCountry(**chosen);
  };
  fireAndForget(pick(self), QStringLiteral("HalvixPhoneField.pickCountry"));
}

// Gives the chosen row, or nullopt when the sheet closes without a result. The address of
// `current` is kept by the model while the sheet is open, so pass a row of the country table and
// not a temporary.
QCoro::Task<std::optional<const PhoneCountry*>> HalvixPhoneField::pickCountry(QWidget* context,
                                                                               const PhoneCountry& current) {
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::sheet;
  request.name = QStringLiteral("CountryPicker");
  const int screenHeight = context && context->window() ? context->window()->height() : 800;
  const PhoneCountry* currentRow = &current;
  request.build = [screenHeight, currentRow](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    const AppLocalizations& l10n = HalvixTexts::current();
    auto* panel = new PhonePickerPanel(screenHeight);
    panel->setObjectName(QStringLiteral("halvix-country-picker"));
    auto* column = new QVBoxLayout(panel);
    // The top margin of 24 leaves room for the grab handle the panel paints from 10 to 14.
    column->setContentsMargins(0, 24, 0, 0);
    column->setSpacing(0);
    auto* title = new QLabel;
    title->setTextFormat(Qt::PlainText);
    title->setText(l10n.text(tx::phoneInputSelectCountryCode));
    title->setContentsMargins(16, 14, 16, 10);
    HalvixPaint::styleLabel(title, HalvixPaint::font(QStringLiteral("Inter"), 700, 17), hv(panel).text);
    column->addWidget(title);
    auto* search = new HalvixSearchField(l10n.text(tx::phoneInputSearchCountry));
    search->setObjectName(QStringLiteral("halvix-country-search"));
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->addWidget(search);
    column->addLayout(searchRow);
    column->addSpacing(8);
    // Owned by the panel, as the delegate is by the list: the view takes ownership of neither.
    auto* model = new HalvixCountryListModel(currentRow, panel);
    auto* list = new QListView;
    list->setObjectName(QStringLiteral("halvix-country-list"));
    list->setModel(model);
    list->setItemDelegate(new PhoneCountryDelegate(list));
    list->setFrameShape(QFrame::NoFrame);
    list->setMouseTracking(true);
    // The delegate gives each row the same size, so the view can measure one and skip the rest.
    list->setUniformItemSizes(true);
    list->viewport()->setAutoFillBackground(false);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    auto* empty = new QLabel;
    empty->setObjectName(QStringLiteral("halvix-country-no-match"));
    empty->setTextFormat(Qt::PlainText);
    empty->setText(l10n.text(tx::phoneFieldNoCountryMatch));
    empty->setAlignment(Qt::AlignCenter);
    HalvixPaint::styleLabel(empty, HalvixPaint::font(QStringLiteral("Inter"), 400, 14), hv(panel).textMuted);
    empty->hide();
    column->addWidget(list, 1);
    column->addWidget(empty, 1);
    // The list and the message have the same stretch and swap places, so whichever is shown fills
    // the space below the search field.
    search->setOnChanged([model, list, empty](const QString& query) {
      model->setRows(halvixFilterCountries(query));
      const bool none = model->rowCount() == 0;
      list->setVisible(!none);
      empty->setVisible(none);
    });
    for (int i = 0; i < model->rowCount(); ++i) {
      // Compares addresses, which works because the filter hands out pointers to the table's own
      // rows. A country from elsewhere would leave the list at its top with nothing selected.
      if (model->rowAt(i) == currentRow) {
        list->setCurrentIndex(model->index(i));
        list->scrollTo(model->index(i), QAbstractItemView::PositionAtCenter);
        break;
      }
    }
    panel->follow(list);
    QObject::connect(list, &QListView::clicked, panel, [model, close, panel](const QModelIndex& index) {
      if (panel->wasDragged()) return;  // the end of a drag, not a tap
      if (const PhoneCountry* row = model->rowAt(index.row())) close(QVariant::fromValue(row));
    });
    return panel;
  };
  const QVariant result = co_await HalvixOverlayPresenter::instance().present(context, std::move(request));
  // An invalid result means the sheet went away without a row being clicked.
  if (!result.isValid()) co_return std::nullopt;
  co_return result.value<const PhoneCountry*>();
}

// ---- Picker model ----

HalvixCountryListModel::HalvixCountryListModel(const PhoneCountry* current, QObject* parent)
    : QAbstractListModel(parent), m_rows(halvixFilterCountries(QString())), m_current(current) {}

// The reset makes the view drop its indexes and selection. The chosen country keeps its highlight,
// as that comes from m_current through phoneRowCurrent and not from the selection.
void HalvixCountryListModel::setRows(QList<const PhoneCountry*> rows) {
  beginResetModel();
  m_rows = std::move(rows);
  endResetModel();
}

QVariant HalvixCountryListModel::data(const QModelIndex& index, int role) const {
  // value() gives a null pointer for a row out of range, including the -1 of an invalid index, so
  // such requests get an empty answer.
  const PhoneCountry* row = m_rows.value(index.row());
  if (!row) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return row->name + QStringLiteral(" +") + row->dialCode;
    case phoneRowCountry: return QVariant::fromValue(row);
    case phoneRowCurrent: return m_current && row->iso == m_current->iso;
    default: return {};
  }
}

#include "halvix_phone_field.moc"
