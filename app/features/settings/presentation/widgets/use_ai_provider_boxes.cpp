/*
 * Implements the expandable provider card and the boxes shown in it: a provider test, an engine
 * install on a hub, and the fields for a user's own key. A card can put off making its body until
 * it is open and in view, and the own-key card uses this, so its fields may not exist yet when
 * state arrives. The test and install boxes share one pattern: set a busy flag, refresh, await the
 * API, store the outcome, refresh again. After each await the box may be gone, so a guarded
 * pointer is checked before members are touched.
 */
#include "features/settings/presentation/widgets/use_ai_provider_boxes.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/services/ai_platform/ai_provider_api.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "features/settings/presentation/widgets/use_ai_parts.h"
#include "l10n/keys/common.h"
#include "l10n/keys/model.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace {

QString boxErrorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

QWidget* boxHeader(const QString& glyph, const QString& title, const QString& name) {
  const HalvixColors c = hv();
  QLabel* label = use_ai_parts::text(title, 13, 700, c.textMuted, name);
  // text() switches wrapping on, but a heading beside its icon should stay on one line.
  label->setWordWrap(false);
  return use_ai_parts::row({use_ai_parts::icon(glyph, 16, c.textMuted), label});
}

// The slot is a reference, so the caller's member follows the swap, and a null replacement just
// clears it. The old widget is hidden at once because deleteLater() removes it only when the event
// loop gets to it; until then both would show. The new one goes to the end of the layout, so the
// slot should be the last item.
void replaceWidget(QVBoxLayout* layout, QWidget*& slot, QWidget* made) {
  if (slot) {
    slot->hide();
    slot->deleteLater();
  }
  slot = made;
  if (made) layout->addWidget(made);
}

// The card's header row: a tap anywhere on it opens or closes the card.
class CardHeaderRow final : public QWidget {
public:
  explicit CardHeaderRow(std::function<void()> onTap) : m_onTap(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Releasing outside the row does nothing, so a press can be taken back by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
  }

private:
  std::function<void()> m_onTap;
};

// The id goes into the install request and the label is what the dropdown shows; the recommended
// flag wraps the label in a translated text.
struct HubEngineEntry {
  const char* id;
  const char* label;
  bool recommended;
};
// The order here is the order of the dropdown, and its index is used to look entries up again.
// Reordering is fine as long as the labels keep being built from this same array; index 0 is the
// one selected at first.
const HubEngineEntry hubEngines[] = {{"ollama", "Ollama", true}, {"lmstudio", "LM Studio", false}, {"vllm", "vLLM", false}};

}  // namespace

// --- provider card -----------------------------------------------------------

