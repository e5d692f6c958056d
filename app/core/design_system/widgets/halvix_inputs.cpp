/*
 * Builds and paints form controls: framed text and search fields, a drop-down, check box, radio,
 * switch, slider, segmented bar and chip. Colours and measures come from the theme through
 * hv(this), and a callback given to HalvixContext::onThemeChanged restyles or repaints a control
 * when the theme changes. Mouse and key events end in a callback to the owner. The toggles and the
 * segmented bar only report the choice asked for and keep showing the old one until the owner
 * calls the setter; the slider moves its knob first and then reports. Painting, size hints and hit
 * tests repeat the same pixel measures, so these have to change together.
 */
#include "core/design_system/widgets/halvix_inputs.h"

#include "core/design_system/widgets/halvix_secret_edit.h"

#include "core/design_system/widgets/halvix_glyphs.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_focus.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_shadow_layer.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/widgets/auto_direction_input.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QWheelEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStringList>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Gives "#AARRGGBB", the form in which Qt style sheets read alpha, so a half-transparent black
// goes in as "#80000000" and keeps its transparency.
QString inputCss(const QColor& c) { return c.name(QColor::HexArgb); }

// Editors sit inside a painted frame: no fill or border of their own. The
// sheet is the editor's whole look (the application's would add only the
// stock fields' height), so an editor does not ask for the application's.
void inputStyleEditor(QWidget* editor, const HalvixColors& c) {
  editor->setProperty(HalvixThemeHost::ownLookProperty, true);
  const QString sheet = QStringLiteral(
                            "QLineEdit, QPlainTextEdit { background: transparent; border: none; padding: 0; min-height: 34px; "
                            "color: %1; selection-background-color: %2; selection-color: %3; }")
                            .arg(inputCss(c.text), inputCss(c.primary), inputCss(c.onPrimary));
  // Setting a sheet makes Qt style the widget afresh even when the text is the same. The
  // comparison spares that when restyle runs for a new error or caption and the colours have not
  // moved.
  if (editor->styleSheet() != sheet) editor->setStyleSheet(sheet);
  // The sheet names no colour for the placeholder, so the hint gets its muted colour through the
  // palette.
  QPalette p = editor->palette();
  p.setColor(QPalette::PlaceholderText, c.textMuted);
  p.setColor(QPalette::Text, c.text);
  editor->setPalette(p);
  editor->setFont(HalvixPaint::font(QStringLiteral("Inter"), 400, 15));
}

// A magnifier, drawn so the search field needs no icon font.
QPixmap inputSearchGlyph(int size, const QColor& color, qreal dpr) {
  // The pixmap is allocated in device pixels but painted in logical ones: size 20 at a ratio of 2
  // gives 40 × 40 pixels, still addressed as 20 × 20. The fill is needed because a new pixmap's
  // contents are undefined.
  QPixmap px(QSize(size, size) * dpr);
  px.setDevicePixelRatio(dpr);
  px.fill(Qt::transparent);
  QPainter p(&px);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, size / 10.0, Qt::SolidLine, Qt::RoundCap));
  // All measures scale with the size. At 20 the lens has radius 6 around (8.4, 8.4); the handle
  // starts at 8.4 + 6 × 0.72 = 12.72 on both axes, just on the circle's edge at 45°, and ends at
  // 17.2.
  const qreal r = size * 0.3;
  const QPointF centre(size * 0.42, size * 0.42);
  p.drawEllipse(centre, r, r);
  p.drawLine(centre + QPointF(r * 0.72, r * 0.72), QPointF(size * 0.86, size * 0.86));
  return px;
}

// Half the height is the largest radius that still makes a round end. A radius of 999 therefore
// means "pill": in a box 46 high it becomes 23.
qreal inputRadius(qreal radius, const QRectF& box) { return std::min(radius, box.height() / 2); }

}  // namespace

// ---- Frame ----

HalvixInputFrame::HalvixInputFrame(QWidget* editor, Kind kind, QWidget* parent)
    : QWidget(parent), m_kind(kind) {
  // The corners outside the rounded shape are not painted here, so what lies behind the frame
  // shows there.
  setAttribute(Qt::WA_NoSystemBackground);
  setEditor(editor);
  HalvixContext::onThemeChanged(this, [this] { update(); });
}

// Moves the event filter from the old editor to the new one, so that only the current editor's
// focus and enabled state repaint the frame. Parent and layout of the editor stay with the caller.
// Null is accepted: the text field makes its frame first and hands over the editor later.
void HalvixInputFrame::setEditor(QWidget* editor) {
  if (m_editor) m_editor->removeEventFilter(this);
  m_editor = editor;
  if (editor) editor->installEventFilter(this);
  update();
}

// Only records the state; look() decides whether it shows, and a search frame or a disabled editor
// does not show it.
void HalvixInputFrame::setError(bool error) {
  m_error = error;
  update();
}

bool HalvixInputFrame::isFocused() const { return m_editor && m_editor->hasFocus(); }

// Works out the frame from the editor's state at the moment of painting, so nothing has to be kept
// in step. A frame without an editor counts as enabled and unfocused.
HalvixInputFrame::Look HalvixInputFrame::look() const {
  const HalvixColors c = hv(this);
  const HalvixStructure& s = c.s();
  Look l;
  const bool focused = isFocused();
  const bool enabled = !m_editor || m_editor->isEnabled();
  l.radius = m_kind == Kind::search ? 999 : s.controlRadius;
  l.fill = m_kind == Kind::search ? c.surfaceAlt : c.surface;
  l.borderWidth = focused ? 2 : 1;
  // The order of the tests is the precedence: disabled hides an error, and an error hides the
  // focus colour. Focus still shows in the width, so a focused field with an error has an alert
  // border 2 px wide.
  if (m_kind == Kind::search)
    l.border = focused ? c.primary : c.border;
  else if (!enabled)
    l.border = c.border;
  else if (m_error)
    l.border = c.alert;
  else
    l.border = focused ? c.primary : c.borderStrong;
  return l;
}

void HalvixInputFrame::paintEvent(QPaintEvent*) {
  const Look l = look();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A stroke lies half on each side of its path. Drawing the box in by half the border width, 1 px
  // when focused, keeps the outer half from being cut off at the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(l.borderWidth / 2, l.borderWidth / 2, -l.borderWidth / 2,
                                             -l.borderWidth / 2);
  HalvixPaint::fillFramed(p, box, inputRadius(l.radius, box), l.fill, l.border, l.borderWidth);
}

// These events change what look() returns but repaint only the editor by themselves. The frame
// just watches: the event goes on to the editor, and update() defers painting until the new state
// is in place.
bool HalvixInputFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut ||
                              event->type() == QEvent::EnabledChange))
    update();
  return QWidget::eventFilter(watched, event);
}

// A click on the padding around the editor lands on the frame. Passing the focus on makes the
// whole box behave as the field.
void HalvixInputFrame::mousePressEvent(QMouseEvent* event) {
  if (m_editor) m_editor->setFocus(Qt::MouseFocusReason);
  QWidget::mousePressEvent(event);
}

// ---- Label and message ----

