/*
 * Judges a model by its name and runs a chat with it, one question at a time. The state is
 * m_messages and a few flags, and rebuild() brings the widgets in line with it. send() adds the
 * prompt, marks the panel busy and starts a coroutine, which appends the reply when it comes back.
 * Deferred work checks a weak copy of m_alive before it touches the panel, which may be gone by
 * then.
 */
#include "features/settings/presentation/engine/inline_model_test_panel.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/runtime/async.h"
#include "features/ai_host/services/local_model_tester.h"
#include "features/settings/presentation/engine/ai_host_text.h"
#include "features/settings/presentation/engine/enter_to_send_field.h"
#include "l10n/keys/model.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

// Tries three patterns in a fixed order and takes the first that matches. "e4b" gives 4,
// "model:1.5b" gives 1.5 and "360m" gives 360 / 1000 = 0.36.
std::optional<double> model_test_rules::paramsBillions(const QString& model) {
  const QString name = model.toLower();
  static const QRegularExpression effective(QStringLiteral("e(\\d)b"));
  // The closing word boundary keeps a longer word from counting as a size: "7b-chat" matches,
  // "7beta" does not.
  static const QRegularExpression billions(QStringLiteral("(\\d+(?:\\.\\d+)?)\\s*b\\b"));
  static const QRegularExpression millions(QStringLiteral("(\\d+)\\s*m\\b"));
  if (const QRegularExpressionMatch m = effective.match(name); m.hasMatch()) return m.captured(1).toDouble();
  if (const QRegularExpressionMatch m = billions.match(name); m.hasMatch()) return m.captured(1).toDouble();
  if (const QRegularExpressionMatch m = millions.match(name); m.hasMatch()) return m.captured(1).toDouble() / 1000.0;
  return std::nullopt;
}

// Compares by substring in lower case, so a family counts anywhere in the name, be it behind a
// prefix or before a size tag.
bool model_test_rules::isToolCapableFamily(const QString& model) {
  static const std::array<const char*, 16> families{"qwen2.5",  "qwen3",     "qwen2",       "llama3.1",
                                                    "llama-3.1", "llama3.2",  "llama-3.2",   "mistral",
                                                    "hermes",   "functionary", "hammer",    "command-r",
                                                    "firefunction", "gorilla", "watt",      "xlam"};
  const QString name = model.toLower();
  for (const char* family : families)
    if (name.contains(QLatin1String(family))) return true;
  return false;
}

// The family test comes before the size, so "qwen2.5:0.5b" passes although it is small. Outside
// the families a 2b model is refused and one of exactly 3b is accepted. A name without a size is
// accepted too, since nothing shows the model to be small.
bool model_test_rules::halvixUnsupported(const QString& engine, const QString& model) {
  if (engine == u"edge") return true;
  if (isToolCapableFamily(model)) return false;
  const std::optional<double> size = paramsBillions(model);
  return size && *size < 3.0;
}

// Chooses only the wording. Whether the warning shows is decided by halvixUnsupported(), and
// rebuild() sets the text even while it is hidden.
QString model_test_rules::toolsWarning(const AppLocalizations& t, const QString& engine) {
  return engine == u"edge" ? t.text(tx::modelTestEdgeToolsWarning) : t.text(tx::modelTestSmallModelWarning);
}

