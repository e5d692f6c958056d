/*
 * Draws one alert rule as a card with a clickable header and, when expanded, a body of editing
 * controls. Each control writes to m_controller and then calls changed(): false refreshes the
 * summary in place, true queues a rebuild() because other controls may now be needed. The
 * controller reports the edited rule through onChanged, which passes it to the owner with the
 * card's row. In the other direction the owner calls update(), and build() turns a reserved blank
 * space into the real body. Two helper widgets keep layout cheap by painting or measuring text
 * themselves.
 */
#include "features/devices/presentation/widgets/alert_rule_card.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/halvix_tokens.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/shared/widgets/device_screen_parts.h"
#include "core/widgets/socket_icon/socket_icon.h"
#include "features/devices/presentation/widgets/alert_rule_parts.h"
#include "l10n/app_localizations.h"
#include "l10n/keys/common.h"
#include "l10n/keys/devices.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTextOption>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>



namespace {



// Joins an object name from its parts: "rule-card-" and "min" give "rule-card-min".
QString name(const char* prefix, const char* key) { return QString::fromLatin1(prefix) + QString::fromLatin1(key); }

// The socket glyph drawn into an icon for the picker's entries.
QIcon socketGlyph(const QString& key) {
  // An empty key and "default" both stand for the same standard icon.
  SocketIcon icon(key.isEmpty() || key == u"default" ? QStringLiteral("icon_default") : key, true, 16);
  return QIcon(icon.glyph());
}

// One line of text cut with an ellipsis, painted: a new text repaints the
// line without asking the screen's layout again, as summaries follow every
// keystroke.
class SummaryLine : public QWidget {
public:
  SummaryLine(int pixelSize, int weight, bool muted, QWidget* parent = nullptr) : QWidget(parent), m_muted(muted) {
    QFont f = font();
    HalvixTextScale::apply(f, pixelSize);
    f.setWeight(QFont::Weight(weight));
    setFont(f);
    // The width is ignored and the height fixed, so the text has no say in the layout. That is
    // what allows setText() to do with a repaint alone.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(QFontMetrics(f).height() + 2);
    HalvixContext::onThemeChanged(this, [this] { update(); });
  }
  void setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    // The painted line may be cut, so the whole text stays readable through this property and the
    // tooltip.
    setProperty("fullText", text);
    setToolTip(text);
    // Italic faces here carry no Arabic or Persian letters.
    QFont f = font();
    // Worked out for each text, since a rule name can bring in another script: a muted line is
    // italic until it holds a single right-to-left letter, and then the whole line is upright.
    f.setItalic(m_muted && !hasRightToLeftLetters(text));
    setFont(f);
    update();
  }
  // The 80 is just a nominal width, as the size policy ignores it.
  QSize sizeHint() const override { return {80, height()}; }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(m_muted ? hv(this).textMuted : hv(this).text);
    // The line is a sentence of the app's language: a rule name in another
    // script at its start does not turn it around.
    const Qt::LayoutDirection direction = layoutDirection();
    // Cut to the current width at each paint, so a resize needs no further work.
    const QString shown = fontMetrics().elidedText(m_text, Qt::ElideRight, width());
    // Leading: the right edge in a right-to-left line.
    QTextOption option(Qt::AlignVCenter | Qt::AlignLeading);
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(QRectF(rect()), shown, option);
  }

private:
  // One strong right-to-left letter is enough. DirR covers scripts such as Hebrew and DirAL the
  // Arabic letters; digits and punctuation do not count.
  static bool hasRightToLeftLetters(const QString& text) {
    for (const QChar c : text) {
      const QChar::Direction d = c.direction();
      if (d == QChar::DirR || d == QChar::DirAL) return true;
    }
    return false;
  }

  QString m_text;
  bool m_muted;
};

// Wrapped text measured once: the card's nested layouts ask its height for
// every width they try, and a plain label lays its whole text out again for
// each answer. Here each piece between two places a line may break is
// measured once, and a width's lines are counted from those widths, breaking
// a little early so that the label's own painting never needs more lines.
// The sizes are otherwise a label's: the longest piece for the minimum width,
// one line for the minimum height, about 80 average characters preferred.
class WrappedNote final : public HalvixTextLabel {
public:
  WrappedNote(const QString& text, QWidget* parent) : HalvixTextLabel(text, parent) { setWordWrap(true); }