namespace {
// A field's caption, measured once for each text and font.
class FieldLabel final : public QLabel {
public:
  explicit FieldLabel(QWidget* parent) : QLabel(parent) {}
  // When HalvixLabelSize has no kept answer to give for this label, QLabel measures itself as
  // usual. minimumSizeHint follows the same path, so the two hints come from the same source.
  QSize sizeHint() const override {
    if (const std::optional<QSize> size = HalvixLabelSize::of(*this)) return *size;
    return QLabel::sizeHint();
  }
  QSize minimumSizeHint() const override {
    if (const std::optional<QSize> size = HalvixLabelSize::of(*this)) return *size;
    return QLabel::minimumSizeHint();
  }
};
}  // namespace

QLabel* HalvixFieldParts::makeLabel(QWidget* parent) {
  auto* label = new FieldLabel(parent);
  // With plain text a caption containing "<b>" shows those characters; QLabel's default would
  // guess that it is markup.
  label->setTextFormat(Qt::PlainText);
  label->setObjectName(QStringLiteral("halvix-field-label"));
  return label;
}

QLabel* HalvixFieldParts::makeMessage(QWidget* parent) {
  // A form lays out again as its fields fill: the message keeps its measures.
  auto* message = new HalvixPlainLabel(parent);
  message->setTextFormat(Qt::PlainText);
  message->setWordWrap(true);
  message->setObjectName(QStringLiteral("halvix-field-message"));
  // Starts hidden, because a hidden widget takes no room in a layout. showMessage decides when
  // there is something to show.
  message->hide();
  return message;
}

void HalvixFieldParts::styleLabel(QLabel* label, const QWidget* context) {
  HalvixPaint::styleLabel(label, HalvixPaint::font(QStringLiteral("Inter"), 600, 13), hv(context).text);
}

// Shows one line under a field: the error if there is one, else the caption. An empty error counts
// as none, so an error of "" with the caption "Optional" shows "Optional" in the muted colour.
// With neither, the label is hidden and its row closes up.
void HalvixFieldParts::showMessage(QLabel* message, const std::optional<QString>& error,
                                   const std::optional<QString>& caption, const QWidget* context) {
  const HalvixColors c = hv(context);
  const bool hasError = error && !error->isEmpty();
  const std::optional<QString> text = hasError ? error : caption;
  HalvixPaint::styleLabel(message, HalvixPaint::font(QStringLiteral("Inter"), 400, 12),
                          hasError ? c.alert : c.textMuted);
  message->setText(text.value_or(QString()));
  message->setVisible(text.has_value() && !text->isEmpty());
}

// ---- Text field ----

HalvixTextField::HalvixTextField(Options options, QWidget* parent) : QWidget(parent), m_options(std::move(options)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // The column has no spacing of its own. Gaps are added with the part that needs them, so a field
  // without a label or message has no stray space.
  column->setSpacing(0);
  if (m_options.label) {
    m_label = HalvixFieldParts::makeLabel(this);
    m_label->setText(*m_options.label);
    column->addWidget(m_label);
    column->addSpacing(6);
  }
  // An obscured field is single-line whatever maxLines says, and a maxLines of zero or less counts
  // as one. The result picks the kind of editor below, which stays for the field's lifetime.
  const int lines = m_options.obscure ? 1 : std::max(1, m_options.maxLines);
  m_multiLine = lines > 1;
  // The frame comes first and the editor is made in it: under the
  // application's style sheet an editor put into the frame is styled again.
  m_frame = new HalvixInputFrame(nullptr, HalvixInputFrame::Kind::text, this);
  if (m_multiLine) {
    auto* edit = new QPlainTextEdit(m_frame);
    edit->setFrameShape(QFrame::NoFrame);
    // Tab moves to the next field instead of typing a tab character, which keeps the form usable
    // from the keyboard.
    edit->setTabChangesFocus(true);
    // Room for the given number of lines at 22 px each plus 8: three lines make 74 px. The height
    // is fixed, so longer text scrolls inside the editor.
    edit->setFixedHeight(lines * 22 + 8);
    if (m_options.hint) edit->setPlaceholderText(*m_options.hint);
    // textChanged also fires when setText replaces the contents, so the owner of a multi-line
    // field hears of its own changes. The plain single-line editor uses textEdited, which follows
    // the user's edits only.
    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit] {
      if (m_onChanged) m_onChanged(edit->toPlainText());
    });
    m_editor = edit;
  } else if (m_options.obscure) {
    auto* edit = new HalvixSecretEdit(m_frame);
    edit->setFrame(false);
    if (m_options.hint) edit->setPlaceholderText(*m_options.hint);
    connect(edit, &HalvixSecretEdit::secretEdited, this, [this](const QString& t) {
      if (m_onChanged) m_onChanged(t);
    });
    m_editor = edit;
  } else {
    auto* edit = new QLineEdit(m_frame);
    edit->setFrame(false);
    if (m_options.hint) edit->setPlaceholderText(*m_options.hint);
    connect(edit, &QLineEdit::textEdited, this, [this](const QString& t) {
      if (m_onChanged) m_onChanged(t);
    });
    m_editor = edit;
  }
  // The frame was made without an editor, so this is where it starts to watch one for focus and
  // enabling.
  m_frame->setEditor(m_editor);
  // Read out by the label the field shows, else by its hint.
  m_editor->setAccessibleName(m_options.label.value_or(m_options.hint.value_or(QString())));
  // The caller's keyboard type is the base and the lines below only add to it. The multi-line hint
  // is added only when the caller asked for no type, and switching off either autocorrection or
  // suggestions is enough to stop predictive text.
  Qt::InputMethodHints hints = m_options.keyboardType;
  if (m_multiLine && hints == Qt::ImhNone) hints |= Qt::ImhMultiLine;
  if (!m_options.autocorrect || !m_options.enableSuggestions) hints |= Qt::ImhNoPredictiveText;
  if (m_options.obscure) hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase;
  m_editor->setInputMethodHints(hints);
  // The text reads in its own direction and stands at the window's reading
  // start, where the label and the hint are; an obscured field's masks have
  // no direction of their own, so they take the window's.
  AutoDirectionInput::attach(m_editor, AutoDirectionInput::Placement::followsWindow);

  auto* row = new QHBoxLayout(m_frame);
  row->setContentsMargins(14, 14, 14, 14);
  row->setSpacing(10);
  // The label stays empty here; restyle fills it, since the tint depends on the theme. Beside
  // several lines it stands at the top, next to the first one.
  if (!m_options.prefixIcon.isNull()) {
    m_prefix = new QLabel(m_frame);
    row->addWidget(m_prefix, 0, m_multiLine ? Qt::AlignTop : Qt::AlignVCenter);
  }
  // The stretch of 1 gives the editor all the width the prefix and a later suffix leave over.
  row->addWidget(m_editor, 1);
  column->addWidget(m_frame);
  // Registered after all parts are made, because restyle uses m_editor and m_frame without testing
  // them.
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
}

// Makes the message label on first use, so a field that never has an error or caption carries no
// extra widget. Being added last, it comes below the frame. The cast of the layout relies on the
// constructor having installed a QVBoxLayout.
QLabel* HalvixTextField::messageLabel() const {
  if (!m_message) {
    m_message = HalvixFieldParts::makeMessage(const_cast<HalvixTextField*>(this));
    static_cast<QVBoxLayout*>(layout())->addWidget(m_message);
  }
  return m_message;
}

