/*
 * Shows one line as a card with icon, names, status chip, remote number and the controls that fit
 * its state. The constructor lays out fixed slots, and render() fills them from m_line. Controls
 * are rebuilt only when the state differs from m_controlsFor or restyle() has reset it, so other
 * changes leave the number field alone. The typed number is held in m_number, outside the
 * controls, and so outlives each rebuild. Presses go out through the callbacks and do not touch
 * m_line; the new state comes in through setLine().
 */
#include "features/phone_lines/presentation/widgets/phone_line_tile.h"

#include "core/design_system/halvix_card.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/ext.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

const QString kCallIcon = QStringLiteral("assets/icons/call.svg");
const QString kDeviceIcon = QStringLiteral("assets/icons/device.svg");
const QString kHangUpIcon = QStringLiteral("assets/icons/call-end.svg");

QIcon phoneTileSvgIcon(const QString& asset) { return QIcon(HalvixGlyphs::svg(asset, 48, Qt::black, 1.0)); }

struct PhoneStatusLook {
  HalvixTone tone;
  QString label;
  QIcon icon;
};

// The status chip of each state.
PhoneStatusLook phoneStatusLook(PhoneLineState state, const AppLocalizations& t) {
  switch (state) {
    case PhoneLineState::idle:
      return {HalvixTone::success, t.text(tx::commPhoneStatusReady), HalvixGlyphs::icon(HalvixGlyph::checkCircle)};
    case PhoneLineState::ringing:
      return {HalvixTone::warning, t.text(tx::commPhoneStatusRinging), HalvixGlyphs::icon(HalvixGlyph::bell)};
    case PhoneLineState::inCall:
      return {HalvixTone::info, t.text(tx::extCompanyInCall), phoneTileSvgIcon(kCallIcon)};
    case PhoneLineState::offline:
      return {HalvixTone::neutral, t.text(tx::commPhoneStatusOffline), HalvixGlyphs::icon(HalvixGlyph::close)};
  }
  // Reached only by a value outside the enumerators: a neutral chip with no text or icon.
  return {HalvixTone::neutral, {}, {}};
}

HalvixButton* phoneTileButton(const char* name, const QString& label, std::function<void()> onPressed,
                              HalvixButtonVariant variant, const QString& asset) {
  auto* button = new HalvixButton(label, std::move(onPressed), variant, HalvixButtonSize::md);
  button->setObjectName(QString::fromLatin1(name));
  button->setIcon(phoneTileSvgIcon(asset));
  // Suits the answer, decline and hang-up buttons, which fill their row; the call button switches
  // this off again.
  button->setFullWidth(true);
  return button;
}

}  // namespace

PhoneLineTile::PhoneLineTile(PhoneLine line, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), m_line(std::move(line)), m_callbacks(std::move(callbacks)) {
  // Set once from the first line, so a tile has to stay with one line id. The screen keeps to this
  // by reusing tiles by id.
  setObjectName(QStringLiteral("phone-line-tile-") + m_line.id);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  m_icon = new QLabel;
  m_icon->setObjectName(QStringLiteral("phone-line-icon"));
  m_icon->setFixedSize(40, 40);
  m_icon->setAlignment(Qt::AlignCenter);
  header->addWidget(m_icon, 0, Qt::AlignTop);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  m_label = new HalvixTextLabel;
  m_label->setObjectName(QStringLiteral("phone-line-label"));
  m_adapter = new HalvixTextLabel;
  m_adapter->setObjectName(QStringLiteral("phone-line-adapter"));
  names->addWidget(m_label);
  names->addWidget(m_adapter);
  header->addLayout(names, 1);
  // An empty holder: render() puts a new chip in it each time, without disturbing the header
  // around it.
  m_chipSlot = new QWidget;
  auto* chipRow = new QHBoxLayout(m_chipSlot);
  chipRow->setContentsMargins(0, 0, 0, 0);
  header->addWidget(m_chipSlot, 0, Qt::AlignTop);
  column->addLayout(header);

  m_remote = new HalvixTextLabel;
  m_remote->setObjectName(QStringLiteral("phone-line-remote"));
  m_remote->setWordWrap(true);
  column->addWidget(m_remote);

  m_controlsSlot = new QVBoxLayout;
  m_controlsSlot->setContentsMargins(0, 0, 0, 0);
  column->addLayout(m_controlsSlot);

  auto* card = new HalvixCard(content);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(card);

  // Each edit of the number decides anew whether the call button can act. The connection is to the
  // tile's own model, so it needs no renewing when the field is rebuilt.
  connect(&m_number, &ChangeNotifier::changed, this, [this] { updateCallButton(); });
  // Ends in render(), so the first picture takes the same path as a later theme or language
  // change.
  restyle();
}

