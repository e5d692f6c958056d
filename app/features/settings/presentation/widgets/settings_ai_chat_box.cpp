/*
 * Runs a small chat in which one request at a time goes to the shared turn runner and the answer
 * comes back as a bubble. The messages and the expanded and busy flags are the lasting state;
 * rebuild throws the widgets away and makes them again from it, so the pointers to panel parts are
 * null while those parts don't exist. A turn stores the user's message, marks the box busy, waits
 * for the runner, then stores the answer, frees the box and emits the names of the applied
 * actions.
 */
#include "features/settings/presentation/widgets/settings_ai_chat_box.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/settings/presentation/widgets/settings_turn_runner.h"
#include "l10n/keys/settings.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The header: the whole strip toggles the panel, by pointer, keyboard or
// screen reader, which hears it as a button that expands.
class ChatBoxHeader final : public QWidget, public HalvixAccessibleControl {
  Q_OBJECT
public:
  ChatBoxHeader(std::function<void()> onTap, std::function<bool()> expanded, QWidget* parent = nullptr)
      : QWidget(parent), m_onTap(std::move(onTap)), m_expanded(std::move(expanded)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
  }
  HalvixAccessibleState accessibleState() const override {
    HalvixAccessibleState s;
    s.role = QAccessible::Button;
    s.name = accessibleName();
    s.expandable = true;
    // Asked at the moment of reading, so the box's own flag stays the only copy of the state.
    s.expanded = m_expanded && m_expanded();
    return s;
  }
  void accessibleActivate() override {
    if (m_onTap) m_onTap();
  }

protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A release outside the strip does nothing, so a press can be cancelled by dragging away.
    if (rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_onTap) {
      m_onTap();
      return;
    }
    // Other keys go to the base class, which ignores them and so lets the parent widget have them.
    QWidget::keyPressEvent(event);
  }

private:
  std::function<void()> m_onTap;
  std::function<bool()> m_expanded;
};

// The round badge with the sparkle on the brand gradient.
class ChatBoxBadge final : public QWidget {
public:
  explicit ChatBoxBadge(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(34, 34); }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, c.brandStart);
    g.setColorAt(1, c.brandEnd);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(rect());
    const QPixmap sparkle = NavGlyphs::pixmap(QStringLiteral("sparkle"), 18, Qt::white, devicePixelRatioF());
    // Centers the 18 px sparkle in the 34 px badge: (34 - 18) / 2 = 8 on each side.
    p.drawPixmap(QRect(8, 8, 18, 18), sparkle);
  }
};

// A bubble's box: rounded, with the corner next to the speaker small.
class BubbleBox final : public QWidget {
public:
  BubbleBox(bool isUser, QWidget* parent = nullptr) : QWidget(parent), m_isUser(isUser) {}

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    // The user speaks from the right in a left-to-right layout and from the left in a
    // right-to-left one; answers come from the opposite side. So a user bubble has its small
    // corner at the right when rtl is false (true != false), and an answer has it there when rtl
    // is true (false != true).
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The small corner sits at the bottom on the speaker's side.
    const bool smallRight = m_isUser != rtl;
    QPainterPath path;
    const qreal big = 14, small = 4;
    const qreal tl = big, tr = big, br = smallRight ? small : big, bl = smallRight ? big : small;
    // Walks clockwise from the top left. Each corner is a curve whose control point is the sharp
    // corner of the rectangle, starting and ending one radius away from it.
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + tr);
    path.lineTo(r.right(), r.bottom() - br);
    path.quadTo(r.right(), r.bottom(), r.right() - br, r.bottom());
    path.lineTo(r.left() + bl, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bl);
    path.lineTo(r.left(), r.top() + tl);
    path.quadTo(r.left(), r.top(), r.left() + tl, r.top());
    p.fillPath(path, m_isUser ? c.primary : c.surfaceAlt);
  }

private:
  bool m_isUser;
};