  // Margins are taken off before wrapping and put back afterwards, so the text is wrapped at the
  // width it really gets.
  int heightForWidth(int width) const override {
    const QSize extra = extras();
    return textSize(width - extra.width()).height() + extra.height();
  }
  QSize sizeHint() const override {
    const QSize extra = extras();
    const int lineSpacing = fontMetrics().lineSpacing();
    // Starts wide and narrows for short texts. With an average character of 7, no margins and no
    // maximum width, it wraps at 560; under four lines and wider than 280 it tries 280, and if
    // that is still under two lines and wider than 140 it tries 140.
    const int width = std::min(fontMetrics().averageCharWidth() * 80, maximumWidth()) - extra.width();
    QSize size = textSize(width);
    if (size.height() < 4 * lineSpacing && size.width() > width / 2) size = textSize(width / 2);
    if (size.height() < 2 * lineSpacing && size.width() > width / 4) size = textSize(width / 4);
    return (size + extra).expandedTo(minimumSize());
  }
  QSize minimumSizeHint() const override {
    const QSize extra = extras();
    // At width 0 each piece falls on a line of its own, so the widest line is the longest piece
    // that cannot be broken.
    const QSize widestPiece = textSize(0);
    // A negative width turns wrapping off, though line breaks in the text still count. The
    // preferred height is the upper limit.
    const int oneLine = std::min(textSize(-1).height(), sizeHint().height() - extra.height());
    return (QSize(widestPiece.width(), oneLine) + extra).expandedTo(minimumSize());
  }

protected:
  // The stored widths depend on the font and not on the label's width, so a resize keeps them.
  void changeEvent(QEvent* event) override {
    // A new font or style: measured again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) m_pieces.clear();
    HalvixTextLabel::changeEvent(event);
  }

private:
  // One stretch of text between two places where a line may break. Both widths are needed: blanks
  // count when more text follows on the line but not when the line ends there.
  struct Piece {
    qreal width;     // with the blanks it ends in
    qreal bare;      // without them
    bool lineEnds;   // a line break follows
  };

  QSize extras() const {
    const QMargins m = contentsMargins();
    return QSize(m.left() + m.right() + 2 * margin(), m.top() + m.bottom() + 2 * margin());
  }

  // Fills the list on first use and returns it from then on. An empty text leaves the list empty,
  // which textSize() counts as one line.
  const QList<Piece>& pieces() const {
    if (!m_pieces.isEmpty() || text().isEmpty()) return m_pieces;
    // Every card with the warning shows the same words: their widths are
    // measured once for all of them.
    const QString all = text();
    const QFont shown = font();
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, all);
    qsizetype from = 0;
    // The finder returns -1 after the last boundary, which ends the loop. "Add a phone" gives the
    // pieces "Add ", "a " and "phone".
    for (qsizetype to = breaks.toNextBoundary(); to > 0; to = breaks.toNextBoundary()) {
      const QString piece = all.mid(from, to - from);
      qsizetype bareEnd = piece.size();
      while (bareEnd > 0 && piece.at(bareEnd - 1).isSpace()) --bareEnd;
      // A line break counts as a space and so sits in the stripped tail; looking there tells a
      // forced break from an ordinary blank.
      const bool lineEnds = piece.mid(bareEnd).contains(u'\n');
      m_pieces.append({HalvixLabelSize::advance(piece, shown), HalvixLabelSize::advance(piece.left(bareEnd), shown),
                       lineEnds});
      from = to;
    }
    return m_pieces;
  }

  // The text's bounding size wrapped at `width` (below 0: on one line).
  QSize textSize(int width) const {
    const QFontMetrics metrics(font());
    // Two pixels are held back, which makes the early break: a width of 100 leaves room for 98.
    const qreal room = width < 0 ? std::numeric_limits<qreal>::max() : qreal(width) - 2;
    int lines = 0;
    qreal widest = 0;
    qreal x = 0;
    // True while the current line holds at least one piece. It lets a piece wider than the room
    // stand on its own line without an empty line being counted before it.
    bool open = false;
    for (const Piece& piece : pieces()) {
      // The test uses the bare width, while x grows by the full one. With room for 98, a piece of
      // 60 (56 bare) followed by one of 45 (41 bare) needs 60 + 41 = 101, so the second starts a
      // new line; the result is two lines and a widest line of 56.
      if (open && x + piece.bare > room) {
        ++lines;
        x = 0;
        open = false;
      }
      widest = std::max(widest, x + piece.bare);
      x += piece.width;
      open = true;
      if (piece.lineEnds) {
        ++lines;
        x = 0;
        open = false;
      }
    }
    // Counts the last line, which no break has closed. An empty text still takes up one line, and
    // a text ending in a line break gets no extra one.
    if (open || lines == 0) ++lines;
    // Leading goes between lines but not after the last: three lines of 16 with a leading of 2
    // make 48 + 4 = 52.
    const int height = lines * metrics.height() + (lines - 1) * metrics.leading();
    // Rounded up, so a fraction of a pixel is not lost and the widest line still fits.
    return QSize(int(std::ceil(widest)), height);
  }

  // Mutable because the const size queries fill it. It is not tied to the text: the widths belong
  // to the one given to the constructor, and just a font or style change drops them.
  mutable QList<Piece> m_pieces;
};