namespace {

// A chat bubble: the user's on the reading end in the accent tint, replies
// on the other side, failures tinted and edged in the danger colour.
class ModelTestBubble final : public QWidget {
public:
  ModelTestBubble(const InlineModelTestPanel::Message& message, int maxWidth, QWidget* parent)
      : QWidget(parent), m_message(message) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(12, 8, 12, 8);
    m_text = new QLabel(message.text);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // As wide as its longest line, up to the bubble's limit; only longer
    // text wraps.
    int widest = 0;
    for (const QString& line : message.text.split(u'\n'))
      widest = std::max(widest, m_text->fontMetrics().horizontalAdvance(line));
    m_text->setMinimumWidth(std::min(widest + 2, maxWidth - 24));
    setMaximumWidth(maxWidth);
    l->addWidget(m_text);
    const HalvixColors c = hv(this);
    QPalette p = m_text->palette();
    // An error outranks the sender, here and in paintEvent(), so a message flagged as both shows
    // in the alert colour.
    p.setColor(QPalette::WindowText, message.error ? c.alert : message.user ? c.onPrimary : c.text);
    m_text->setPalette(p);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_message.user ? c.accent : c.surface;
    QColor edge = m_message.user ? c.accent : c.border;
    if (m_message.error) {
      fill = c.alert;
      fill.setAlphaF(0.08);
      edge = c.alert;
    }
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    // Drawn in by half a pixel so that the 1-pixel edge lies inside the widget instead of being
    // cut at its border.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }

private:
  InlineModelTestPanel::Message m_message;
  QLabel* m_text = nullptr;
};

}  // namespace

