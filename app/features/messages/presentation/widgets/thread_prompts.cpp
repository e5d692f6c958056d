/*
 * Asks the conversation's questions: how far a deletion reaches, whether to go through with it,
 * and where an attachment comes from; it also shows a message's details. Each prompt is a
 * coroutine that hands its content to the overlay presenter, the dialog or the bottom sheet,
 * waits, and turns the value given to `close` into a typed result. Cancelling travels as an
 * invalid QVariant or an empty optional and ends as nullopt or false. Labels and buttons carry
 * object names, by which some are found again to be hidden.
 */
#include "features/messages/presentation/widgets/thread_prompts.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/shared/utils/clock_text.h"
#include "features/messages/data/dm_message_merge.h"
#include "features/messages/data/dm_row_values.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QEnterEvent>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace ThreadPrompts {

namespace {

const AppLocalizations& promptTexts(const QWidget* w) { return AppLocalizations::of(w); }

// The design's dialog panel without its own button row: the content's
// buttons answer.
QWidget* optionsPanel(const QString& title, QWidget* content) {
  // Built with an empty confirm label and a callback that does nothing, since the panel's own
  // buttons are hidden right after. They are found by object name; one that is not there is
  // skipped.
  QWidget* panel = HalvixDialog::buildPanel(title, content, QString(), {}, [](bool) {});
  for (const char* name : {"halvix-dialog-cancel", "halvix-dialog-confirm"})
    if (auto* b = panel->findChild<QWidget*>(QLatin1String(name))) b->hide();
  return panel;
}

// The object name identifies the button in the widget tree; `pressed` usually closes the overlay
// with this choice's value.
HalvixButton* answer(QWidget* parent, const QString& label, HalvixButtonVariant variant, const char* name,
                     std::function<void()> pressed) {
  auto* b = new HalvixButton(label, std::move(pressed), variant, HalvixButtonSize::md, parent);
  b->setObjectName(QLatin1String(name));
  // The choices stand one under another, as wide as the dialog.
  b->setSizePolicy(QSizePolicy::Expanding, b->sizePolicy().verticalPolicy());
  return b;
}

QLabel* plain(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  // By default a QLabel guesses whether its text is rich text. Plain format shows characters such
  // as < and & as they are.
  l->setTextFormat(Qt::PlainText);
  return l;
}

// One source of the attachment sheet: its mark in a tinted circle, then its name.
class SourceTile : public QAbstractButton {
public:
  SourceTile(AttachmentSource source, const QString& label, std::function<void()> chosen, QWidget* parent)
      : QAbstractButton(parent), m_source(source) {
    // The button's text is not painted by the base class here; paintEvent() reads it back through
    // text().
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    // Reachable by Tab as well as by click; QAbstractButton then emits clicked for the keyboard
    // too, so one connection covers both.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [chosen = std::move(chosen)] { chosen(); });
  }
  QSize sizeHint() const override { return {280, 56}; }

protected:
  void enterEvent(QEnterEvent* event) override {
    QAbstractButton::enterEvent(event);
    // The highlight depends on underMouse(), so entering and leaving each ask for a repaint.
    update();
  }
  void leaveEvent(QEvent* event) override {
    QAbstractButton::leaveEvent(event);
    update();
  }
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Hover, keyboard focus and a held press share one highlight, inset by 2 at top and bottom so
    // that neighbouring tiles' highlights do not touch.
    if (underMouse() || hasFocus() || isDown()) {
      p.setPen(Qt::NoPen);
      p.setBrush(c.surfaceAlt);
      p.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, -2), 12, 12);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // 12 from the leading edge: in a 280 wide tile the circle starts at x = 12 left to right and
    // at 228 right to left.
    const QRectF circle(rtl ? width() - 12 - 40 : 12, (height() - 40) / 2.0, 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(c.primarySoft);
    p.drawEllipse(circle);
    // Ten off each side of the 40 pixel circle leaves a 20 pixel square for the mark.
    drawMark(p, circle.adjusted(10, 10, -10, -10), c.accent);
    QFont f = font();
    HalvixTextScale::apply(f, 15);
    f.setWeight(QFont::Medium);
    p.setFont(f);
    p.setPen(c.text);
    // The label keeps 16 from the circle and 12 from the far edge. In a 280 wide tile it runs from
    // 68 to 268 left to right and from 12 to 212 right to left, 200 wide both ways.
    const QRectF label = rtl ? QRectF(12, 0, circle.left() - 28, height()) : QRectF(circle.right() + 16, 0, width() - circle.right() - 28, height());
    // The side has already been chosen for the layout direction; without AlignAbsolute Qt would
    // mirror it a second time right to left. A label too long for the space ends in an ellipsis.
    p.drawText(label, (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(text(), Qt::ElideRight, int(label.width())));
  }

private:
  // Four sources use an icon file tinted in `color` and return. The gallery leaves the switch and
  // is drawn by hand below, in the same box.
  void drawMark(QPainter& p, const QRectF& box, const QColor& color) const {
    const qreal dpr = devicePixelRatioF();
    const auto asset = [&](const char* name) {
      p.drawPixmap(box.toRect(), HalvixGlyphs::svg(QString::fromLatin1(name), int(box.width()), color, dpr));
    };
    switch (m_source) {
      case AttachmentSource::camera: asset("assets/icons/camera.svg"); return;
      case AttachmentSource::video: asset("assets/icons/play-circle.svg"); return;
      case AttachmentSource::audio: asset("assets/icons/mic.svg"); return;
      case AttachmentSource::file: asset("assets/icons/folder.svg"); return;
      case AttachmentSource::gallery: break;
    }
    // A picture: a frame with a hill and a sun.
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Pulled in from the box so that the 1.8 wide stroke does not spill far over its edge.
    p.drawRoundedRect(box.adjusted(0.5, 1.5, -0.5, -1.5), 3, 3);
    QPainterPath hill;
    hill.moveTo(box.left() + 2, box.bottom() - 3);
    // The peak and the dip are fractions of the box, at (8, 10) and (13, 14) in a 20 pixel one,
    // while the feet stay a fixed 2 from the sides.
    hill.lineTo(box.left() + box.width() * 0.4, box.top() + box.height() * 0.5);
    hill.lineTo(box.left() + box.width() * 0.65, box.bottom() - box.height() * 0.3);
    hill.lineTo(box.right() - 2, box.bottom() - 3);
    p.drawPath(hill);
    p.drawEllipse(QPointF(box.right() - box.width() * 0.28, box.top() + box.height() * 0.32), 1.8, 1.8);
  }

  AttachmentSource m_source;
};

}  // namespace