// Gives the pill text for an action name, or an empty string for a name it doesn't know, which
// pillLabels leaves out. A new action therefore needs a line here before an answer shows a pill
// for it; settingsApplied carries its name either way.
QString pillLabelFor(const QString& name, const AppLocalizations& t) {
  if (name == QLatin1String("set_theme_mode")) return t.text(tx::settingsAiBoxLabelTheme);
  if (name == QLatin1String("set_design")) return t.text(tx::settingsAiBoxLabelDesign);
  if (name == QLatin1String("set_language")) return t.text(tx::settingsAiBoxLabelLanguage);
  if (name == QLatin1String("toggle_setting")) return t.text(tx::settingsAiBoxLabelSetting);
  if (name == QLatin1String("set_voice_engine")) return t.text(tx::settingsAiBoxLabelVoiceEngine);
  if (name == QLatin1String("set_ai_provider")) return t.text(tx::settingsAiBoxLabelAiProvider);
  return {};
}

}  // namespace

SettingsAiChatBox::SettingsAiChatBox(QWidget* parent) : HvSurface(nullptr, parent) {
  setObjectName(QStringLiteral("settings-ai-chat-box"));
  setPadding(QMargins(14, 14, 14, 14));
  rebuild();
  // Later rebuilds can come from here as well as from setExpanded and appendLast, so rebuild has
  // to cope with a panel that is in use.
  new QueuedRebuild(this, [this] { rebuild(); });
}

SettingsAiChatBox::~SettingsAiChatBox() = default;

// Keeps the order of first appearance and compares the translated labels, not the names. For
// example set_design, toggle_setting, toggle_setting and an unknown name give two labels: the one
// for the design and a single one for the setting, even if the two toggles changed different
// settings.
QStringList SettingsAiChatBox::pillLabels(const QStringList& applied, const AppLocalizations& texts) {
  QStringList out;
  for (const QString& name : applied) {
    const QString label = pillLabelFor(name, texts);
    if (!label.isEmpty() && !out.contains(label)) out.append(label);
  }
  return out;
}

void SettingsAiChatBox::setExpanded(bool expanded) {
  if (m_expanded == expanded) return;
  m_expanded = expanded;
  rebuild();
  // Only after the rebuild, which is what creates the list to scroll.
  if (m_expanded) scrollDown();
}