UseAiProviderCard::UseAiProviderCard(const QString& glyph, const QString& title, const QString& subtitle,
                                     const QString& name, QWidget* parent)
    : QFrame(parent) {
  setObjectName(name);
  const HalvixColors c = hv(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(14, 12, 14, 12);
  outer->setSpacing(10);
  // The header's callback goes through a guarded pointer, so it does nothing once the card is
  // gone.
  const QPointer<UseAiProviderCard> self(this);
  auto* header = new CardHeaderRow([self] {
    if (self) self->setExpanded(!self->m_expanded);
  });
  header->setObjectName(name + QStringLiteral("-header"));
  auto* head = new QHBoxLayout(header);
  head->setContentsMargins(0, 0, 0, 0);
  head->setSpacing(12);
  head->addWidget(use_ai_parts::icon(glyph, 22, c.primary), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  m_check = use_ai_parts::icon(QStringLiteral("check_circle"), 16, c.success);
  m_check->setObjectName(name + QStringLiteral("-active"));
  m_check->hide();
  texts->addWidget(use_ai_parts::row({use_ai_parts::title(title, 14.5, 600, c.text, name + QStringLiteral("-title")), m_check}));
  texts->addWidget(use_ai_parts::text(subtitle, 12, 400, c.textMuted, name + QStringLiteral("-subtitle")));
  head->addLayout(texts, 1);
  m_chevron = use_ai_parts::icon(QStringLiteral("expand_more"), 18, c.textMuted);
  head->addWidget(m_chevron, 0, Qt::AlignVCenter);
  outer->addWidget(header);
  // The body starts empty and hidden; widgets reach it through its layout, either directly or from
  // a body maker.
  m_body = new QWidget;
  m_body->setObjectName(name + QStringLiteral("-body"));
  m_bodyLayout = new QVBoxLayout(m_body);
  m_bodyLayout->setContentsMargins(4, 0, 4, 4);
  m_bodyLayout->setSpacing(10);
  m_body->hide();
  outer->addWidget(m_body);

}

void UseAiProviderCard::setActive(bool active) { m_check->setVisible(active); }

void UseAiProviderCard::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(c.border, 1.0));
  p.setBrush(c.surface);
  // The half-pixel inset keeps the one-pixel outline, which is centred on its path, inside the
  // card.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// Stores the maker and runs it now only if the card is already open and in view. Otherwise
// expanding, showing, moving, scrolling or a viewport resize tries again.
void UseAiProviderCard::setBodyMaker(std::function<void()> make) {
  m_makeBody = std::move(make);
  makeBodyWhenInView();
}

// Decides whether the stored maker may run. It needs an open card and, inside a scroll area, one
// that is shown with its top above the lower edge of the view. Without a scroll area the body is
// made as soon as the card is open. Calling it too often is harmless, because nothing happens once
// the maker has been used up.
void UseAiProviderCard::makeBodyWhenInView() {
  if (!m_makeBody || !m_expanded) return;
  if (!m_area) {
    // The search is repeated until it succeeds, since a card may be created before it is placed in
    // its page. Once an area is found it is kept, so the scroll connection and the event filter
    // are set up a single time.
    for (QWidget* w = parentWidget(); w && !m_area; w = w->parentWidget()) m_area = qobject_cast<QScrollArea*>(w);
    if (m_area) {
      connect(m_area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { makeBodyWhenInView(); });
      m_area->viewport()->installEventFilter(this);
    }
  }
  if (m_area) {
    // Where the card is is known once it is shown; until its top is in
    // the view, nothing of the body would show.
    if (!isVisible()) return;
    QWidget* view = m_area->viewport();
    // With a view 600 high, a card whose top maps to 650 waits; scrolled up by 60 it is at 590 and
    // the body is made. A card above the view has a negative position and passes too. The ancestor
    // test comes first because mapTo() requires the view to be a parent of the card.
    if (!view->isAncestorOf(this) || mapTo(view, QPoint()).y() >= view->height()) return;
  }
  makeBody();
}

void UseAiProviderCard::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  makeBodyWhenInView();
}

// A card above this one that opens or closes can shift it into view without the scroll bar moving.
void UseAiProviderCard::moveEvent(QMoveEvent* event) {
  QFrame::moveEvent(event);
  makeBodyWhenInView();
}

// A taller viewport can uncover the card without any scrolling. The filter only watches: it passes
// on the base result, so the viewport still handles its own resize.
bool UseAiProviderCard::eventFilter(QObject* watched, QEvent* event) {
  if (m_area && watched == m_area->viewport() && event->type() == QEvent::Resize) makeBodyWhenInView();
  return QFrame::eventFilter(watched, event);
}

// Runs the maker once, then repairs the Tab order. New widgets join the end of the window's focus
// chain, so the method remembers the stop they belong after, lets the maker run, and links the new
// ones in behind it.
void UseAiProviderCard::makeBody() {
  // Taken out before it runs, so a call that comes back here while the parts are being made finds
  // nothing left to do.
  const std::function<void()> make = std::exchange(m_makeBody, {});
  if (!make) return;
  // A shown body shows what is put in it only on the next turn of the
  // event loop: it is filled hidden, so the parts show in the same frame.
  const bool shown = !m_body->isHidden();
  if (shown) m_body->hide();
  // What is made now goes at the end of the Tab order: it is put back in
  // its place, after the last stop before the card's body.
  QWidget* last = this;
  // Follows the focus chain from the card through its own widgets and stops at the first one
  // outside, which leaves the card's last widget in the chain.
  for (QWidget* w = nextInFocusChain(); w != this && isAncestorOf(w); w = w->nextInFocusChain()) last = w;
  // Steps back from there to a widget that really takes focus; this may lie before the card.
  // Coming round to the start means there is none, and the reordering is skipped.
  QWidget* before = last;
  while (before && before->focusPolicy() == Qt::NoFocus) {
    before = before->previousInFocusChain();
    if (before == last) before = nullptr;  // nothing in the window takes focus
  }
  // Remembers what the body already held, so only widgets added by the maker are moved.
  const QList<QWidget*> old = m_body->findChildren<QWidget*>();
  make();
  if (before) {
    // The new stops are collected before any is moved, because setTabOrder() rewires the very
    // chain being walked. Each is then linked after the one before it: for new stops A and B the
    // order becomes before, A, B.
    QList<QWidget*> made;
    for (QWidget* w = before->nextInFocusChain(); w != before; w = w->nextInFocusChain())
      if (m_body->isAncestorOf(w) && w->focusPolicy() != Qt::NoFocus && !old.contains(w)) made << w;
    QWidget* after = before;
    for (QWidget* w : made) {
      QWidget::setTabOrder(after, w);
      after = w;
    }
  }
  if (shown) m_body->show();
}