// The secret editor is asked first, so the value comes from secret() and not from what the editor
// displays. The last cast is unchecked, which holds as long as the constructor makes no fourth
// kind of editor.
QString HalvixTextField::text() const {
  if (auto* secret = qobject_cast<HalvixSecretEdit*>(m_editor)) return secret->secret();
  if (auto* line = qobject_cast<QLineEdit*>(m_editor)) return line->text();
  return static_cast<QPlainTextEdit*>(m_editor)->toPlainText();
}

// Tries the editors in the same order as text(), so that what is set here is read back from the
// same place.
void HalvixTextField::setText(const QString& text) {
  if (auto* secret = qobject_cast<HalvixSecretEdit*>(m_editor))
    secret->setSecret(text);
  else if (auto* line = qobject_cast<QLineEdit*>(m_editor))
    line->setText(text);
  else
    static_cast<QPlainTextEdit*>(m_editor)->setPlainText(text);
}

// Has no effect on a field that was not created as obscured.
void HalvixTextField::setRevealed(bool revealed) {
  if (auto* secret = qobject_cast<HalvixSecretEdit*>(m_editor)) secret->setRevealed(revealed);
}

// Goes through restyle so that the frame's border and the message change together. Passing no
// value or an empty string clears the error and brings the caption back.
void HalvixTextField::setErrorText(const std::optional<QString>& error) {
  m_options.errorText = error;
  restyle();
}

void HalvixTextField::setCaption(const std::optional<QString>& caption) {
  m_options.caption = caption;
  restyle();
}

// Appends after the editor, and the layout makes the widget a child of the frame. A second call
// adds another suffix beside the first; nothing is replaced.
void HalvixTextField::setSuffix(QWidget* suffix) {
  static_cast<QHBoxLayout*>(m_frame->layout())->addWidget(suffix);
}

// Serves both theme changes and new error or caption texts: it applies the whole look again from
// m_options instead of tracking what changed.
void HalvixTextField::restyle() {
  const HalvixColors c = hv(this);
  if (m_label) HalvixFieldParts::styleLabel(m_label, this);
  inputStyleEditor(m_editor, c);
  // The colour is part of the pixmap, so a new theme needs a new pixmap.
  if (m_prefix) m_prefix->setPixmap(HalvixGlyphs::tinted(m_options.prefixIcon, 20, c.textMuted, devicePixelRatioF()));
  const bool error = m_options.errorText && !m_options.errorText->isEmpty();
  m_frame->setError(error);
  const bool caption = m_options.caption && !m_options.caption->isEmpty();
  // Avoids creating a message label just to keep it hidden. Once one exists the code goes on even
  // with nothing to show, since showMessage is what hides the old text.
  if (!m_message && !error && !caption) return;
  HalvixFieldParts::showMessage(messageLabel(), m_options.errorText, m_options.caption, this);
  if (m_message->isVisible()) m_message->setContentsMargins(0, 5, 0, 0);
}

// ---- Search field ----

HalvixSearchField::HalvixSearchField(const QString& hint, QWidget* parent)
    : QWidget(parent), m_editor(new QLineEdit) {
  m_editor->setFrame(false);
  m_editor->setPlaceholderText(hint);
  // No label is shown beside a search field, so its hint is also the name a screen reader gets.
  m_editor->setAccessibleName(hint);
  m_editor->setObjectName(QStringLiteral("halvix-search-input"));
  m_editor->setProperty(pageSearchProperty, true);
  connect(m_editor, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (m_onChanged) m_onChanged(t);
  });
  AutoDirectionInput::attach(m_editor, AutoDirectionInput::Placement::followsWindow);
  m_frame = new HalvixInputFrame(m_editor, HalvixInputFrame::Kind::search, this);
  // The editor and the glyph are created without a parent. Adding them to the frame's layout makes
  // them the frame's children, which then deletes them with itself.
  auto* row = new QHBoxLayout(m_frame);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(8);
  m_glyph = new QLabel;
  row->addWidget(m_glyph);
  row->addWidget(m_editor, 1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(m_frame);
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
}

void HalvixSearchField::restyle() {
  const HalvixColors c = hv(this);
  inputStyleEditor(m_editor, c);
  // Drawn anew on each restyle because the muted colour and the screen's pixel ratio are fixed in
  // the pixmap.
  m_glyph->setPixmap(inputSearchGlyph(20, c.textMuted, devicePixelRatioF()));
}

// ---- Drop-down ----

namespace {
// Turns with the wheel only once focused: a wheel passing over it on its way
// down a page scrolls the page instead of changing the choice.
// It keeps the font its drop-down gives it: a style sheet's cascade hands a
// moved box the application's font again.
class FocusedWheelCombo final : public QComboBox {
public:
  // A combo box normally accepts focus from the wheel itself. Then the first turn would focus it
  // and the test in wheelEvent would let the choice change; StrongFocus leaves focusing to Tab and
  // clicks.
  explicit FocusedWheelCombo(QWidget* parent) : QComboBox(parent) { setFocusPolicy(Qt::StrongFocus); }
  // The font is stored before it is set. setFont leads to changeEvent, which would otherwise
  // compare with the previous m_font and put that one back.
  void keepFont(const QFont& font) {
    m_font = font;
    if (this->font() != font) setFont(font);
  }

  // The list opens as wide as its longest entry, so none is cut short.
  void showPopup() override {
    // Measured with the list's own font, which may differ from that of the closed box.
    const QFontMetrics metrics(view()->font());
    int widest = 0;
    for (int i = 0; i < count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    view()->setTextElideMode(Qt::ElideNone);
    // Room for what surrounds the text: both frame edges, a scroll bar and 32 px of padding. With
    // a 1 px frame and a 14 px scroll bar that is 48, so a longest entry of 180 px asks for 228; a
    // box 300 px wide still gets a list of 300. It is set before the base call, which works out
    // the popup's size.
    const int room = 2 * view()->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 32;
    view()->setMinimumWidth(std::max(width(), widest + room));
    QComboBox::showPopup();
  }

protected:
  void wheelEvent(QWheelEvent* event) override {
    if (!hasFocus()) {
      // An ignored wheel event travels on to the parent widgets, which is how the page underneath
      // gets to scroll.
      event->ignore();
      return;
    }
    QComboBox::wheelEvent(event);
  }
  void changeEvent(QEvent* event) override {
    QComboBox::changeEvent(event);
    // Puts the kept font back when something else replaces it. The setFont call comes through here
    // again, but then the fonts are equal and it ends. Before keepFont has run there is nothing to
    // restore.
    if (event->type() == QEvent::FontChange && m_font && font() != *m_font) setFont(*m_font);
  }

private:
  std::optional<QFont> m_font;
};
}  // namespace

HalvixDropdown::HalvixDropdown(const QStringList& items, std::optional<int> selected,
                               std::function<void(int)> onChanged, const std::optional<QString>& label,
                               QWidget* parent)
    : QWidget(parent), m_onChanged(std::move(onChanged)) {
  // Each part is made in its place: a combo box moved under a styled parent
  // later is styled again, and builds its popup list to do so. Its look and
  // font are set on its holder before it is made, so it takes them as it is
  // made and builds that list only when it first opens or the theme changes.
  // The application's sheet is on before it too, for the same reason.
  HalvixThemeHost::instance().laySheetNow();
  auto* box = new QWidget(this);
  m_box = box;
  restyleBox();
  m_combo = new FocusedWheelCombo(box);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (label) {
    m_label = HalvixFieldParts::makeLabel(this);
    m_label->setText(*label);
    column->addWidget(m_label);
    column->addSpacing(6);
    // Read by its label, whatever it shows.
    m_combo->setAccessibleName(*label);
  }
  m_combo->addItems(items);
  m_combo->setFrame(false);
  // An empty selection becomes -1 in setSelected, so a drop-down without a choice starts blank
  // instead of on the first item that addItems selected.
  setSelected(selected);
  // activated follows the user's choice and not setCurrentIndex, so setSelected never calls the
  // owner back. It also fires when the entry already shown is picked again.
  connect(m_combo, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    if (m_onChanged) m_onChanged(index);
  });
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(14, 4, 14, 4);
  row->addWidget(m_combo);
  column->addWidget(box);
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
}