// Replaces the whole content widget. The header is made in both states, the panel only when
// expanded, and the panel holds either the suggestion chips (no messages yet) or the message list,
// never both. What lives only in the old widgets, the typed text and the focus, is read first and
// carried over to the new field if there is one.
void SettingsAiChatBox::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QString typed = m_input ? m_input->text() : QString();
  // Read before the old content is hidden, because hiding a widget takes the focus from it.
  const bool hadFocus = m_input && m_input->editor()->hasFocus();
  // The call may come from inside the old content, such as a tap on its header or a chip that
  // sends the first message. Deleting it at once would destroy a widget whose event handler is
  // still running, so that waits for the event loop.
  if (QWidget* old = child()) {
    old->hide();
    old->deleteLater();
  }
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  m_header = new ChatBoxHeader([this] { setExpanded(!m_expanded); }, [this] { return m_expanded; }, content);
  m_header->setObjectName(QStringLiteral("settings-ai-header"));
  m_header->setAccessibleName(t.text(tx::settingsAiBoxTitle));
  auto* headerRow = new QHBoxLayout(m_header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  headerRow->setSpacing(12);
  headerRow->addWidget(new ChatBoxBadge(m_header));
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  auto* title = new QLabel(t.text(tx::settingsAiBoxTitle), m_header);
  title->setObjectName(QStringLiteral("settings-ai-title"));
  title->setTextFormat(Qt::PlainText);
  title->setFont(HalvixPaint::font(QStringLiteral("Inter"), 800, 14));
  title->setStyleSheet(QStringLiteral("color:%1;").arg(c.text.name()));
  auto* subtitle = new QLabel(t.text(tx::settingsAiBoxSubtitle), m_header);
  subtitle->setTextFormat(Qt::PlainText);
  subtitle->setFont(HalvixPaint::font(QStringLiteral("Inter"), 400, 11.5));
  subtitle->setStyleSheet(QStringLiteral("color:%1;").arg(c.textMuted.name()));
  // With its width hint ignored, a long subtitle can't force the header, and with it the box, to
  // grow wider.
  subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  words->addWidget(title);
  words->addWidget(subtitle);
  headerRow->addLayout(words, 1);
  m_chevron = new QLabel(m_header);
  m_chevron->setObjectName(QStringLiteral("settings-ai-chevron"));
  m_chevron->setPixmap(NavGlyphs::pixmap(QStringLiteral("expand"), 20, c.textMuted, devicePixelRatioF())
                           .transformed(QTransform().rotate(m_expanded ? 180 : 0)));
  headerRow->addWidget(m_chevron);
  column->addWidget(m_header);

  // These still point into the old content, and a collapsed box makes no replacements. The other
  // methods test them for null to learn which parts exist, so a pointer left over would lead them
  // to a deleted widget.
  m_panel = nullptr;
  m_chips = nullptr;
  m_list = nullptr;
  m_listContent = nullptr;
  m_listLayout = nullptr;
  m_input = nullptr;
  m_send = nullptr;
  m_sending = nullptr;
  if (m_expanded) {
    m_panel = new QWidget(content);
    m_panel->setObjectName(QStringLiteral("settings-ai-panel"));
    auto* panel = new QVBoxLayout(m_panel);
    panel->setContentsMargins(0, 12, 0, 0);
    panel->setSpacing(10);
    if (m_messages.isEmpty()) {
      m_chips = new QWidget(m_panel);
      m_chips->setObjectName(QStringLiteral("settings-ai-chips"));
      auto* flow = new HalvixFlowLayout(8, 8, m_chips);
      const QStringList labels{t.text(tx::settingsAiBoxChipDark), t.text(tx::settingsAiBoxChipPush), t.text(tx::settingsAiBoxChipLanguage)};
      for (int i = 0; i < labels.size(); ++i) {
        const QString label = labels.at(i);
        // The chip's own label is the request. It is captured by value, as the loop's string is
        // gone by the time the chip is pressed.
        auto* chip = new HalvixChip(label, HalvixTone::primary, false, [this, label] {
          fireAndForget(send(label), QStringLiteral("settings_ai.chip"));
        });
        chip->setObjectName(QStringLiteral("settings-ai-chip-%1").arg(i));
        chip->setEnabled(!m_busy);
        flow->addWidget(chip);
      }
      panel->addWidget(m_chips);
    } else {
      m_list = new QScrollArea(m_panel);
      m_list->setObjectName(QStringLiteral("settings-ai-messages"));
      // Lets the content follow the width of the view, so bubbles wrap instead of running out
      // sideways; the horizontal scroll bar is switched off to match.
      m_list->setWidgetResizable(true);
      m_list->setFrameShape(QFrame::NoFrame);
      m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      m_list->viewport()->setAutoFillBackground(false);
      m_list->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
      m_listContent = new QWidget;
      m_listContent->setAttribute(Qt::WA_TranslucentBackground);
      m_listContent->setAutoFillBackground(false);
      m_listLayout = new QVBoxLayout(m_listContent);
      m_listLayout->setContentsMargins(0, 0, 0, 0);
      m_listLayout->setSpacing(0);
      for (const Message& message : m_messages) m_listLayout->addWidget(bubble(message));
      // Takes up the free height so that a few bubbles stay at the top. appendLast relies on this
      // stretch being the last item of the layout.
      m_listLayout->addStretch(1);
      m_list->setWidget(m_listContent);
      m_list->setMinimumHeight(40);
      // Up to 180 px the list may grow with the page; a longer exchange scrolls inside it.
      m_list->setMaximumHeight(180);
      panel->addWidget(m_list);
    }
    auto* composer = new QHBoxLayout;
    composer->setSpacing(8);
    HalvixTextField::Options options;
    options.hint = t.text(tx::settingsAiBoxHint);
    m_input = new HalvixTextField(options, m_panel);
    m_input->setObjectName(QStringLiteral("settings-ai-input"));
    m_input->setText(typed);
    if (auto* line = qobject_cast<QLineEdit*>(m_input->editor())) {
      connect(line, &QLineEdit::returnPressed, this, [this] { fireAndForget(send(), QStringLiteral("settings_ai.submit")); });
    }
    composer->addWidget(m_input, 1);
    m_send = new QToolButton(m_panel);
    m_send->setObjectName(QStringLiteral("settings-ai-send"));
    m_send->setAccessibleName(t.text(tx::settingsAiBoxSend));
    m_send->setToolTip(t.text(tx::settingsAiBoxSend));
    m_send->setFixedSize(44, 44);
    m_send->setIconSize(QSize(20, 20));
    m_send->setIcon(NavGlyphs::icon(QStringLiteral("send"), 20, Qt::white, layoutDirection()));
    m_send->setCursor(Qt::PointingHandCursor);
    m_send->setStyleSheet(QStringLiteral("QToolButton{background:%1;border:none;border-radius:12px;}")
                              .arg(c.primary.name()));
    connect(m_send, &QToolButton::clicked, this, [this] { fireAndForget(send(), QStringLiteral("settings_ai.send")); });
    m_sending = new HalvixSpinner(18, m_send);
    // Centers the 18 px spinner on the 44 px button: (44 - 18) / 2 = 13.
    m_sending->move(13, 13);
    composer->addWidget(m_send, 0, Qt::AlignVCenter);
    panel->addLayout(composer);
    column->addWidget(m_panel);
    // The new widgets start out in the idle look; a rebuild in the middle of a turn has to disable
    // them and show the spinner again.
    restyleComposer();
    if (hadFocus) m_input->editor()->setFocus(Qt::OtherFocusReason);
  }
  setChild(content);
}