PhoneLineTile::~PhoneLineTile() = default;

void PhoneLineTile::setLine(const PhoneLine& line) {
  // The screen passes every kept tile its line on each render; an equal line ends here and spares
  // making the chip again.
  if (line == m_line) return;
  m_line = line;
  render();
}

void PhoneLineTile::restyle() {
  const HalvixColors c = hv(this);
  HalvixPaint::styleLabel(m_label, HalvixPaint::font(QStringLiteral("Inter"), QFont::Bold, 15), c.text);
  HalvixPaint::styleLabel(m_adapter, HalvixPaint::font(QStringLiteral("Inter"), QFont::Normal, 12), c.textMuted);
  HalvixPaint::styleLabel(m_remote, HalvixPaint::font(QStringLiteral("Inter"), QFont::Medium, 13), c.text);
  // HexArgb keeps the alpha part in the colour's text; the default form would drop it and paint
  // the tint solid.
  m_icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;")
                            .arg(HalvixPaint::withAlpha(c.primary, 0.12).name(QColor::HexArgb)));
  // The language may have changed: every text and control is made again.
  m_controlsFor.reset();
  render();
}

void PhoneLineTile::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const bool ringing = m_line.state == PhoneLineState::ringing;
  // The device pixel ratio goes along so that the icon can be drawn for the screen's density.
  m_icon->setPixmap(HalvixGlyphs::svg(ringing ? kCallIcon : kDeviceIcon, 22, c.primary, devicePixelRatioF()));
  m_label->setText(m_line.label);
  m_adapter->setText(m_line.adapter);

  const PhoneStatusLook look = phoneStatusLook(m_line.state, t);
  auto* chip = new HalvixChip(look.label, look.tone, true);
  chip->setObjectName(QStringLiteral("phone-line-status"));
  chip->setIcon(look.icon);
  auto* chipRow = m_chipSlot->layout();
  // Taking an item from a layout does not delete its widget, so the old chip and its item are each
  // deleted. Without this every render would leave one more chip in the header.
  while (QLayoutItem* item = chipRow->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  chipRow->addWidget(chip);

  const QString remote = m_line.remoteNumber.value_or(QString());
  // A number counts only while the line rings or is in a call. An idle line that still carries one
  // shows nothing, and a busy line with an absent or empty number hides the row as well.
  if (m_line.isBusy() && !remote.isEmpty()) {
    m_remote->setText(ringing ? t.text(tx::commPhoneIncomingFrom, remote) : t.text(tx::commPhoneInCallWith, remote));
    m_remote->show();
  } else {
    m_remote->clear();
    m_remote->hide();
  }
  // An empty m_controlsFor differs from every state, so the first render and each restyle() build
  // the controls. A change of label or number alone skips this, which keeps the cursor in the
  // field.
  if (m_controlsFor != m_line.state) buildControls();
  // Needed after buildControls(), which makes the call button without a handler.
  updateCallButton();
}