// The order matters: the flag is set first because the body check reads it, and the body is filled
// before it becomes visible so it opens complete. Closing only hides the body, so text typed into
// its fields is still there when the card opens again.
void UseAiProviderCard::setExpanded(bool expanded) {
  m_expanded = expanded;
  makeBodyWhenInView();
  m_body->setVisible(expanded);
  m_chevron->setPixmap(use_ai_parts::glyph(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 18,
                                         hv(this).textMuted));
}

// One colour serves both parts of the pill: the text at full strength and the fill at 0.12 alpha.
QLabel* use_ai_badge::online(bool online, const QString& name) {
  const HalvixColors c = hv();
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const QColor color = online ? c.success : c.textMuted;
  return use_ai_parts::pill(online ? t.text(tx::settingsAiOnline) : t.text(tx::settingsAiOffline), 11, 700, color,
                            HalvixPaint::withAlpha(color, 0.12), name);
}

// --- test box ------------------------------------------------------------------

UseAiTestBox::UseAiTestBox(QString provider, Reader keyReader, Reader modelReader, QWidget* parent)
    : QFrame(parent), m_provider(std::move(provider)), m_keyReader(std::move(keyReader)),
      m_modelReader(std::move(modelReader)) {
  // The two readers are only stored here and are called when a test runs, so a test uses what the
  // fields hold at that moment.
  setObjectName(QStringLiteral("use-ai-test-") + m_provider);
  const AppLocalizations& t = AppLocalizations::of(this);
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 4, 0, 0);
  m_layout->setSpacing(8);
  m_layout->addWidget(boxHeader(QStringLiteral("science"), t.text(tx::settingsUseAiTestProvider),
                                QStringLiteral("use-ai-test-header")));
  HalvixTextField::Options options;
  options.label = t.text(tx::settingsUseAiTestPrompt);
  options.maxLines = 3;
  m_prompt = new HalvixTextField(options);
  m_prompt->setObjectName(QStringLiteral("use-ai-test-prompt-") + m_provider);
  m_prompt->setText(t.text(tx::modelTestDefaultPrompt));
  m_layout->addWidget(m_prompt);
  const QPointer<UseAiTestBox> self(this);
  m_button = new HalvixButton(t.text(tx::settingsUseAiTest), [self] {
    if (self) fireAndForget(self->runTest(), QStringLiteral("use_ai_provider.test"));
  }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  m_button->setObjectName(QStringLiteral("use-ai-test-run-") + m_provider);
  m_layout->addWidget(m_button, 0, Qt::AlignLeft);
}

void UseAiTestBox::setPrompt(const QString& prompt) { m_prompt->setText(prompt); }