// An orange frame on a faint orange fill, drawn from the tokens.
class WarningBox : public QWidget {
public:
  explicit WarningBox(QWidget* parent) : QWidget(parent) {
    // The colours are read while painting, so a repaint is enough to follow a new theme.
    HalvixContext::onThemeChanged(this, [this] { update(); });
  }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors& c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = c.warning;
    fill.setAlphaF(0.10f);
    // The half-pixel inset centres the one-pixel frame on whole pixels, so it is drawn sharp and
    // stays inside the widget.
    HalvixPaint::fillFramed(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, fill, c.warning, 1);
  }
};

}  // namespace

// Passing a pendingHeight makes an expanded card reserve that total height with a blank space
// until build() or setExpanded() asks for the real controls. Without it the body is made at once
// when expanded.
AlertRuleCard::AlertRuleCard(quint64 row, const OrderedJson& rule, AlertRuleCardInputs inputs, QWidget* parent,
                             std::optional<int> pendingHeight)
    : QWidget(parent), m_row(row), m_controller(rule, std::move(inputs)), m_pending(pendingHeight.has_value()),
      m_pendingHeight(pendingHeight.value_or(0)) {
  setObjectName(QStringLiteral("alert-rule-card"));
  setAttribute(Qt::WA_StyledBackground, false);
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(14, 10, 14, 12);
  m_layout->setSpacing(10);

  // The header is made once and outlives each rebuild(); just its texts and colours change, in
  // refreshSummary().
  m_header = new QWidget(this);
  m_header->setObjectName(QStringLiteral("rule-card-header"));
  auto* head = new QHBoxLayout(m_header);
  head->setContentsMargins(0, 0, 0, 0);
  m_arrow = AlertRuleParts::plain(QString(), AlertRuleParts::mutedText, 14, 700, m_header);
  m_arrow->setObjectName(QStringLiteral("rule-card-arrow"));
  head->addWidget(m_arrow);
  m_summary = new SummaryLine(14, 600, false, m_header);
  m_summary->setObjectName(QStringLiteral("rule-card-summary"));
  head->addWidget(m_summary, 1);
  m_pill = AlertRuleParts::plain(QString(), AlertRuleParts::primaryText, 12, 700, m_header);
  m_pill->setObjectName(QStringLiteral("rule-card-pill"));
  head->addWidget(m_pill);
  m_layout->addWidget(m_header);

  // The owner's callback is looked up at the time of the call, so it may be set after construction
  // or left empty. The row tells the owner which rule changed.
  m_controller.onChanged = [this](const OrderedJson& r) {
    if (onChanged) onChanged(m_row, r);
  };
  // The qualified name is needed: this class's own update(rule, inputs) hides the repaint method
  // of QWidget.
  HalvixContext::onThemeChanged(this, [this] { QWidget::update(); });
  rebuild();
}

// Takes a rule and its surroundings from the owner. If both equal what the card already holds,
// nothing is made again, so handing back the very rule the card reported does not destroy the
// field being typed into.
void AlertRuleCard::update(const OrderedJson& rule, const AlertRuleCardInputs& inputs) {
  const AlertRuleCardInputs& now = m_controller.inputs();
  const bool same = rule == m_controller.rule() && inputs.sockets == now.sockets &&
                    inputs.userEmail == now.userEmail && inputs.userPhone == now.userPhone &&
                    inputs.rulesEnabled == now.rulesEnabled && inputs.metricOptions == now.metricOptions;
  if (same) return;
  // The rule and the inputs are both stored before rebuild(), which reads them together.
  m_controller.setRule(rule);
  m_controller.setInputs(inputs);
  rebuild();
}

void AlertRuleCard::setExpanded(bool expanded) {
  if (m_expanded == expanded) return;
  m_expanded = expanded;
  // Opening or closing the card ends the pending state, so an expanded card goes straight to its
  // real controls.
  m_pending = false;
  rebuild();
}

// Replaces the reserved space with the real body. Once that is done, or if the card never was
// pending, further calls do nothing.
void AlertRuleCard::build() {
  if (!m_pending) return;
  m_pending = false;
  rebuild();
}