// -1 is the combo box's index for "nothing chosen".
void HalvixDropdown::setSelected(std::optional<int> index) { m_combo->setCurrentIndex(index.value_or(-1)); }

void HalvixDropdown::restyleBox() {
  const HalvixColors c = hv(this);
  const QFont font = HalvixPaint::font(QStringLiteral("Inter"), 400, 15);
  // An equal font that is merely inherited is set all the same. Only then is it the box's own and
  // stays when the font further up changes.
  if (m_box->font() != font || !m_box->testAttribute(Qt::WA_SetFont)) m_box->setFont(font);
  // The sheet sits on the holder, and its selectors reach the combo box and its list. The list
  // opens over other content, so it gets the surface colour while the box itself stays transparent
  // over the painted frame.
  const QString sheet = QStringLiteral("QComboBox { background: transparent; border: none; color: %1; padding: 8px 0; }"
                                       "QComboBox QAbstractItemView { background: %2; color: %1; }")
                            .arg(inputCss(c.text), inputCss(c.surface));
  // As in inputStyleEditor, an unchanged sheet is not set again, since that would style the combo
  // box once more.
  if (m_box->styleSheet() != sheet) m_box->setStyleSheet(sheet);
  // The constructor calls this once before the combo box exists, hence the test.
  if (m_combo) static_cast<FocusedWheelCombo*>(m_combo)->keepFont(font);
}

void HalvixDropdown::restyle() {
  if (m_label) HalvixFieldParts::styleLabel(m_label, this);
  restyleBox();
  // The frame is painted by this widget and not by the box, so restyling the box alone would leave
  // the old border colours.
  update();
}

void HalvixDropdown::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  // The box is a direct child, so its geometry is already in this widget's coordinates and the
  // frame goes around it, leaving the label above outside. The half pixel on each side is half of
  // the 1 px border.
  QWidget* box = m_combo->parentWidget();
  const QRectF r = QRectF(box->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  HalvixPaint::fillFramed(p, r, inputRadius(c.s().controlRadius, r), c.surface, c.borderStrong, 1);
}

// ---- Toggles ----

HalvixToggleBase::HalvixToggleBase(QWidget* parent) : QWidget(parent) {
  HalvixAccessibility::install();
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_NoSystemBackground);
  HalvixContext::onThemeChanged(this, [this] {
    updateGeometry();
    update();
  });
}

// The check box, radio and switch call this as the last step of painting, so the ring lies over
// the mark and the label.
void HalvixToggleBase::paintFocus(QPainter& painter) {
  if (hasFocus())
    HalvixAccessibility::paintFocusRing(painter, HalvixPaint::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6),
                                        hv(this).primary);
}

// The label doubles as the accessible name, and having none clears that name. A name meant for an
// unlabelled toggle must therefore be set after this call.
void HalvixToggleBase::setLabel(const std::optional<QString>& label) {
  m_label = label;
  setAccessibleName(label.value_or(QString()));
  updateGeometry();
  update();
}

// Acts on release and only inside the widget, so a press can be taken back by moving the pointer
// away before letting go.
void HalvixToggleBase::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
}