// Runs one test and shows its outcome. All inputs are read before the await, so edits made while
// waiting do not change the request or the echoed prompt. The first refresh() clears the old
// result and disables the button, which keeps a second tap from starting another test.
QCoro::Task<> UseAiTestBox::runTest() {
  const QPointer<UseAiTestBox> self(this);
  const QString prompt = m_prompt->text().trimmed();
  m_testing = true;
  m_result.reset();
  refresh();
  // Turns a missing reader or a blank field into no value at all, so the request can tell "not
  // given" from a real key or model. A field holding only spaces trims to empty and counts as not
  // given.
  const auto read = [](const Reader& r) -> std::optional<QString> {
    if (!r) return std::nullopt;
    const QString v = r().trimmed();
    if (v.isEmpty()) return std::nullopt;
    return v;
  };
  AiProviderTestRequest request;
  request.provider = m_provider;
  request.apiKey = read(m_keyReader);
  request.model = read(m_modelReader);
  request.prompt = prompt;
  try {
    const AiTestResult answer = co_await AiProviderApi::test(request);
    // The page may have been closed during the await; nothing of the box may be touched before
    // this check.
    if (!self) co_return;
    const AppLocalizations& t = AppLocalizations::of(this);
    m_ok = answer.ok;
    QString text = answer.text;
    // An empty answer still needs a line to show: the OK text after a success, the no-reply text
    // after a failure. A prompt that was sent is then put on a line above it.
    if (text.isEmpty()) text = answer.ok ? t.text(tx::commonOk) : t.text(tx::settingsUseAiNoReply);
    if (!prompt.isEmpty()) text = t.text(tx::settingsUseAiPromptEcho, prompt) + u'\n' + text;
    m_result = text;
  } catch (const std::exception& e) {
    // Shown in the box as the test's outcome.
    if (!self) co_return;
    m_ok = false;
    m_result = AppLocalizations::of(this).text(tx::settingsUseAiTestFailed, boxErrorText(e));
  }
  // Success and a caught error both arrive here, so the button comes back in either case.
  m_testing = false;
  refresh();
}

// Derives the button and the result notice from the stored flags alone, so it can be called after
// any change. The notice is made anew each time, and without a result the old one is just removed.
void UseAiTestBox::refresh() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  m_button->setLoading(m_testing);
  m_button->setEnabled(!m_testing);
  m_button->setLabel(m_testing ? t.text(tx::settingsUseAiTesting) : t.text(tx::settingsUseAiTest));
  QWidget* made = nullptr;
  if (m_result) {
    const QColor tint = m_ok ? c.success : c.alert;
    made = use_ai_parts::notice(m_ok ? QStringLiteral("check_circle_outlined") : QStringLiteral("error_outline"), *m_result,
                                tint, 0.08, 0.40, QStringLiteral("use-ai-test-result"), c.text);
  }
  replaceWidget(m_layout, m_resultBox, made);
}

// --- hub install box -----------------------------------------------------------