void AlertRuleCard::mouseReleaseEvent(QMouseEvent* event) {
  // Just a left-button release over the header toggles the card. The event position and the
  // header's geometry are both in the card's coordinates, so they can be compared directly.
  if (event->button() == Qt::LeftButton && m_header->geometry().contains(event->position().toPoint())) {
    setExpanded(!m_expanded);
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void AlertRuleCard::paintEvent(QPaintEvent*) {
  const HalvixColors& c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  HalvixPaint::fillFramed(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, c.surface, c.border, 1);
}

// Pass false when the edit alters a text or number alone, so the field keeps its focus and cursor.
// Pass true when it may add, remove or relabel controls, as a change from "above" to "outside"
// does.
void AlertRuleCard::changed(bool relayout) {
  if (!relayout) {
    refreshSummary();
    return;
  }
  // The control that reported may still be running its handler.
  if (m_rebuildQueued) return;
  // Folds several changes in one turn of the event loop into a single rebuild.
  m_rebuildQueued = true;
  QTimer::singleShot(0, this, [this] {
    // Reset before the rebuild, so a change reported during it can queue another.
    m_rebuildQueued = false;
    rebuild();
  });
}

// Brings the header, and the line in the body if there is one, up to the controller's state
// without making widgets.
void AlertRuleCard::refreshSummary() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString line = m_controller.summary(t);
  static_cast<SummaryLine*>(m_summary)->setText(line);
  // Null while the card is collapsed or pending and for detector rules. The casts hold because
  // both pointers are given nothing but SummaryLine objects.
  if (m_whenSummary) static_cast<SummaryLine*>(m_whenSummary)->setText(line);
  const bool on = m_controller.isOn();
  const QString pill = on ? t.text(tx::devicesRulesEnabledPill) : t.text(tx::devicesRulesDisabledPill);
  // Labels are written just when their text differs, which spares the layout a new pass on every
  // keystroke.
  if (m_pill->text() != pill) m_pill->setText(pill);
  QPalette pal = m_pill->palette();
  pal.setColor(QPalette::WindowText, on ? hv(this).primary : hv(this).textMuted);
  m_pill->setPalette(pal);
  const QString arrow = m_expanded ? QStringLiteral("▴") : QStringLiteral("▾");
  if (m_arrow->text() != arrow) m_arrow->setText(arrow);
}

// Throws away the old body and makes the one the present state calls for: none when collapsed, a
// blank space when pending, otherwise the full set of controls. The header stays.
void AlertRuleCard::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  if (m_body) {
    // Hidden now and deleted later, because the call may come from a control inside this body.
    m_body->hide();
    m_body->deleteLater();
  }
  // It pointed into the body just given up, so it must be cleared before refreshSummary() runs at
  // the end.
  m_whenSummary = nullptr;
  if (m_expanded && m_pending) {
    auto* space = new QWidget(this);
    space->setObjectName(QStringLiteral("rule-card-pending"));
    const QMargins m = m_layout->contentsMargins();
    // The pending height is that of the whole card, so the header, the spacing and the margins
    // come off. For 400 with a header of 20 that is 400 - 20 - 10 - 10 - 12 = 348; an estimate
    // that is too small gives 0.
    space->setFixedHeight(std::max(0, m_pendingHeight - m_header->sizeHint().height() - m_layout->spacing() - m.top() -
                                          m.bottom()));
    m_body = space;
    m_layout->addWidget(space);
    if (isVisible()) space->show();
  } else if (m_expanded) {
    // A new part of a card already on screen stays hidden until it is full,
    // so its widgets are laid out once. A card not yet shown lays its part out
    // when it shows, at the width it gets then. Its rows are layouts, not
    // widgets: every widget more is one more to style and lay out.
    auto* body = new QWidget(this);
    m_body = body;
    const bool shown = isVisible();
    if (shown) body->hide();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Collects the controls that a locked rule disables. The active box, the name field and the
    // delete button are left out and stay usable.
    QList<QWidget*> lockable;

    // Rows keep the spacing a widget's own layout has.
    auto* firstRow = new QHBoxLayout;
    firstRow->setSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
    column->addLayout(firstRow);
    auto* active = new HalvixCheckbox(
        m_controller.isOn(), [this](bool on) { m_controller.setActive(on); changed(true); }, t.text(tx::devicesRulesActive),
        body);
    active->setObjectName(QStringLiteral("rule-card-active"));
    firstRow->addWidget(active);
    HalvixTextField::Options nameOptions;
    nameOptions.label = t.text(tx::devicesRulesNameLabel);
    auto* nameField = new HalvixTextField(nameOptions, body);
    nameField->setObjectName(QStringLiteral("rule-card-name"));
    nameField->setText(m_controller.name());
    // Relays out nothing, since a rebuild would replace this field under the user's cursor.
    nameField->setOnChanged([this](const QString& text) {
      m_controller.setName(text);
      changed(false);
    });
    firstRow->addWidget(nameField, 1);
    auto* remove = DeviceScreenParts::glyphButton(HalvixControlGlyph::close, t.text(tx::commonDelete), [this] {
      // Merely reports the row; taking the card away is left to the owner.
      if (onDelete) onDelete(m_row);
    }, body);
    remove->setObjectName(QStringLiteral("rule-card-delete"));
    firstRow->addWidget(remove);

    // Detector rules go without the section headings and without this second summary line.
    if (!m_controller.isDetector()) {
      column->addWidget(AlertRuleParts::plain(t.text(tx::devicesRulesWhenSection).toUpper(), AlertRuleParts::primaryText, 12,
                                              800, body));
      m_whenSummary = new SummaryLine(12, 400, true, body);
      m_whenSummary->setObjectName(QStringLiteral("rule-card-when-summary"));
      column->addWidget(m_whenSummary);
    }
    column->addLayout(conditionRow(body, lockable));

    auto* lists = new QVBoxLayout;
    lists->setSpacing(style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing));
    // A recipient editor appears just for a channel that is switched on, which is why the action
    // boxes below ask for a rebuild.
    if (m_controller.action("notify"))
      recipients(body, lists, lockable, "notifyUsers", t.text(tx::devicesRulesNotifyUsersLabel), t.text(tx::devicesRulesNotifyUsersHint));
    if (m_controller.action("email"))
      recipients(body, lists, lockable, "emailTo", t.text(tx::devicesRulesEmailRecipients), t.text(tx::devicesRulesEmailHint));
    if (m_controller.action("sms"))
      recipients(body, lists, lockable, "smsTo", t.text(tx::devicesRulesSmsRecipients), t.text(tx::devicesRulesSmsHint));
    column->addLayout(lists);

    if (!m_controller.isDetector())
      column->addWidget(AlertRuleParts::plain(t.text(tx::devicesRulesThenSection).toUpper(), AlertRuleParts::primaryText, 12,
                                              800, body));
    column->addLayout(actionSwitches(body, lockable));
    if (QWidget* warning = contactWarning(body)) column->addWidget(warning);
    if (m_controller.deviceActionEnabled()) column->addLayout(socketSection(body, lockable));
    // Done after every section has added its controls, so it also overrules what a section enabled
    // for itself.
    if (m_controller.locked())
      for (QWidget* control : std::as_const(lockable)) control->setEnabled(false);
    // Added once it is full, for the reason given at the top of this branch.
    m_layout->addWidget(body);
    if (shown) body->show();
  } else {
    // The old body is already set to be deleted, so the next rebuild() must not find it here.
    m_body = nullptr;
  }
  // Comes last because a new m_whenSummary is still blank and gets its text here.
  refreshSummary();
}