void HalvixToggleBase::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    tap();
    return;
  }
  // In a group of radios the arrows move to the next choice and take it.
  if (auto* radio = qobject_cast<HalvixRadio*>(this); radio && !(event->modifiers() & ~Qt::KeypadModifier)) {
    // Reached only with no modifier but the keypad's, which arrow keys may carry. Left and right
    // follow the screen: in a right-to-left layout the right arrow goes to the previous choice. Up
    // and down do not depend on direction.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int step = 0;
    if (event->key() == Qt::Key_Up || event->key() == (rtl ? Qt::Key_Right : Qt::Key_Left)) step = -1;
    if (event->key() == Qt::Key_Down || event->key() == (rtl ? Qt::Key_Left : Qt::Key_Right)) step = 1;
    if (step != 0) {
      // With no neighbour the arrow does nothing, but it is still used up by the return below, so
      // it does not go on to scroll a surrounding page.
      if (HalvixRadio* next = radio->neighbour(step)) {
        next->setFocus(Qt::TabFocusReason);
        next->tap();
      }
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

// The 10 px are the gap between control and text that paintLabel leaves. A toggle without a label
// asks for no extra width.
qreal HalvixToggleBase::labelWidth() const {
  if (!m_label) return 0;
  return 10 + HalvixLabelSize::advance(*m_label, HalvixPaint::font(QStringLiteral("Inter"), 400, 14));
}

// x is the control's width, counted from the reading start. The rectangle is worked out left to
// right and then mirrored: in a toggle 200 px wide with x = 22 the text covers 32 to 200, or 0 to
// 168 in a right-to-left layout, where the box stands at 178.
void HalvixToggleBase::paintLabel(QPainter& p, qreal x) {
  if (!m_label) return;
  p.setFont(HalvixPaint::font(QStringLiteral("Inter"), 400, 14));
  p.setPen(hv(this).text);
  const QRectF r(x + 10, 0, width() - x - 10, height());
  p.drawText(QStyle::visualRect(layoutDirection(), rect(), r.toRect()), Qt::AlignVCenter | Qt::AlignLeading,
             *m_label);
}

HalvixCheckbox::HalvixCheckbox(bool value, std::function<void(bool)> onChanged, const std::optional<QString>& label,
                               QWidget* parent)
    : HalvixToggleBase(parent), m_value(value), m_onChanged(std::move(onChanged)),
      m_fill(this, value ? 1 : 0, Millis(140), QEasingCurve::InOutCubic, [this] { update(); }) {
  setLabel(label);
}

// The value changes at once and only the fill takes its 140 ms. The owner is not called, so it can
// answer m_onChanged with this without starting a loop.
void HalvixCheckbox::setValue(bool value) {
  m_value = value;
  m_fill.animateTo(value ? 1 : 0);
}

// Reports the opposite value but leaves m_value alone. If the owner does not answer with setValue,
// the box stays as it was.
void HalvixCheckbox::tap() {
  if (m_onChanged) m_onChanged(!m_value);
}

// The label's width is rounded up so the last letter is not cut. The height of 30 leaves 4 px
// above and below the 22 px box.
QSize HalvixCheckbox::sizeHint() const { return QSize(22 + int(std::ceil(labelWidth())), 30); }

void HalvixCheckbox::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Runs from 0 (off) to 1 (on). The fill and the tick fade with it, while the border, which has
  // no in-between colour, switches halfway.
  const qreal t = m_fill.value();
  const QRectF boxRect = QStyle::visualRect(layoutDirection(), rect(), QRect(0, (height() - 22) / 2, 22, 22));
  const QRectF box = boxRect.adjusted(1, 1, -1, -1);
  QColor border = t > 0.5 ? c.primary : c.borderStrong;
  p.setBrush(HalvixPaint::withAlpha(c.primary, t));
  p.setPen(QPen(border, 2));
  p.drawRoundedRect(box, 6, 6);
  // Depends on the value and not on t: when the box is cleared the tick goes at once while the
  // fill still fades out.
  if (m_value) {
    QPen tick(HalvixPaint::withAlpha(c.onPrimary, t), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(tick);
    // (22 − 16) / 2 = 3 centres the mark in the box. The box changes sides in a right-to-left
    // layout, but the tick itself is not mirrored.
    const QPointF o = boxRect.topLeft() + QPointF(3, 3);  // 16 × 16 mark
    QPainterPath mark;
    mark.moveTo(o + QPointF(3, 8.5));
    mark.lineTo(o + QPointF(6.5, 12));
    mark.lineTo(o + QPointF(13, 4.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(mark);
  }
  paintLabel(p, 22);
  paintFocus(p);
}

// m_dot's starting size compares m_value with m_groupValue, so both have to be declared before it
// in the class: members are initialised in that order. A radio selected from the start shows its
// dot without animation.
HalvixRadio::HalvixRadio(QVariant value, QVariant groupValue, std::function<void(const QVariant&)> onChanged,
                         QWidget* parent)
    : HalvixToggleBase(parent), m_value(std::move(value)), m_groupValue(std::move(groupValue)),
      m_onChanged(std::move(onChanged)),
      m_dot(this, m_value == m_groupValue ? 12 : 0, Millis(140), QEasingCurve::InOutCubic, [this] { update(); }) {}

// A radio keeps its own copy of the group's choice, so the owner has to pass a new choice to all
// radios of the group. The value is stored before the notice goes out, so a screen reader asking
// back gets the new state.
void HalvixRadio::setGroupValue(const QVariant& groupValue) {
  m_groupValue = groupValue;
  HalvixAccessibility::notifyStateChanged(this);
  m_dot.animateTo(isSelected() ? 12 : 0);
  update();
}

// Reports this radio's own value, also when it is already the selected one. The dot moves only
// with setGroupValue.
void HalvixRadio::tap() {
  if (m_onChanged) m_onChanged(m_value);
}

// The radios of a group: those under the nearest container marked as the
// group's (HalvixFocus::markArrowScope), else under the nearest one that
// holds others showing the same choice.
HalvixRadio* HalvixRadio::neighbour(int step) const {
  QList<HalvixRadio*> group;
  // Climbs until a container holds at least two matching radios, starting the list again at each
  // level. A marked container ends the climb even with fewer, so arrows do not leave it. Inside
  // one, radios count whatever choice they show; elsewhere only those with the same group value
  // do.
  for (QWidget* up = parentWidget(); up && group.size() < 2; up = up->parentWidget()) {
    const bool scope = up->property("halvixArrowScope").toBool();
    group.clear();
    for (HalvixRadio* r : up->findChildren<HalvixRadio*>())
      if ((scope || r->m_groupValue == m_groupValue) && HalvixFocus::canTake(r)) group.append(r);
    if (scope) break;
  }
  // This radio may be missing from the list itself, as HalvixFocus::canTake can turn it down. Then
  // there is no position to step from.
  const qsizetype at = group.indexOf(const_cast<HalvixRadio*>(this));
  if (at < 0 || group.size() < 2) return nullptr;
  const qsizetype n = group.size();
  // The remainder of a negative number is negative in C++, hence the added n. With three radios,
  // one step back from 0 gives (-1 + 3) % 3 = 2, so the ends join up. The order is that of the
  // widget tree, not of positions on the screen.
  return group[((at + step) % n + n) % n];
}

QSize HalvixRadio::sizeHint() const { return {22, 30}; }

void HalvixRadio::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half of the 22 px in sizeHint. Radius 10 plus half the 2 px pen makes 11, so the ring just
  // fits.
  const QPointF centre(11, height() / 2.0);
  p.setPen(QPen(isSelected() ? c.primary : c.borderStrong, 2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(centre, 10, 10);
  // The dot's diameter, from 0 to 12. At 0 it is skipped.
  const qreal d = m_dot.value();
  if (d > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(c.primary);
    p.drawEllipse(centre, d / 2, d / 2);
  }
  paintFocus(p);
}

HalvixSwitch::HalvixSwitch(bool value, std::function<void(bool)> onChanged, const std::optional<QString>& label,
                           QWidget* parent)
    : HalvixToggleBase(parent), m_value(value), m_onChanged(std::move(onChanged)),
      m_knob(this, value ? 1 : 0, Millis(220), QEasingCurve::OutCubic, [this] { update(); }) {
  setLabel(label);
}

// Works like the check box's setter: the value holds at once, the knob follows in 220 ms and the
// owner is not called.
void HalvixSwitch::setValue(bool value) {
  m_value = value;
  HalvixAccessibility::notifyStateChanged(this);
  m_knob.animateTo(value ? 1 : 0);
}

// The knob does not move until the owner confirms the new value with setValue.
void HalvixSwitch::tap() {
  if (m_onChanged) m_onChanged(!m_value);
}

QSize HalvixSwitch::sizeHint() const { return QSize(50 + int(std::ceil(labelWidth())), 30); }

void HalvixSwitch::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track = QStyle::visualRect(layoutDirection(), rect(), QRect(0, (height() - 28) / 2, 50, 28));
  paintTrack(p, track, m_knob.value(), c, layoutDirection(), QColor(Qt::white));
  paintLabel(p, 50);
  paintFocus(p);
}

// Draws from its arguments alone and reads no state of a switch. t runs from 0 (off) to 1 (on),
// and the knob's size follows from the track's height.
void HalvixSwitch::paintTrack(QPainter& p, const QRectF& track, qreal t, const HalvixColors& c, Qt::LayoutDirection dir,
                              const QColor& knobOn) {
  // Blends channel by channel, alpha included: k = 0 gives a, k = 1 gives b. fromRgbF takes
  // channels from 0 to 1, so k has to stay in that range too.
  auto mix = [](const QColor& a, const QColor& b, qreal k) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * k, a.greenF() + (b.greenF() - a.greenF()) * k,
                            a.blueF() + (b.blueF() - a.blueF()) * k, a.alphaF() + (b.alphaF() - a.alphaF()) * k);
  };
  // Off, the track's fill stands too close to the card to be told apart
  // from it: an edge and a knob in the muted text colour outline the
  // control, and fade as it turns on.
  QColor edge = c.textMuted;
  edge.setAlphaF(edge.alphaF() * (1 - t));
  // Pen, brush and render hint are put back at the end, so the caller can go on painting with its
  // own.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(t < 1 ? QPen(edge, 2) : QPen(Qt::NoPen));
  p.setBrush(mix(c.track, c.toggleOn, t));
  // The track is drawn 1 px inside its rectangle to hold the 2 px edge, so the radius loses 1 as
  // well: a height of 28 gives 13, half of the remaining 26.
  const qreal radius = track.height() / 2 - 1;
  p.drawRoundedRect(track.adjusted(1, 1, -1, -1), radius, radius);
  p.setPen(Qt::NoPen);
  // "On" sits at the trailing end in right-to-left layouts too.
  const qreal knob = track.height() - 6;
  const qreal startX = track.left() + 3, endX = track.right() - 3 - knob;
  const qreal along = dir == Qt::RightToLeft ? 1 - t : t;
  p.setBrush(mix(c.textMuted, knobOn, t));
  p.drawEllipse(QRectF(startX + (endX - startX) * along, track.top() + 3, knob, knob));
  p.restore();
}

// ---- Slider ----

HalvixSlider::HalvixSlider(qreal value, qreal max, std::function<void(qreal)> onChanged, QWidget* parent)
    : QWidget(parent), m_value(value), m_max(max), m_onChanged(std::move(onChanged)) {
  HalvixAccessibility::install();
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  HalvixContext::onThemeChanged(this, [this] { update(); });
}

void HalvixSlider::keyPressEvent(QKeyEvent* event) {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // Without sizes set by the owner, a step is a twentieth of the range and a page a fifth: 5 and
  // 20 for a maximum of 100.
  const qreal step = m_step > 0 ? m_step : m_max / 20, page = m_page > 0 ? m_page : m_max / 5;
  std::optional<qreal> to;
  switch (event->key()) {
    // Left and right follow the track's direction on the screen, while up and down always mean
    // more and less.
    case Qt::Key_Left: to = shownValue() + (rtl ? step : -step); break;
    case Qt::Key_Right: to = shownValue() + (rtl ? -step : step); break;
    case Qt::Key_Down: to = shownValue() - step; break;
    case Qt::Key_Up: to = shownValue() + step; break;
    case Qt::Key_PageDown: to = shownValue() - page; break;
    case Qt::Key_PageUp: to = shownValue() + page; break;
    case Qt::Key_Home: to = 0.0; break;
    case Qt::Key_End: to = m_max; break;
    default: break;
  }
  // Keys without a meaning here, and combinations with Ctrl, Alt or Meta, go to the base class so
  // that shortcuts keep working.
  if (!to || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
  moveTo(*to);
}

void HalvixSlider::moveTo(qreal to) {
  // The inner max keeps the upper bound from falling below 0, since std::clamp is undefined when
  // its bounds are reversed. The knob is placed before the callbacks run, so a setValue made by
  // the owner inside them has the last word.
  const qreal value = std::clamp(to, 0.0, std::max(0.0, m_max));
  // A key is a whole move: what a drag reports as it goes and when it ends.
  place(value);
  if (m_onChanged) m_onChanged(value);
  if (m_onChangeEnd) m_onChangeEnd(value);
}

HalvixAccessibleState HalvixSlider::accessibleState() const {
  HalvixAccessibleState s;
  s.role = QAccessible::Slider;
  s.name = accessibleName();
  s.hasValue = true;
  s.value = shownValue();
  s.maximum = std::max(0.0, m_max);
  s.valueText = valueText();
  return s;
}

// The owner's own wording wins. Otherwise a small range gets two decimals and a larger one whole
// numbers: 0.5 of 1 reads "0.50", 42.6 of 100 reads "43".
QString HalvixSlider::valueText() const {
  const qreal value = shownValue();
  if (m_valueText) return m_valueText(value);
  return m_max < 10 ? QString::number(value, 'f', 2) : QString::number(std::lround(value));
}

// The knob goes where it was moved at once; the owner may put it elsewhere
// (a step, what the device reports) with setValue.
void HalvixSlider::place(qreal value) {
  // Setting the value it already has causes no repaint and no notice to screen readers.
  if (value == m_value) return;
  m_value = value;
  update();
  // The event is built only while an assistive tool is listening. It carries the clamped value,
  // the same one that is painted.
  if (QAccessible::isActive()) {
    QAccessibleValueChangeEvent changed(this, shownValue());
    QAccessible::updateAccessibility(&changed);
  }
}

void HalvixSlider::setValue(qreal value) { place(value); }

void HalvixSlider::setMaximum(qreal max) {
  m_max = max;
  update();
}

// m_value may lie outside the range, because setValue and setMaximum do not clamp it; drawing and
// keys use this instead. A value of 80 with a maximum of 50 shows as 50, and as 80 again once the
// maximum is raised to 100.
qreal HalvixSlider::shownValue() const { return std::clamp(m_value, 0.0, std::max(0.0, m_max)); }

// The track runs from its start (the left, the right in a right-to-left
// layout) at 0 to its end at max, with 10 px kept clear at each side.
void HalvixSlider::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal left = 10, right = width() - 10, cy = height() / 2.0;
  // A maximum of 0 would divide by zero; the knob then rests at the start.
  const qreal frac = m_max > 0 ? shownValue() / m_max : 0;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // In a slider 220 px wide the track goes from 10 to 210. A value of 25 out of 100 puts the knob
  // at 60, or at 160 in a right-to-left layout.
  const qreal x = rtl ? right - (right - left) * frac : left + (right - left) * frac;
  p.setPen(Qt::NoPen);
  p.setBrush(c.track);
  p.drawRoundedRect(QRectF(left, cy - 2.5, right - left, 5), 2.5, 2.5);
  p.setBrush(c.primary);
  p.drawRoundedRect(rtl ? QRectF(x, cy - 2.5, right - x, 5) : QRectF(left, cy - 2.5, x - left, 5), 2.5, 2.5);
  // The halo marks a drag in progress, which is why press and release ask for a repaint
  // themselves.
  if (m_dragging) {
    p.setBrush(HalvixPaint::withAlpha(c.primary, 0.15));
    p.drawEllipse(QPointF(x, cy), 16, 16);
  }
  p.setBrush(c.primary);
  p.drawEllipse(QPointF(x, cy), 9, 9);
}

// The reverse of the position worked out in paintEvent, so both need the same 10 px margins: x =
// 60 in a 220 px slider gives 50 / 200 of the maximum. A pointer beyond the ends gives 0 or the
// maximum, and the lower bound of 1 protects the division in a very narrow widget.
qreal HalvixSlider::valueAt(qreal x) const {
  const qreal left = 10, right = width() - 10;
  const qreal along = layoutDirection() == Qt::RightToLeft ? right - x : x - left;
  return std::clamp(along / std::max<qreal>(1, right - left), 0.0, 1.0) * m_max;
}

// Moves the knob first and reports second, so an owner that snaps to steps can correct the
// position from within m_onChanged.
void HalvixSlider::dragTo(qreal x) {
  const qreal value = valueAt(x);
  place(value);
  if (m_onChanged) m_onChanged(value);
}

void HalvixSlider::mousePressEvent(QMouseEvent* event) {
  // The knob jumps to the pointer on the press, so a plain click is already a full change.
  m_dragging = true;
  dragTo(event->position().x());
  // place() does nothing when the value is unchanged, yet the halo still has to appear.
  update();
}

void HalvixSlider::mouseMoveEvent(QMouseEvent* event) {
  if (m_dragging) dragTo(event->position().x());
}

void HalvixSlider::mouseReleaseEvent(QMouseEvent* event) {
  // Remembered before the flag is cleared, so m_onChangeEnd follows only a drag that began here.
  // The final value comes from the release position and not from m_value, which the owner may have
  // moved meanwhile.
  const bool ended = m_dragging;
  m_dragging = false;
  update();
  if (ended && m_onChangeEnd) m_onChangeEnd(valueAt(event->position().x()));
}

// ---- Segmented ----

HalvixSegmented::HalvixSegmented(QString selected, Options options, std::function<void(const QString&)> onChanged,
                                 QWidget* parent)
    : QWidget(parent), m_selected(std::move(selected)), m_options(std::move(options)),
      m_onChanged(std::move(onChanged)) {
  HalvixAccessibility::install();
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_NoSystemBackground);
  // The bar is kept at its size hint, which is the sum of its segments. Stretched, it would have
  // an empty part where no segment answers a click.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  HalvixContext::onThemeChanged(this, [this] {
    updateGeometry();
    update();
  });
}