QString infoTime(const QDateTime& at) {
  return ClockText::dateTime(at);
}

// Takes the title by value, because the coroutine is suspended while the prompt is open and a
// reference to the caller's string might not last that long. The result is nullopt unless one of
// the two scopes was pressed.
QCoro::Task<std::optional<DeleteScope>> chooseDeleteScope(QWidget* context, QString title) {
  HalvixOverlayPresenter::Request request;
  request.name = QStringLiteral("thread-delete-scope");
  // The builder holds its own copies of the context pointer and the title, as the request is moved
  // into the presenter.
  request.build = [context, title](const HalvixOverlayPresenter::Close& close) {
    const AppLocalizations& t = promptTexts(context);
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(answer(box, t.text(tx::msgDeleteForMe), HalvixButtonVariant::secondary, "thread-delete-for-me",
                             [close] { close(QStringLiteral("me")); }));
    column->addWidget(answer(box, t.text(tx::msgDeleteForEveryone), HalvixButtonVariant::danger, "thread-delete-for-everyone",
                             [close] { close(QStringLiteral("everyone")); }));
    // An invalid QVariant turns into an empty string, which matches neither scope below and so
    // counts as no choice.
    column->addWidget(answer(box, t.text(tx::commonCancel), HalvixButtonVariant::ghost, "thread-delete-cancel",
                             [close] { close(QVariant()); }));
    return optionsPanel(title, box);
  };
  const QVariant chosen = co_await HalvixOverlayPresenter::instance().present(context, std::move(request));
  // These strings must match the ones the buttons pass to `close`; a mismatch would silently read
  // as a cancel.
  if (chosen.toString() == QLatin1String("me")) co_return DeleteScope::forMe;
  if (chosen.toString() == QLatin1String("everyone")) co_return DeleteScope::forEveryone;
  co_return std::nullopt;
}

// The count goes into the title's text only; nothing is deleted here, the caller acts on the
// answer.
QCoro::Task<bool> confirmDeleteForMe(QWidget* context, int count) {
  const AppLocalizations& t = promptTexts(context);
  HalvixDialog::Options options;
  options.confirmVariant = HalvixButtonVariant::danger;
  const std::optional<bool> yes = co_await HalvixDialog::show<bool>(
      context, t.text(tx::msgDeleteForMeTitle, count), plain(t.text(tx::msgDeleteForMeBody), nullptr), t.text(tx::msgDeleteForMe), options);
  // A dialog that ends without an answer counts as no.
  co_return yes.value_or(false);
}