// Makes an input tied to one number of the rule. The key selects the number in the controller and
// also forms the object name, so "durationMin" gives "rule-card-durationMin".
QWidget* AlertRuleCard::numberField(QWidget* parent, const char* key, const QString& label) {
  HalvixTextField::Options options;
  options.label = label;
  options.keyboardType = Qt::ImhFormattedNumbersOnly;
  auto* field = new HalvixTextField(options, parent);
  field->setObjectName(name("rule-card-", key));
  const AppLocalizations& t = AppLocalizations::of(this);
  field->setText(m_controller.numberField(key, t.localeName()));
  // Checked at creation as well as on typing, so a rule that arrives with a bad number shows its
  // problem straight away.
  field->setErrorText(m_controller.numberProblem(t, key));
  field->setMinimumWidth(120);
  // The handler outlives this call, so it keeps its own copy of the key instead of the caller's
  // pointer.
  const QByteArray k(key);
  // Text is read with the locale it was shown in, so decimal signs match. The controller takes the
  // number first and the problem is asked for afterwards, so the message belongs to the new text.
  field->setOnChanged([this, k, field](const QString& text) {
    const AppLocalizations& texts = AppLocalizations::of(this);
    m_controller.setNumber(k.constData(), text, texts.localeName());
    field->setErrorText(m_controller.numberProblem(texts, k.constData()));
    changed(false);
  });
  return field;
}