void HalvixSegmented::setSelected(const QString& key) {
  // Compared before m_selected is overwritten.
  const bool moved = key != m_selected;
  m_selected = key;
  HalvixAccessibility::notifyStateChanged(this);
  // The control is named by its selected segment: a reader keeps the old
  // name until it hears of the new one.
  if (moved) HalvixAccessibility::notifyNameChanged(this);
  update();
}

// Adds up the widths of the segments before this one. With labels 40 and 60 px wide the first
// segment starts at 4 and is 76 wide, the second starts at 80 and is 96 wide. Right-to-left
// layouts mirror the result. Painting and segmentAt both use it, so a click hits what is seen.
QRectF HalvixSegmented::segmentRect(int index) const {
  const QFont font = HalvixPaint::font(QStringLiteral("Inter"), 600, 14);
  const QFontMetricsF fm(font);
  qreal x = 4;
  for (int i = 0; i < m_options.size(); ++i) {
    // Each label's width is kept by the process: the bar is measured for
    // every segment it paints and for every click.
    const qreal w = 36 + HalvixLabelSize::advance(m_options[i].second, font);
    if (i == index) {
      const QRectF r(x, 4, w, fm.height() + 16);
      return QStyle::visualRect(layoutDirection(), rect(), r.toRect());
    }
    x += w;
  }
  // An index out of range gives an empty rectangle, which contains no point.
  return {};
}