// Builds the widgets once and leaves those that depend on the state, such as the title and the
// warning text, empty for rebuild(). That call has to come last, because it uses the widget
// members without null checks.
InlineModelTestPanel::InlineModelTestPanel(QString engine, QString model, QString label, QWidget* parent)
    : QWidget(parent), m_engine(std::move(engine)), m_model(std::move(model)), m_label(std::move(label)) {
  setObjectName(QStringLiteral("model-test-panel"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  auto* head = new QHBoxLayout;
  auto* icon = new QLabel;
  icon->setPixmap(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/chat-bubble.svg"), 18, c.primary));
  head->addWidget(icon);
  m_title = aiHostText(QString(), c.text, true, false);
  m_title->setWordWrap(false);
  m_title->setObjectName(QStringLiteral("model-test-panel-title"));
  head->addWidget(m_title, 1);
  QLabel* caption = aiHostText(m_label, c.textMuted, false, true);
  caption->setWordWrap(false);
  head->addWidget(caption);
  column->addLayout(head);

  m_mode = new HalvixSegmented(QStringLiteral("pure"),
                               {{QStringLiteral("pure"), t.text(tx::modelTestPureModel)}, {QStringLiteral("halvix"), t.text(tx::modelTestHalvixAi)}},
                               [this](const QString& key) {
                                 // A refused choice leaves m_useTools as it was and lets rebuild()
                                 // put the selection back on the pure model.
                                 if (key == u"halvix" && model_test_rules::halvixUnsupported(m_engine, m_model)) {
                                   rebuild();
                                   return;
                                 }
                                 m_useTools = key == u"halvix";
                               });
  m_mode->setObjectName(QStringLiteral("model-test-panel-mode"));
  column->addWidget(m_mode, 0, Qt::AlignLeading);

  m_warning = new QWidget;
  m_warning->setObjectName(QStringLiteral("model-test-panel-warning"));
  auto* warningRow = new QHBoxLayout(m_warning);
  warningRow->setContentsMargins(10, 8, 10, 8);
  auto* warningIcon = new QLabel;
  warningIcon->setPixmap(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/info.svg"), 18, c.warning));
  warningRow->addWidget(warningIcon, 0, Qt::AlignTop);
  m_warningText = aiHostText(QString(), c.text, false, true);
  warningRow->addWidget(m_warningText, 1);
  QPalette wp = m_warning->palette();
  QColor tint = c.warning;
  tint.setAlphaF(0.12);
  wp.setColor(QPalette::Window, tint);
  m_warning->setPalette(wp);
  // Without this a plain child widget would not paint the Window colour set above.
  m_warning->setAutoFillBackground(true);
  column->addWidget(m_warning);

  m_hint = aiHostText(t.text(tx::modelTestPanelHint), c.textMuted, false, true);
  m_hint->setObjectName(QStringLiteral("model-test-panel-hint"));
  column->addWidget(m_hint);

  m_list = new QScrollArea;
  m_list->setObjectName(QStringLiteral("model-test-panel-messages"));
  m_list->setWidgetResizable(true);
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* listBody = new QWidget;
  m_listLayout = new QVBoxLayout(listBody);
  m_listLayout->setContentsMargins(0, 0, 0, 0);
  m_listLayout->setSpacing(6);
  // This stretch must stay the last item. It holds the rows at the top, and rebuild() inserts
  // before it and leaves it out when it counts the bubbles.
  m_listLayout->addStretch(1);
  m_list->setWidget(listBody);
  column->addWidget(m_list);

  m_thinking = new QWidget;
  m_thinking->setObjectName(QStringLiteral("model-test-panel-thinking"));
  auto* thinkingRow = new QHBoxLayout(m_thinking);
  thinkingRow->setContentsMargins(0, 0, 0, 0);
  thinkingRow->addWidget(new HalvixSpinner(16));
  thinkingRow->addWidget(aiHostText(t.text(tx::modelTestThinking), c.textMuted, false, true), 1);
  column->addWidget(m_thinking);

  auto* input = new QHBoxLayout;
  // The field and the button share send(), so its checks cover both ways of sending.
  m_field = new EnterToSendField([this] { send(); }, t.text(tx::modelTestAskHint));
  m_field->setObjectName(QStringLiteral("model-test-panel-field"));
  input->addWidget(m_field, 1);
  m_send = new HalvixButton(QString(), [this] { send(); }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
  m_send->setIcon(QIcon(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/send.svg"), 18, c.onPrimary)));
  m_send->setObjectName(QStringLiteral("model-test-panel-send"));
  input->addWidget(m_send, 0, Qt::AlignBottom);
  column->addLayout(input);
  column->addStretch(1);
  rebuild();
}

// Callbacks hold only weak copies of m_alive, so they see it expire once the panel and its members
// are gone.
InlineModelTestPanel::~InlineModelTestPanel() { *m_alive = false; }

// A request under way keeps the model name it was started with, and its reply joins the same
// conversation.
void InlineModelTestPanel::setModel(const QString& model) {
  if (model == m_model) return;
  m_model = model;
  rebuild();
}

// Sets the widgets from the current state, then adds bubbles for the messages that have none yet.
// This relies on m_messages only growing: a removed or edited message would leave its old bubble
// standing.
void InlineModelTestPanel::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const bool unsupported = model_test_rules::halvixUnsupported(m_engine, m_model);
  m_title->setText(t.text(tx::modelTestTitle, m_model));
  m_mode->setSelected(unsupported || !m_useTools ? QStringLiteral("pure") : QStringLiteral("halvix"));
  m_warning->setVisible(unsupported);
  m_warningText->setText(model_test_rules::toolsWarning(t, m_engine));
  m_hint->setVisible(m_messages.isEmpty());
  m_list->setVisible(!m_messages.isEmpty());
  m_thinking->setVisible(m_busy);
  m_field->setEnabled(!m_busy);
  m_send->setEnabled(!m_busy);

  // Bubbles are only ever added: the ones on screen stay.
  const int shown = m_listLayout->count() - 1;
  // 72 percent of the window's width, but at least 120: a window 1000 wide gives 720. The limit is
  // taken when a bubble is made and does not follow a later resize.
  const int bubbleWidth = std::max(120, int(window()->width() * 0.72));
  // One item of the layout is the closing stretch, so with two bubbles present count() is 3 and
  // the loop starts at message 2.
  for (int i = shown; i < m_messages.size(); ++i) {
    const Message& m = m_messages.at(i);
    auto* row = new QHBoxLayout;
    auto* bubble = new ModelTestBubble(m, bubbleWidth, nullptr);
    bubble->setObjectName(QStringLiteral("model-test-bubble-%1").arg(i));
    if (m.user) row->addStretch(1);
    row->addWidget(bubble);
    if (!m.user) row->addStretch(1);
    m_listLayout->insertLayout(m_listLayout->count() - 1, row);
  }
  fitList();
  // Once the new bubbles are laid out their heights are known.
  const std::weak_ptr<bool> alive = m_alive;
  QTimer::singleShot(0, this, [this, alive] {
    if (!alive.expired()) fitList();
  });
}

// Adds up the rows itself, because the height of a wrapped bubble depends on the width it gets.
// Two bubbles of 40 make 80 plus one gap of 6, so 86; ten make 400 + 54 = 454, held to 260. With
// no bubbles the height is 1.
void InlineModelTestPanel::fitList() {
  // The list takes its content's height up to 260 pixels, then scrolls.
  m_listLayout->activate();
  int content = m_listLayout->contentsMargins().top() + m_listLayout->contentsMargins().bottom();
  int rows = 0;
  for (int i = 0; i < m_listLayout->count(); ++i) {
    QLayout* row = m_listLayout->itemAt(i)->layout();
    // The closing stretch has no layout of its own and is no row, so it adds neither height nor a
    // gap.
    if (!row) continue;
    for (int j = 0; j < row->count(); ++j)
      if (QWidget* bubble = row->itemAt(j)->widget()) {
        // A bubble gets no more than its own limit or the viewport, whichever is less. The floor
        // of 1 covers a viewport that has no width yet.
        const int width = std::min(bubble->maximumWidth(), std::max(1, m_list->viewport()->width()));
        content += bubble->hasHeightForWidth() ? bubble->heightForWidth(width) : bubble->sizeHint().height();
      }
    ++rows;
  }
  content += std::max(0, rows - 1) * m_listLayout->spacing();
  m_list->setFixedHeight(std::min(260, std::max(1, content)));
}

// Waits for the event loop, because the scroll range grows only once the new bubble is laid out.
// Read at once, maximum() could still be the old end.
void InlineModelTestPanel::scrollToEnd() {
  const std::weak_ptr<bool> alive = m_alive;
  QTimer::singleShot(0, this, [this, alive] {
    if (alive.expired() || !m_list->isVisible()) return;
    QScrollBar* bar = m_list->verticalScrollBar();
    // With no start value the animation runs from where the bar stands. The bar is its parent, so
    // it cannot outlive the bar.
    auto* move = new QPropertyAnimation(bar, "value", bar);
    move->setDuration(200);
    move->setEasingCurve(QEasingCurve::OutCubic);
    move->setEndValue(bar->maximum());
    move->start(QAbstractAnimation::DeleteWhenStopped);
  });
}

void InlineModelTestPanel::send() {
  const QString prompt = m_field->text().trimmed();
  // Blank input and input during a running request are dropped, and the field keeps its text.
  if (prompt.isEmpty() || m_busy) return;
  m_messages.append({false, prompt, true});
  m_busy = true;
  m_field->clear();
  rebuild();
  scrollToEnd();
  const std::weak_ptr<bool> alive = m_alive;
  const bool tools = m_useTools;
  // What the coroutine needs comes in as arguments, which are copied into its frame. Captures
  // would live in the lambda object, which is gone by the time the await resumes.
  fireAndForget(
      [](InlineModelTestPanel* self, std::weak_ptr<bool> alive, QString engine, QString model, QString prompt,
         bool tools) -> QCoro::Task<> {
        const std::optional<QString> noHost;
        const ModelTestResult result = co_await LocalModelTester::test(engine, noHost, true, model, prompt, tools);
        // expired() has to be tested first: once the panel is destroyed, self dangles and even
        // isVisible() must not be called on it. A reply that finds the panel hidden is not added
        // to the conversation.
        if (alive.expired() || !self->isVisible()) {
          if (!alive.expired()) self->m_busy = false;
          co_return;
        }
        self->m_busy = false;
        if (result.error) {
          self->m_messages.append({true, *result.error, false});
        } else {
          // A missing answer and an empty one both end in the same stock text, so no blank bubble
          // appears.
          const QString answer = result.answer.value_or(QString());
          self->m_messages.append(
              {false, answer.isEmpty() ? AppLocalizations::of(self).text(tx::modelTestEmptyReply) : answer, false});
        }
        self->rebuild();
        self->scrollToEnd();
      }(this, alive, m_engine, m_model, prompt, tools),
      QStringLiteral("model_test.panel_send"));
}