// Lays out metric, operator and numbers in one wrapping row. The widgets belong to body from the
// start; the returned layout is placed by rebuild().
QLayout* AlertRuleCard::conditionRow(QWidget* body, QList<QWidget*>& lockable) {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* flow = new HalvixFlowLayout(8, 8);
  // Places a control and registers it for locking in one step, so neither can be forgotten.
  auto add = [&](QWidget* control) {
    flow->addWidget(control);
    lockable.append(control);
  };
  const QString metric = m_controller.metric();
  const QString op = m_controller.op();
  if (m_controller.isDetector()) {
    const auto& options = m_controller.inputs().metricOptions;
    QStringList labels;
    std::optional<int> selected;
    for (int i = 0; i < options.size(); ++i) {
      labels << detectorMetricOptionLabel(t, options.at(i));
      // The first option with the rule's metric is chosen if a key occurs twice. Without a match
      // nothing is selected.
      if (!selected && options.at(i).key == metric) selected = i;
    }
    auto* metrics = new HalvixDropdown(
        labels, selected,
        [this, options](int i) {
          // options was captured by value, so the index fits the labels of this dropdown. An index
          // outside the list passes an empty key.
          m_controller.chooseMetric(i >= 0 && i < options.size() ? options.at(i).key : QString());
          changed(true);
        },
        t.text(tx::devicesRulesConditionLabel), body);
    metrics->setObjectName(QStringLiteral("rule-card-metric"));
    add(metrics);
    // A yes-or-no metric needs no threshold, so it gets a choice of true or false and no number
    // field.
    if (m_controller.boolMetric()) {
      // Entry 1 stands for "isFalse"; any other operator, an empty one included, shows as entry 0.
      auto* when = new HalvixDropdown({t.text(tx::devicesDetectorIsTrue), t.text(tx::devicesDetectorIsFalse)}, op == u"isFalse" ? 1 : 0,
                                      [this](int i) {
                                        m_controller.chooseOperator(i == 1 ? "isFalse" : "isTrue");
                                        changed(true);
                                      },
                                      t.text(tx::devicesDetectorWhenLabel), body);
      when->setObjectName(QStringLiteral("rule-card-operator"));
      add(when);
    } else {
      auto* compare = new HalvixDropdown({t.text(tx::devicesRulesCondAbove), t.text(tx::devicesRulesCondBelow)}, op == u"below" ? 1 : 0,
                                         [this](int i) {
                                           m_controller.chooseOperator(i == 1 ? "below" : "above");
                                           changed(true);
                                         },
                                         t.text(tx::devicesRulesOperatorLabel), body);
      compare->setObjectName(QStringLiteral("rule-card-operator"));
      add(compare);
      add(numberField(body, "value", t.text(tx::devicesDetectorThreshold)));
    }
  } else {
    const bool humidity = metric == u"humidity";
    // The order has to match the labels given to the dropdown below: position 1 is humidity in
    // both. An unknown metric gives -1 and leaves the dropdown without a selection.
    const QStringList metricKeys = {QStringLiteral("temperature"), QStringLiteral("humidity")};
    const int m = int(metricKeys.indexOf(metric));
    auto* metrics = new HalvixDropdown({t.text(tx::devicesMetricTemperature), t.text(tx::devicesMetricHumidity)},
                                       m < 0 ? std::nullopt : std::optional<int>(m),
                                       [this, metricKeys](int i) {
                                         // value() returns an empty string for an index out of
                                         // range, where at() would not allow it.
                                         m_controller.chooseMetric(metricKeys.value(i));
                                         changed(true);
                                       },
                                       t.text(tx::devicesMetricLabel), body);
    metrics->setObjectName(QStringLiteral("rule-card-metric"));
    add(metrics);
    // Paired with the labels by position, like the metrics above.
    const QStringList ops = {QStringLiteral("above"), QStringLiteral("below"), QStringLiteral("outside")};
    const int o = int(ops.indexOf(op));
    auto* compare = new HalvixDropdown({t.text(tx::devicesRulesCondAbove), t.text(tx::devicesRulesCondBelow), t.text(tx::devicesTempCondOutside)},
                                       o < 0 ? std::nullopt : std::optional<int>(o),
                                       [this, ops](int i) {
                                         m_controller.chooseOperator(ops.value(i));
                                         changed(true);
                                       },
                                       t.text(tx::devicesRulesConditionLabel), body);
    compare->setObjectName(QStringLiteral("rule-card-operator"));
    add(compare);
    // "outside" is a range and needs two limits, while the other operators need one. The labels
    // also name percent or Celsius, so a change of metric calls for a rebuild too.
    if (op == u"outside") {
      add(numberField(body, "min", humidity ? t.text(tx::devicesTempMinPercent) : t.text(tx::devicesTempMinCelsius)));
      add(numberField(body, "max", humidity ? t.text(tx::devicesTempMaxPercent) : t.text(tx::devicesTempMaxCelsius)));
    } else {
      add(numberField(body, "value", humidity ? t.text(tx::devicesTempThresholdPercent) : t.text(tx::devicesTempThresholdCelsius)));
    }
  }
  // Asked for with each kind of rule, so it stands outside both branches.
  add(numberField(body, "durationMin", t.text(tx::devicesRulesSustainLabel)));
  return flow;
}