// Repeats the sum in segmentRect: 36 px around each label and 4 px at either end. Labels of 40 and
// 60 px make 8 + 76 + 96 = 180. A change to one of the two needs the same change in the other.
QSize HalvixSegmented::sizeHint() const {
  const QFont font = HalvixPaint::font(QStringLiteral("Inter"), 600, 14);
  const QFontMetricsF fm(font);
  qreal w = 8;
  for (const auto& o : m_options) w += 36 + HalvixLabelSize::advance(o.second, font);
  return QSize(int(std::ceil(w)), int(std::ceil(fm.height() + 16 + 8)));
}

// Wraps the bar so that it scrolls sideways when the space is too narrow. The scroll area takes
// the bar's place under its parent and becomes its owner, so the caller lays out the returned
// widget and not the bar.
QWidget* HalvixSegmented::scrollable(HalvixSegmented* segmented) {
  auto* scroll = new QScrollArea(segmented->parentWidget());
  scroll->setObjectName(QStringLiteral("halvix-segmented-scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The bar keeps its own width instead of being squeezed into the viewport; otherwise there would
  // be nothing to scroll.
  scroll->setWidgetResizable(false);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(segmented);
  // The 12 px beyond the bar's height leave room for the horizontal scroll bar. The vertical one
  // is off, so the height has to suffice.
  scroll->setFixedHeight(segmented->sizeHint().height() + 12);
  return scroll;
}

// Gives -1 for the 4 px margin around the segments, where a click does nothing.
int HalvixSegmented::segmentAt(const QPoint& pos) const {
  for (int i = 0; i < m_options.size(); ++i)
    if (segmentRect(i).contains(pos)) return i;
  return -1;
}

void HalvixSegmented::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  const HalvixStructure& s = c.s();
  const bool round = s.pillButtons || s.glass;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF outer = QRectF(rect()).adjusted(s.borderWidth / 2, s.borderWidth / 2, -s.borderWidth / 2,
                                               -s.borderWidth / 2);
  const QPainterPath outerShape =
      HalvixPaint::roundedRect(outer, round ? outer.height() / 2 : s.controlRadius + 2);
  p.fillPath(outerShape, c.surfaceAlt);
  p.strokePath(outerShape, QPen(c.border, s.borderWidth));
  p.setFont(HalvixPaint::font(QStringLiteral("Inter"), 600, 14));
  for (int i = 0; i < m_options.size(); ++i) {
    const QRectF r = segmentRect(i);
    // Compared by key and not by label. If no option has the selected key, no segment is filled.
    const bool selected = m_options[i].first == m_selected;
    if (selected) {
      const QPainterPath seg = HalvixPaint::roundedRect(r, round ? r.height() / 2 : s.controlRadius);
      // The glow is painted before the segment's fill, which covers its inner part and leaves the
      // light around the edge.
      if (s.glow)
        HalvixPaint::drawShadows(p, r, round ? r.height() / 2 : s.controlRadius,
                                 {HalvixShadow{HalvixPaint::withAlpha(c.primary, 0.45), {}, 16, 0}});
      p.fillPath(seg, c.primary);
    }
    p.setPen(selected ? c.onPrimary : c.textMuted);
    p.drawText(r, Qt::AlignCenter, m_options[i].second);
  }
  if (hasFocus()) {
    const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
    HalvixAccessibility::paintFocusRing(p, HalvixPaint::roundedRect(ring, round ? ring.height() / 2 : s.controlRadius + 2),
                                        c.primary);
  }
}

// The segment under the pointer at release counts. m_selected waits for the owner to call
// setSelected.
void HalvixSegmented::mouseReleaseEvent(QMouseEvent* event) {
  const int i = segmentAt(event->position().toPoint());
  if (i >= 0 && m_onChanged) m_onChanged(m_options[i].first);
}

// The name is the selected segment's label and the description lists all labels, so a reader hears
// the choice and what else there is. An unknown key leaves the name empty.
HalvixAccessibleState HalvixSegmented::accessibleState() const {
  HalvixAccessibleState s;
  s.role = QAccessible::PageTabList;
  for (const auto& [key, label] : m_options)
    if (key == m_selected) s.name = label;
  QStringList labels;
  for (const auto& o : m_options) labels << o.second;
  s.description = labels.join(QStringLiteral(", "));
  return s;
}

// Asks the owner for the segment a number of places away in reading order, wrapping at the ends:
// from the last of three, one step forward gives (2 + 1) % 3 = 0. A selected key that is not among
// the options counts as the first.
void HalvixSegmented::step(int by) {
  if (m_options.isEmpty() || !m_onChanged) return;
  int at = 0;
  for (int i = 0; i < m_options.size(); ++i)
    if (m_options[i].first == m_selected) at = i;
  const int next = ((at + by) % int(m_options.size()) + int(m_options.size())) % int(m_options.size());
  m_onChanged(m_options[next].first);
}

void HalvixSegmented::keyPressEvent(QKeyEvent* event) {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  switch (event->key()) {
    // Space and Enter go forward in reading order whatever the layout, while the arrows below
    // follow the screen.
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      step(1);
      return;
    case Qt::Key_Right:
      step(rtl ? -1 : 1);
      return;
    case Qt::Key_Left:
      step(rtl ? 1 : -1);
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

// ---- Chip ----

HalvixChip::HalvixChip(const QString& label, HalvixTone tone, bool selected, std::function<void()> onTap,
                       QWidget* parent)
    : QWidget(parent), m_label(label), m_tone(tone), m_selected(selected), m_onTap(std::move(onTap)) {
  setAttribute(Qt::WA_NoSystemBackground);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  HalvixAccessibility::install();
  setAccessibleName(label);
  // Only a chip with an action takes focus and shows the hand. Without one it is a plain tag that
  // Tab passes over.
  if (m_onTap) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
  }
  m_shadowLayer = new HalvixShadowLayer(this);
  HalvixContext::onThemeChanged(this, [this] {
    const Look l = look();
    // The radius is cut to half the height as in paintEvent, so the shadow has the chip's own
    // shape.
    if (m_shadowLayer) m_shadowLayer->setShadows(l.shadows, std::min(l.radius, height() / 2.0));
    updateGeometry();
    update();
  });
}

void HalvixChip::setIcon(const QIcon& icon) {
  m_icon = icon;
  updateGeometry();
  update();
}

void HalvixChip::setSelected(bool selected) {
  m_selected = selected;
  HalvixAccessibility::notifyStateChanged(this);
  const Look l = look();
  // The shadow lives in a layer of its own, so repainting the chip would not add or remove the
  // glow.
  if (m_shadowLayer) m_shadowLayer->setShadows(l.shadows, std::min(l.radius, height() / 2.0));
  update();
}

// The tone shows only on a selected chip, as border, text and a 16 % fill. Unselected chips look
// alike whatever their tone. The radius of 999 stands for a pill and is cut to half the height
// where it is used.
HalvixChip::Look HalvixChip::look() const {
  const HalvixColors c = hv(this);
  const HalvixStructure& s = c.s();
  const QColor tone = halvixToneColor(c, m_tone);
  Look l;
  l.radius = s.design == HalvixDesign::daylight ? s.controlRadius : 999;
  l.borderWidth = s.borderWidth;
  if (m_selected) {
    l.fill = HalvixPaint::withAlpha(tone, 0.16);
    l.border = tone;
    l.content = tone;
    if (s.glow) l.shadows = {HalvixShadow{HalvixPaint::withAlpha(tone, 0.3), {}, 10, 0}};
  } else {
    l.fill = c.surfaceAlt;
    l.border = c.border;
    l.content = c.text;
  }
  return l;
}

QFont HalvixChip::labelFont() const {
  QFont chosen = HalvixPaint::font(QStringLiteral("Inter"), 600, 13);
  // A font given with setFont (a monospaced one for code names) keeps the
  // chip's size and weight.
  if (testAttribute(Qt::WA_SetFont)) {
    const QFont given = font();
    chosen.setFamilies(QStringList{given.family()});
    // The style hint and the fixed pitch guide the choice of a substitute if the family is not
    // installed.
    chosen.setStyleHint(given.styleHint());
    chosen.setFixedPitch(given.fixedPitch());
  }
  return chosen;
}

// 24 is the 12 px padding on both sides, and 21 is the 15 px icon with a 6 px gap. A 50 px label
// with an icon makes 95. The height allows for the icon even when the text is lower. paintEvent
// uses the same measures.
QSize HalvixChip::sizeHint() const {
  const QFont font = labelFont();
  const QFontMetricsF fm(font);
  qreal w = 24 + HalvixLabelSize::advance(m_label, font) + (m_icon.isNull() ? 0 : 21);
  return QSize(int(std::ceil(w)), int(std::ceil(std::max<qreal>(fm.height(), 15) + 14)));
}

void HalvixChip::paintEvent(QPaintEvent*) {
  const Look l = look();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(l.borderWidth / 2, l.borderWidth / 2, -l.borderWidth / 2,
                                             -l.borderWidth / 2);
  const QPainterPath shape = HalvixPaint::roundedRect(box, std::min(l.radius, box.height() / 2));
  p.fillPath(shape, l.fill);
  p.strokePath(shape, QPen(l.border, l.borderWidth));
  QRectF content = QRectF(rect()).adjusted(12, 0, -12, 0);
  if (!m_icon.isNull()) {
    const QRectF iconRect = QStyle::visualRect(layoutDirection(), rect(),
                                               QRect(12, (height() - 15) / 2, 15, 15));
    p.drawPixmap(iconRect.topLeft(), HalvixGlyphs::tinted(m_icon, 15, l.content, devicePixelRatioF()));
    // The text starts 21 px further in to clear the icon. In a chip 95 px wide it covers 33 to 83,
    // or 12 to 62 in a right-to-left layout, where the icon stands at 68.
    content = QStyle::visualRect(layoutDirection(), rect(), content.adjusted(21, 0, 0, 0).toRect());
  }
  p.setFont(labelFont());
  p.setPen(l.content);
  p.drawText(content, Qt::AlignVCenter | Qt::AlignLeading | HalvixPaint::ownTextDirection(m_label), m_label);
  if (hasFocus()) {
    const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
    HalvixAccessibility::paintFocusRing(p, HalvixPaint::roundedRect(ring, std::min(l.radius, ring.height() / 2)),
                                        hv(this).primary);
  }
}

// Like the toggles, acts on release inside the chip, so moving the pointer away cancels the tap.
void HalvixChip::mouseReleaseEvent(QMouseEvent* event) {
  if (m_onTap && rect().contains(event->position().toPoint())) m_onTap();
}

// Without an action the keys are passed on, so a chip used as a tag does not swallow them.
void HalvixChip::keyPressEvent(QKeyEvent* event) {
  if (m_onTap && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    m_onTap();
    return;
  }
  QWidget::keyPressEvent(event);
}

// A chip without an action is read as plain text, one with an action as a button that also carries
// its selected state.
HalvixAccessibleState HalvixChip::accessibleState() const {
  if (!m_onTap) return {QAccessible::StaticText, m_label};
  return {QAccessible::Button, m_label, {}, true, m_selected, false, false};
}