UseAiHubInstallBox::UseAiHubInstallBox(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("use-ai-hub-install"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 4, 0, 0);
  m_layout->setSpacing(8);
  m_layout->addWidget(boxHeader(QStringLiteral("download"), t.text(tx::settingsUseAiInstallEngineModelHub),
                                QStringLiteral("use-ai-hub-install-header")));
  m_noHub = use_ai_parts::notice(QString(), t.text(tx::settingsUseAiNoHubInstallBlurb), c.primary, 0.10, 0.0,
                                 QStringLiteral("use-ai-hub-install-none"), c.text);
  m_layout->addWidget(m_noHub);
  // The fields share one widget, so refresh() can swap the whole form with the no-hub text by a
  // single visibility change.
  m_form = new QWidget;
  auto* form = new QVBoxLayout(m_form);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(8);
  QStringList labels;
  for (const HubEngineEntry& e : hubEngines)
    labels << (e.recommended ? t.text(tx::settingsUseAiEngineRecommended, QString::fromLatin1(e.label)) : QString::fromLatin1(e.label));
  const QPointer<UseAiHubInstallBox> self(this);
  m_engines = new HalvixDropdown(labels, 0, [self](int index) {
    if (!self) return;
    // The bounds check guards the array access; an index outside it falls back to the first
    // engine's id.
    self->m_engine = index >= 0 && index < int(std::size(hubEngines)) ? QString::fromLatin1(hubEngines[index].id)
                                                                      : QStringLiteral("ollama");
  }, t.text(tx::settingsUseAiEngineLabel));
  m_engines->setObjectName(QStringLiteral("use-ai-hub-install-engine"));
  form->addWidget(m_engines);
  HalvixTextField::Options options;
  options.label = t.text(tx::settingsModelLabel);
  options.hint = t.text(tx::settingsUseAiHubModelHint);
  m_model = new HalvixTextField(options);
  m_model->setObjectName(QStringLiteral("use-ai-hub-install-model"));
  // Set before the change handler is attached, so this text cannot trigger refresh() while the
  // button it updates does not exist yet.
  m_model->setText(QStringLiteral("llama3.1"));
  m_model->setOnChanged([self](const QString&) {
    if (self) self->refresh();
  });
  form->addWidget(m_model);
  m_button = new HalvixButton(t.text(tx::settingsUseAiInstallOnHub), [self] {
    if (self) fireAndForget(self->install(), QStringLiteral("use_ai_provider.hub_install"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
  m_button->setObjectName(QStringLiteral("use-ai-hub-install-run"));
  form->addWidget(m_button, 0, Qt::AlignLeft);
  m_layout->addWidget(m_form);
  // Must stay last: it touches the notice, the form, the model field and the button made above.
  refresh();
}

// No host hides the form and shows the explanation instead; a host does the reverse.
void UseAiHubInstallBox::setHubHost(const std::optional<AiHost>& host) {
  m_host = host;
  refresh();
}

// A known id also moves the dropdown to its entry: "lmstudio" selects index 1.
void UseAiHubInstallBox::setEngine(const QString& engine) {
  for (int i = 0; i < int(std::size(hubEngines)); ++i)
    if (engine == QLatin1String(hubEngines[i].id)) m_engines->setSelected(i);
  m_engine = engine;
}

void UseAiHubInstallBox::setModel(const QString& model) { m_model->setText(model); }

// A blank model is allowed and goes out as an empty string, while a name that is filled in must
// pass the name check: "llama3.1" enables the button, "my model" disables it because of the space.
// A request under way blocks a second one.
bool UseAiHubInstallBox::canInstall() const {
  const QString model = m_model->text().trimmed();
  return m_host && !m_sending && (model.isEmpty() || use_ai_parts::isSafeModelName(model));
}

QCoro::Task<> UseAiHubInstallBox::install() {
  // Checked again here, so the rules hold even when the call does not come from an enabled button.
  // It also makes the access to the host below valid.
  if (!m_host || !canInstall()) co_return;
  const QPointer<UseAiHubInstallBox> self(this);
  m_sending = true;
  m_message.reset();
  refresh();
  // Copied before the await, because setHubHost() or an edit may change the members while the
  // request is under way.
  const QString hostId = m_host->deviceId;
  const QString engine = m_engine;
  const QString model = m_model->text().trimmed();
  try {
    const bool took = co_await AiProviderApi::installAndRun(hostId, engine, model);
    // The request goes on even if the box is closed meanwhile; its outcome is then dropped.
    if (!self) co_return;
    const AppLocalizations& t = AppLocalizations::of(this);
    m_ok = took;
    m_message = took ? t.text(tx::settingsUseAiHubInstallRequested, m_model->text().trimmed(), m_engine)
                     : t.text(tx::settingsUseAiHubUnreachable);
  } catch (const std::exception& e) {
    // Shown in the box as the request's outcome.
    if (!self) co_return;
    m_ok = false;
    m_message = AppLocalizations::of(this).text(tx::settingsUseAiHubInstallFailed, boxErrorText(e));
  }
  m_sending = false;
  refresh();
}

// Brings the widgets in line with the host, the sending flag and the message. It runs on every
// edit of the model too, which is how the button follows the name check while the user types.
void UseAiHubInstallBox::refresh() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  m_noHub->setVisible(!m_host);
  m_form->setVisible(m_host.has_value());
  m_button->setLoading(m_sending);
  m_button->setLabel(m_sending ? t.text(tx::settingsUseAiSending) : t.text(tx::settingsUseAiInstallOnHub));
  m_button->setEnabled(canInstall());
  QWidget* made = nullptr;
  if (m_message)
    made = use_ai_parts::notice(QString(), *m_message, m_ok ? c.success : c.alert, 0.08, 0.40,
                                QStringLiteral("use-ai-hub-install-message"), c.text);
  replaceWidget(m_layout, m_messageBox, made);
}

// --- own-key card --------------------------------------------------------------

UseAiByoCard::UseAiByoCard(QString id, const QString& label, const QString& modelHint, Save save, QWidget* parent)
    : UseAiProviderCard(QStringLiteral("key"), label, AppLocalizations::of(nullptr).text(tx::settingsUseAiUseYourOwnKey),
                        QStringLiteral("byo_") + id, parent),
      m_id(std::move(id)), m_save(std::move(save)), m_modelHint(modelHint) {
  // The fields wait for the body to be needed; until then their pointers are unset, and the
  // methods below check them before use. Capturing the card directly is fine, since the card
  // itself holds the maker.
  setBodyMaker([this] { makeFields(); });
}

// Makes the fields, the save button and the test box, and adds them in the order they are shown.
void UseAiByoCard::makeFields() {
  const AppLocalizations& t = AppLocalizations::of(this);
  HalvixTextField::Options keyOptions;
  keyOptions.label = t.text(tx::settingsApiKeyLabel);
  keyOptions.obscure = true;
  keyOptions.autocorrect = false;
  keyOptions.enableSuggestions = false;
  m_key = new HalvixTextField(keyOptions);
  m_key->setObjectName(QStringLiteral("use-ai-byo-key-") + m_id);
  const QPointer<UseAiByoCard> self(this);
  m_eye = new HalvixButton(QString(), [self] {
    if (self) self->toggleObscure();
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  m_eye->setObjectName(QStringLiteral("use-ai-byo-eye-") + m_id);
  m_key->setSuffix(m_eye);
  body()->addWidget(m_key);
  HalvixTextField::Options modelOptions;
  modelOptions.label = t.text(tx::settingsModelLabel);
  modelOptions.hint = m_modelHint;
  m_model = new HalvixTextField(modelOptions);
  m_model->setObjectName(QStringLiteral("use-ai-byo-model-") + m_id);
  body()->addWidget(m_model);
  m_button = new HalvixButton(t.text(tx::settingsUseAiSaveAndUse), [self] {
    if (self) self->pressSave();
  }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
  m_button->setObjectName(QStringLiteral("use-ai-byo-save-") + m_id);
  body()->addWidget(m_button, 0, Qt::AlignLeft);
  // The test box reads the fields through guarded pointers, so it does not depend on which of them
  // is destroyed first. A vanished field reads as empty, which the test treats as not given.
  const QPointer<HalvixTextField> key(m_key);
  const QPointer<HalvixTextField> model(m_model);
  body()->addWidget(new UseAiTestBox(m_id, [key] { return key ? key->text() : QString(); },
                                     [model] { return model ? model->text() : QString(); }));
  // State may have been set before the fields existed, so the two calls apply the stored flags to
  // the new widgets.
  showObscured();
  refreshButton();
}

// The flags are kept even if there is no button yet; makeFields() applies them once it has made
// one.
void UseAiByoCard::setState(bool active, bool busy) {
  m_active = active;
  m_busy = busy;
  setActive(active);
  refreshButton();
}

void UseAiByoCard::toggleObscure() {
  m_obscure = !m_obscure;
  showObscured();
}

void UseAiByoCard::showObscured() {
  // The eye button is made together with the key field, so this one check covers both.
  if (!m_key) return;
  m_key->setRevealed(!m_obscure);
  const AppLocalizations& t = AppLocalizations::of(this);
  // Tooltip and icon name what a press will do, not the present state: while the key is hidden
  // they offer to show it.
  m_eye->setToolTip(m_obscure ? t.text(tx::commonShow) : t.text(tx::commonHide));
  m_eye->setIcon(use_ai_parts::buttonIcon(m_obscure ? QStringLiteral("visibility") : QStringLiteral("visibility_off"), 18,
                                 hv(this).textMuted));
}

void UseAiByoCard::pressSave() {
  // The busy flag is tested here as well as on the button, so a press during a save does not start
  // another. Blank values are passed on as empty strings, and judging them is left to the handler.
  if (m_busy || !m_save) return;
  // Fields never opened hold nothing typed.
  m_save(m_key ? m_key->text().trimmed() : QString(), m_model ? m_model->text().trimmed() : QString());
}

// An active card offers to update its key, any other to save it, and a busy one is locked until
// setState() clears the flag.
void UseAiByoCard::refreshButton() {
  if (!m_button) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  m_button->setLabel(m_active ? t.text(tx::settingsUseAiUpdateAndUse) : t.text(tx::settingsUseAiSaveAndUse));
  m_button->setLoading(m_busy);
  m_button->setEnabled(!m_busy);
}