// Adds a caption, one chip for each stored recipient and an entry field for the list named by the
// key. Return in the field adds what was typed; a press on a chip removes that recipient.
void AlertRuleCard::recipients(QWidget* body, QBoxLayout* into, QList<QWidget*>& lockable, const char* list,
                               const QString& caption, const QString& hint) {
  const bool locked = m_controller.locked();
  into->addWidget(AlertRuleParts::plain(caption, AlertRuleParts::mutedText, 12, 600, body));
  const QStringList items = m_controller.recipients(list);
  if (!items.isEmpty()) {
    auto* flow = new HalvixFlowLayout(6, 6);
    const QByteArray k(list);
    for (int i = 0; i < items.size(); ++i) {
      std::function<void()> remove;
      // A locked card's chips get an empty function and no cross. The index is the recipient's
      // position when the chip was made, so a removal is followed by a rebuild that numbers the
      // chips afresh.
      if (!locked) remove = [this, k, i] {
          m_controller.removeRecipient(k.constData(), i);
          changed(true);
        };
      auto* chip = new HalvixChip(locked ? items.at(i) : items.at(i) + QStringLiteral("  ✕"), HalvixTone::neutral, false,
                                  std::move(remove), body);
      chip->setObjectName(name("rule-card-chip-", list));
      flow->addWidget(chip);
      lockable.append(chip);
    }
    into->addLayout(flow);
  }
  HalvixTextField::Options options;
  options.hint = hint;
  auto* field = new HalvixTextField(options, body);
  field->setObjectName(name("rule-card-field-", list));
  // Typing clears the last refusal, so the message does not stand beside a text it no longer
  // describes.
  field->setOnChanged([field](const QString&) { field->setErrorText(std::nullopt); });
  // Return is handled just when the editor is a single-line one; with another kind the cast gives
  // null and nothing is connected.
  if (auto* edit = qobject_cast<QLineEdit*>(field->editor())) {
    const QByteArray k(list);
    connect(edit, &QLineEdit::returnPressed, this, [this, edit, field, k] {
      // Copied before the controller is called, so it does not depend on the editor keeping its
      // text.
      const QString typed = edit->text();
      const AppLocalizations& texts = AppLocalizations::of(this);
      // What is refused stays in the field, with the reason under it.
      switch (m_controller.addRecipient(k.constData(), typed)) {
        // Return on a blank field is ignored without a message.
        case AlertRuleCardController::RecipientProblem::blank: return;
        case AlertRuleCardController::RecipientProblem::notEmail:
          field->setErrorText(texts.text(tx::devicesRulesRecipientNotEmail));
          return;
        case AlertRuleCardController::RecipientProblem::notPhone:
          field->setErrorText(texts.text(tx::devicesRulesRecipientNotPhone));
          return;
        case AlertRuleCardController::RecipientProblem::none: break;
      }
      // Reached just when the recipient was accepted; the rebuild then shows its chip and an empty
      // field.
      changed(true);
    });
  }
  into->addWidget(field);
  lockable.append(field);
}

// Makes one checkbox for each thing the rule can do. Ticking one rebuilds the body, since
// recipients, the contact warning and the socket choice depend on them.
QLayout* AlertRuleCard::actionSwitches(QWidget* body, QList<QWidget*>& lockable) {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* flow = new HalvixFlowLayout(14, 6);
  struct Switch {
    const char* key;
    QString label;
  };
  // The keys are the ones rebuild() passes to action(), so both places must use the same spelling:
  // ticking "sms" is what brings up the smsTo list.
  const QList<Switch> switches = {{"alarm", t.text(tx::devicesRulesSoundAlarm)},
                                  {"notify", t.text(tx::devicesRulesNotifyMe)},
                                  {"sms", t.text(tx::devicesRulesTextMe)},
                                  {"email", t.text(tx::devicesRulesEmailMe)}};
  for (const Switch& s : switches) {
    const QByteArray k(s.key);
    auto* box = new HalvixCheckbox(
        m_controller.action(s.key),
        [this, k](bool on) {
          m_controller.setAction(k.constData(), on);
          changed(true);
        },
        s.label, body);
    box->setObjectName(name("rule-card-", s.key));
    if (k == "alarm") box->setToolTip(t.text(tx::devicesRulesSoundAlarmTooltip));
    flow->addWidget(box);
    lockable.append(box);
  }
  // Kept out of the loop because the device action has its own getter and setter in the
  // controller.
  auto* device = new HalvixCheckbox(
      m_controller.deviceActionEnabled(),
      [this](bool on) {
        m_controller.setDeviceActionEnabled(on);
        changed(true);
      },
      t.text(tx::devicesRulesPerformDeviceAction), body);
  device->setObjectName(QStringLiteral("rule-card-device-action"));
  flow->addWidget(device);
  lockable.append(device);
  return flow;
}