// Builds a two-column grid, label and value, from the message's map. Sent, delivered and read are
// always there, and edited is added only when it has a time. Texts and colours are looked up
// without a widget, as the box has no parent yet.
QWidget* buildMessageInfo(const QVariantMap& row) {
  const AppLocalizations& t = promptTexts(nullptr);
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("thread-message-info"));
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(10);
  const HalvixColors c = hv(nullptr);
  // The next free grid row. `add` captures it by reference and advances it, so the order of the
  // calls is the order on screen.
  int line = 0;
  const auto add = [&](const char* name, const QString& label, const QString& value, std::optional<QColor> color) {
    QLabel* l = plain(label, box);
    QLabel* v = plain(value, box);
    v->setObjectName(QLatin1String(name));
    // Without a colour the value keeps the label's usual one; only a state that has been reached
    // is tinted.
    if (color) v->setStyleSheet(QStringLiteral("color: %1").arg(color->name()));
    grid->addWidget(l, line, 0);
    grid->addWidget(v, line, 1, Qt::AlignTrailing);
    ++line;
  };
  add("thread-info-sent", t.text(tx::msgInfoSent), infoTime(dmMessageTimestamp(row.value(QStringLiteral("timestamp")))),
      std::nullopt);
  // A missing key converts to false, so a row without these flags shows as not yet delivered and
  // not yet read.
  const bool delivered = row.value(QStringLiteral("isDelivered")).toBool();
  const bool read = row.value(QStringLiteral("isRead")).toBool();
  add("thread-info-delivered", t.text(tx::msgInfoDelivered), delivered ? t.text(tx::commonYes) : t.text(tx::msgInfoNotYet),
      delivered ? std::optional<QColor>(c.success) : std::nullopt);
  add("thread-info-read", t.text(tx::msgInfoRead), read ? t.text(tx::commonYes) : t.text(tx::msgInfoNotYet),
      read ? std::optional<QColor>(QColor(80, 170, 255)) : std::nullopt);
  // A missing or unreadable edit time yields no value, and the line is then left out rather than
  // shown blank.
  if (const auto edited = DmRow::parseIso(DmRow::text(row.value(QStringLiteral("editedAt")))))
    add("thread-info-edited", t.text(tx::msgEdited), infoTime(*edited), std::nullopt);
  return box;
}

// The map is taken by value and copied into the builder, so it does not depend on the caller's map
// while the panel is open.
QCoro::Task<> showMessageInfo(QWidget* context, QVariantMap row) {
  HalvixOverlayPresenter::Request request;
  request.name = QStringLiteral("thread-message-info");
  request.build = [context, row](const HalvixOverlayPresenter::Close& close) {
    const AppLocalizations& t = promptTexts(context);
    // The confirm button serves as the close button and the cancel button is hidden. Either answer
    // closes with an invalid value, since there is nothing to choose.
    QWidget* panel = HalvixDialog::buildPanel(t.text(tx::msgActionMessageInfo), buildMessageInfo(row), t.text(tx::msgClose), {},
                                              [close](bool) { close(QVariant()); });
    if (auto* cancel = panel->findChild<QWidget*>(QStringLiteral("halvix-dialog-cancel"))) cancel->hide();
    return panel;
  };
  (void)co_await HalvixOverlayPresenter::instance().present(context, std::move(request));
}

QCoro::Task<std::optional<AttachmentSource>> chooseAttachmentSource(QWidget* context) {
  auto sheet = [context](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    const AppLocalizations& t = promptTexts(context);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("thread-attach-sources"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // The order here is the order of the tiles, independent of the enum's own values.
    const std::pair<AttachmentSource, QString> sources[] = {
        {AttachmentSource::gallery, t.text(tx::msgAttachPhoto)}, {AttachmentSource::camera, t.text(tx::msgAttachCamera)},
        {AttachmentSource::video, t.text(tx::msgAttachVideo)},   {AttachmentSource::audio, t.text(tx::msgAttachAudio)},
        {AttachmentSource::file, t.text(tx::msgAttachFile)},
    };
    for (const auto& [source, label] : sources) {
      // The source travels through QVariant as an int and is cast back at the end. The same number
      // ends the tile's object name, so renumbering the enum changes those names as well.
      const int value = int(source);
      auto* tile = new SourceTile(source, label, [close, value] { close(value); }, box);
      tile->setObjectName(QStringLiteral("thread-attach-%1").arg(value));
      column->addWidget(tile);
    }
    return box;
  };
  const std::optional<QVariant> picked = co_await HalvixBottomSheet::show<QVariant>(context, sheet, QString());
  // Both forms of no choice are caught before the conversion: toInt() on an invalid value gives 0,
  // which would otherwise be cast to a source nobody picked.
  if (!picked || !picked->isValid()) co_return std::nullopt;
  co_return AttachmentSource(picked->toInt());
}

}  // namespace ThreadPrompts