void PhoneLineTile::buildControls() {
  // The old controls may be the button being pressed right now: they go later.
  // The keyboard stays in the tile when it was on them.
  QWidget* focused = QApplication::focusWidget();
  // Read before the old controls are hidden, because hiding a focused widget takes the focus away
  // from it.
  const bool hadFocus = m_controls && focused && m_controls->isAncestorOf(focused);
  if (m_controls) {
    m_controlsSlot->removeWidget(m_controls);
    m_controls->hide();
    m_controls->deleteLater();
  }
  // The old button lives on until its deferred deletion, so this pointer would not be null yet.
  // Cleared, it keeps updateCallButton() off that button when the new state has none.
  m_call.clear();
  m_controlsFor = m_line.state;
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* controls = new QWidget;
  controls->setObjectName(QStringLiteral("phone-line-controls"));
  auto* row = new QHBoxLayout(controls);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  const QPointer<PhoneLineTile> self(this);
  switch (m_line.state) {
    case PhoneLineState::ringing:
      row->addWidget(phoneTileButton("phone-line-answer", t.text(tx::commCallAnswer), [self] {
        if (self && self->m_callbacks.answer) self->m_callbacks.answer();
      }, HalvixButtonVariant::primary, kCallIcon), 1);
      // Declining uses the hang-up callback, since the gateway's hangup both refuses a ring and
      // ends a call.
      row->addWidget(phoneTileButton("phone-line-decline", t.text(tx::commCallDecline), [self] {
        if (self && self->m_callbacks.hangup) self->m_callbacks.hangup();
      }, HalvixButtonVariant::danger, kHangUpIcon), 1);
      break;
    case PhoneLineState::inCall:
      row->addWidget(phoneTileButton("phone-line-hangup", t.text(tx::extCompanyHangUp), [self] {
        if (self && self->m_callbacks.hangup) self->m_callbacks.hangup();
      }, HalvixButtonVariant::danger, kHangUpIcon), 1);
      break;
    case PhoneLineState::idle:
    case PhoneLineState::offline: {
      // Both states show the same field and button. Offline disables the field and adds a caption,
      // and updateCallButton() leaves the button without a handler.
      const bool offline = m_line.state == PhoneLineState::offline;
      HalvixPhoneField::Options options;
      options.mobileRequired = false;
      options.enabled = !offline;
      if (offline) options.caption = t.text(tx::commPhoneLineOffline);
      // The new field works on the tile's m_number, so a number typed before a call is there again
      // when the line returns to idle.
      auto* field = new HalvixPhoneField(&m_number, options);
      row->addWidget(field, 1);
      m_call = phoneTileButton("phone-line-call", t.text(tx::commPhoneCall), {}, HalvixButtonVariant::primary, kCallIcon);
      // Leaves the button at its own width, so that the field with its stretch of 1 takes the rest
      // of the row.
      m_call->setFullWidth(false);
      row->addWidget(m_call, 0, Qt::AlignTop);
      break;
    }
  }
  m_controlsSlot->addWidget(controls);
  m_controls = controls;
  // The focus goes to the number input if there is one, else to the first button. After Answer is
  // pressed with the focus on it, the line changes to inCall and the focus lands on the hang-up
  // button; once the call ends and the line is idle, it lands in the number input.
  if (hadFocus) {
    auto* field = controls->findChild<HalvixPhoneField*>();
    QWidget* next = field ? static_cast<QWidget*>(field->nationalInput()) : controls->findChild<HalvixButton*>();
    if (next) next->setFocus(Qt::OtherFocusReason);
  }
}

void PhoneLineTile::updateCallButton() {
  // Ringing and in-call controls have no call button, yet render() and edits of the number come
  // here in every state.
  if (!m_call) return;
  // Spaces alone do not count as a number: "  " trims to nothing and gives the button an empty
  // handler.
  const bool enabled = m_line.state == PhoneLineState::idle && !m_number.value().trimmed().isEmpty();
  const QPointer<PhoneLineTile> self(this);
  m_call->setOnPressed(enabled ? std::function<void()>([self] {
    if (self) self->dialNumber();
  })
                               : std::function<void()>());
}

void PhoneLineTile::dialNumber() {
  // Read when pressed, so the handler carries no copy of the number that could grow old. The
  // number is not cleared afterwards.
  const QString number = m_number.value().trimmed();
  if (!number.isEmpty() && m_callbacks.dial) m_callbacks.dial(number);
}