// Shows the message just added to m_messages, so the caller must store it first. A collapsed box
// has no list either and also takes the rebuild path: only the header is drawn, and the message
// appears when the panel is next expanded.
void SettingsAiChatBox::appendLast() {
  // The first message replaces the chips with the list; later ones join it.
  if (!m_listLayout) {
    rebuild();
    return;
  }
  // Inserts before the closing stretch. With one bubble shown the layout counts 2 items, so the
  // new bubble goes to index 1 and the stretch moves to 2.
  m_listLayout->insertWidget(m_listLayout->count() - 1, bubble(m_messages.back()));
  restyleComposer();
}

// Brings the existing controls in line with m_busy without a rebuild. Each part is tested because
// a collapsed box has none of them and an open one has chips only before the first message.
void SettingsAiChatBox::restyleComposer() {
  if (m_input) m_input->editor()->setEnabled(!m_busy);
  if (m_send) {
    m_send->setEnabled(!m_busy);
    // The icon is taken off during a turn, as the spinner sits on the same spot of the button.
    m_send->setIcon(m_busy ? QIcon() : NavGlyphs::icon(QStringLiteral("send"), 20, Qt::white, layoutDirection()));
  }
  if (m_sending) m_sending->setVisible(m_busy);
  if (m_chips)
    for (QWidget* chip : m_chips->findChildren<HalvixChip*>()) chip->setEnabled(!m_busy);
}

// Builds a line as wide as the list with the speaker's box on one side. The line has no parent
// yet; it gets one when the caller adds it to the list's layout.
QWidget* SettingsAiChatBox::bubble(const Message& message) {
  const HalvixColors c = hv(this);
  auto* line = new QWidget;
  line->setObjectName(message.isUser ? QStringLiteral("settings-ai-user") : QStringLiteral("settings-ai-reply"));
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 3, 0, 3);
  auto* box = new BubbleBox(message.isUser, line);
  box->setMaximumWidth(280);
  auto* inner = new QVBoxLayout(box);
  inner->setContentsMargins(12, 9, 12, 9);
  inner->setSpacing(6);
  auto* text = new QLabel(message.text, box);
  text->setObjectName(QStringLiteral("settings-ai-text"));
  // A model's words are shown as they are, never as markup.
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text->setFont(HalvixPaint::font(QStringLiteral("Inter"), 400, 13.5));
  text->setStyleSheet(QStringLiteral("color:%1;").arg(message.isUser ? QColor(Qt::white).name() : c.text.name()));
  inner->addWidget(text);
  if (!message.isUser) {
    const QStringList labels = pillLabels(message.applied, AppLocalizations::of(this));
    // An answer that applied nothing, or only actions without a label, gets no pill area and so no
    // empty gap under its text.
    if (!labels.isEmpty()) {
      auto* pills = new QWidget(box);
      pills->setObjectName(QStringLiteral("settings-ai-pills"));
      auto* flow = new HalvixFlowLayout(6, 6, pills);
      for (const QString& label : labels) {
        auto* pill = new QLabel(pills);
        pill->setObjectName(QStringLiteral("settings-ai-pill"));
        pill->setTextFormat(Qt::PlainText);
        pill->setText(QStringLiteral("✓ ") + AppLocalizations::of(this).text(tx::settingsAiBoxUpdated, label));
        // Keeps the bare label readable from the pill, apart from the tick and the wording around
        // it.
        pill->setProperty("label", label);
        pill->setFont(HalvixPaint::font(QStringLiteral("Inter"), 600, 10.5));
        // The background is written with its alpha, so a translucent theme color stays
        // translucent.
        pill->setStyleSheet(QStringLiteral("QLabel{background:%1;color:%2;border-radius:9px;padding:2px 8px;}")
                                .arg(c.primarySoft.name(QColor::HexArgb), c.primary.name()));
        flow->addWidget(pill);
      }
      inner->addWidget(pills);
    }
  }
  // The stretch pushes the box to the speaker's side. A horizontal layout mirrors itself in
  // right-to-left, which keeps this in step with the small corner that BubbleBox draws.
  if (message.isUser) row->addStretch(1);
  row->addWidget(box);
  if (!message.isUser) row->addStretch(1);
  return line;
}