// Returns null unless text or email is switched on and the controller also reports a contact
// problem. With sms on, email off and a problem reported, the box appears; with both off it does
// not, whatever the controller says.
QWidget* AlertRuleCard::contactWarning(QWidget* parent) {
  if (!(m_controller.action("sms") || m_controller.action("email")) || !m_controller.contactWarning()) return nullptr;
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* box = new WarningBox(parent);
  box->setObjectName(QStringLiteral("rule-card-warning"));
  auto* row = new QVBoxLayout(box);
  row->setContentsMargins(12, 10, 12, 10);
  auto* text = new WrappedNote(t.text(tx::devicesRulesContactWarning), box);
  text->setObjectName(QStringLiteral("rule-card-warning-text"));
  // Set after the text is made; the font change clears any widths measured before it.
  DeviceScreenParts::styled(text, AlertRuleParts::mainText, 13, 400);
  row->addWidget(text);
  // Not added to the lockable controls, so the way to the account stays open on a locked rule.
  auto* go = new HalvixButton(t.text(tx::devicesRulesGoToAccount), [this] {
    if (onGoToAccount) onGoToAccount();
  }, HalvixButtonVariant::secondary, HalvixButtonSize::sm, box);
  go->setObjectName(QStringLiteral("rule-card-go-account"));
  row->addWidget(go, 0, Qt::AlignLeading);
  return box;
}

// Lets the user pick a socket and whether to switch it on or off. It is called just while the
// device action is enabled.
QLayout* AlertRuleCard::socketSection(QWidget* body, QList<QWidget*>& lockable) {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* column = new QVBoxLayout;
  column->setSpacing(style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing));
  auto* flow = new HalvixFlowLayout(8, 8);
  const auto& sockets = m_controller.inputs().sockets;
  QStringList labels;
  // One label for each socket in the same order, so a dropdown index is also an index into
  // sockets.
  for (const AlertRuleSocket& s : sockets) labels << s.deviceName + QStringLiteral(" — ") + s.socketName;
  const int selected = m_controller.selectedSocket();
  auto* picker = new HalvixDropdown(
      labels, selected < 0 ? std::nullopt : std::optional<int>(selected),
      [this, sockets](int i) {
        // An index outside the list is ignored here and leaves the rule as it was, unlike the
        // detector's metric picker, which passes an empty key.
        if (i < 0 || i >= sockets.size()) return;
        m_controller.chooseSocket(AlertRuleCardController::socketKey(sockets.at(i)));
        changed(true);
      },
      t.text(tx::devicesRulesSocketLabel), body);
  picker->setObjectName(QStringLiteral("rule-card-socket"));
  // The entries exist once the dropdown is made, so the icons are added by position afterwards.
  for (int i = 0; i < sockets.size(); ++i) picker->combo()->setItemIcon(i, socketGlyph(sockets.at(i).icon));
  // With no sockets there is nothing to pick. A locked rule disables the picker later even if
  // there are some.
  picker->setEnabled(!sockets.isEmpty());
  picker->setMinimumWidth(220);
  flow->addWidget(picker);
  lockable.append(picker);
  // Anything but "off" shows as on, which is entry 0.
  const bool off = m_controller.deviceActionOnOff() == u"off";
  auto* onOff = new HalvixDropdown({t.text(tx::devicesRulesTurnOn), t.text(tx::devicesRulesTurnOff)}, off ? 1 : 0,
                                   [this](int i) {
                                     m_controller.chooseOnOff(i == 1 ? "off" : "on");
                                     changed(true);
                                   },
                                   t.text(tx::devicesRulesActionLabel), body);
  onOff->setObjectName(QStringLiteral("rule-card-on-off"));
  flow->addWidget(onOff);
  lockable.append(onOff);
  column->addLayout(flow);
  // Reminds the user while no socket is chosen. chooseSocket() is followed by a rebuild, which
  // tests this again.
  if (m_controller.deviceActionKey().isEmpty()) {
    QLabel* missing = AlertRuleParts::plain(t.text(tx::devicesRulesSelectSocket), AlertRuleParts::alertText, 12, 600, body);
    missing->setObjectName(QStringLiteral("rule-card-select-socket"));
    column->addWidget(missing);
  }
  return column;
}