void SettingsAiChatBox::scrollDown() {
  QPointer<SettingsAiChatBox> self(this);
  // Waits for the event loop, since the scroll bar's maximum doesn't count a new bubble until it
  // has been laid out. The list is looked up inside the callback because a rebuild may have
  // replaced or removed it by then.
  QTimer::singleShot(0, this, [self] {
    if (!self || !self->m_list) return;
    QScrollBar* bar = self->m_list->verticalScrollBar();
    // Owned by the scroll bar, so it ends with the bar if a rebuild removes the list during the
    // 200 ms. No start value is set: it moves from wherever the user has scrolled to.
    auto* move = new QPropertyAnimation(bar, "value", bar);
    move->setDuration(200);
    move->setEasingCurve(QEasingCurve::OutCubic);
    move->setEndValue(bar->maximum());
    move->start(QAbstractAnimation::DeleteWhenStopped);
  });
}

QCoro::Task<> SettingsAiChatBox::send(std::optional<QString> text) {
  // A given text wins over the field. Trimming comes before the test, so a request of spaces alone
  // ends here and leaves no bubble.
  const QString request = (text ? *text : (m_input ? m_input->text() : QString())).trimmed();
  if (request.isEmpty() || m_busy) co_return;
  QPointer<SettingsAiChatBox> self(this);
  m_messages.append(Message{true, request, {}});
  // Set before the first wait, so a second send during the turn stops at the test above, and
  // before appendLast, so the controls are drawn busy.
  m_busy = true;
  // Must come before appendLast: the first message makes that rebuild, which would copy the sent
  // text into the new field.
  if (m_input) m_input->setText(QString());
  appendLast();
  scrollDown();

  QString reply;
  QStringList applied;
  bool limited = false;
  SettingsTurnRunner& runner = SettingsTurnRunner::instance();
  try {
    const std::optional<SettingsTurnResult> result = co_await runner.ask(request);
    // The box may have been destroyed during the wait. No member may be touched before this test;
    // the runner and the other locals don't depend on the box.
    if (!self) co_return;
    const AppLocalizations& t = AppLocalizations::of(this);
    // Taken whatever the result is, so a notice is shown even when no answer came.
    const QString notice = runner.takeNotice();
    if (!notice.trimmed().isEmpty()) {
      MessageOptions quiet;
      quiet.report = false;
      MessageService::show(notice, quiet);
    }
    // An empty result becomes the no-model text. At the limit the runner's reply is shown but
    // applied stays empty, so that answer gets no pills and settingsApplied isn't emitted.
    if (!result) {
      reply = t.text(tx::settingsAiBoxNoModel);
    } else if (result->limitReached) {
      reply = result->reply;
      limited = true;
    } else {
      reply = result->reply;
      applied = result->applied;
    }
  } catch (...) {
    // Reported before the test for the box, so a failed turn is recorded even if the page has
    // closed.
    AppErrors::reportCaught(QStringLiteral("settings_ai.turn"));
    if (!self) co_return;
    reply = AppLocalizations::of(self).text(tx::settingsAiBoxFailed);
  }
  // The page went while the turn ran: the answer has nowhere to go.
  if (!self) co_return;
  m_messages.append(Message{false, reply, applied});
  // Cleared before appendLast, which then enables the field and the button again.
  m_busy = false;
  appendLast();
  if (limited)
    HalvixSnackbar::show(this, AppLocalizations::of(this).text(tx::settingsAiBoxLimit), HalvixTone::warning, QIcon(),
                         limitSnackDuration);
  scrollDown();
  // Comes last, when the answer is stored and the box is free again. It carries the raw action
  // names, repeats included, not the pill labels.
  if (!applied.isEmpty()) Q_EMIT settingsApplied(applied);
}

#include "settings_ai_chat_box.moc"
