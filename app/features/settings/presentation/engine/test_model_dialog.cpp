/*
 * Puts one prompt at a time to a model and shows its answer or its error, in a dialog whose
 * opening coroutine completes when the dialog closes. The view's state is two busy flags, a loaded
 * flag and an optional result and error; the coroutines change these and then call refresh, which
 * redraws the widgets from them. A load runs on into a test, while an unload ends by itself. The
 * view can be destroyed while a coroutine waits, so each takes a weak pointer to m_alive and
 * checks it before touching members again.
 */
#include "features/settings/presentation/engine/test_model_dialog.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "features/ai_host/services/local_model_tester.h"
#include "features/settings/presentation/engine/ai_host_text.h"
#include "features/settings/presentation/engine/enter_to_send_field.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/common.h"
#include "l10n/keys/model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

namespace {

// As tall as what it holds each time it is asked (a plain scroll area keeps
// its first answer), so the dialog grows with the answer up to the window's cap.
class TestDialogScroll final : public QScrollArea {
public:
  // Adds the frame on both sides of the content's own hint: content of 300 by 200 with a frame 1
  // wide asks for 302 by 202.
  QSize sizeHint() const override {
    const int frame = 2 * frameWidth();
    return (widget() ? widget()->sizeHint() : QSize()) + QSize(frame, frame);
  }
};


// A tinted box with an icon and a selectable text.
QWidget* dialogBox(const QString& name, const QColor& tint, const char* icon, QLabel** text) {
  // Gives back the box without a parent, and its text label through `text`, so the caller can fill
  // the label later. The fill is the tint at 12% opacity.
  auto* box = new QWidget;
  box->setObjectName(name);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(10, 8, 10, 8);
  auto* glyph = new QLabel;
  glyph->setPixmap(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/") + QLatin1String(icon) + QStringLiteral(".svg"), 18, tint));
  row->addWidget(glyph, 0, Qt::AlignTop);
  *text = aiHostText(QString(), hv(box).text, false, false);
  (*text)->setObjectName(name + QStringLiteral("-text"));
  (*text)->setTextInteractionFlags(Qt::TextSelectableByMouse);
  row->addWidget(*text, 1);
  QColor fill = tint;
  fill.setAlphaF(0.12);
  QPalette p = box->palette();
  p.setColor(QPalette::Window, fill);
  box->setPalette(p);
  // The palette's Window colour is painted behind a plain child widget only with this switched on.
  box->setAutoFillBackground(true);
  return box;
}

// Rethrows the failure to get at its type, since an exception_ptr cannot be read directly. It must
// not be null: rethrowing a null pointer is undefined. The caller passes the exception it is just
// handling.
QString dialogFailureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace

TestModelDialogView::TestModelDialogView(QString engineId, QString engineLabel, QString modelId,
                                         std::optional<QString> hostDeviceId, bool isLocal,
                                         std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_engineId(std::move(engineId)), m_engineLabel(std::move(engineLabel)), m_model(std::move(modelId)),
      m_host(std::move(hostDeviceId)), m_local(isLocal), m_close(std::move(close)),
      m_inventory(std::make_unique<ModelInventoryService>()) {
  setObjectName(QStringLiteral("test-model-dialog"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new TestDialogScroll;
  m_scroll = scroll;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(aiHostText(t.text(tx::modelTestRunsVia, m_engineLabel), c.textMuted, false, true));
  if (m_local) {
    // The first segment, "pure", matches m_withSkills starting as false. A model on another host
    // gets no switch, so the flag stays false there.
    auto* mode = new HalvixSegmented(
        QStringLiteral("pure"), {{QStringLiteral("pure"), t.text(tx::modelTestPureModel)}, {QStringLiteral("halvix"), t.text(tx::modelTestHalvixAi)}},
        [this](const QString& key) { m_withSkills = key == u"halvix"; });
    mode->setObjectName(QStringLiteral("test-model-dialog-mode"));
    column->addWidget(mode, 0, Qt::AlignLeading);
  }
  // Enter and the Test button both start run(), which itself turns away a second start while
  // something is in progress.
  m_field = new EnterToSendField([this] { fireAndForget(run(), QStringLiteral("model_test.dialog_run")); }, t.text(tx::modelTestMessage));
  m_field->setObjectName(QStringLiteral("test-model-dialog-field"));
  m_field->setText(t.text(tx::modelTestDefaultPrompt));
  column->addWidget(m_field);
  column->addWidget(aiHostText(t.text(tx::modelTestEnterHint), c.textMuted, false, true));
  m_loadingRow = new QWidget;
  m_loadingRow->setObjectName(QStringLiteral("test-model-dialog-loading"));
  auto* loadingLine = new QHBoxLayout(m_loadingRow);
  loadingLine->setContentsMargins(0, 0, 0, 0);
  loadingLine->addWidget(new HalvixSpinner(16));
  loadingLine->addWidget(aiHostText(t.text(tx::modelTestLoading), c.textMuted, false, true), 1);
  column->addWidget(m_loadingRow);
  m_resultBox = dialogBox(QStringLiteral("test-model-dialog-result"), c.success, "check", &m_resultText);
  column->addWidget(m_resultBox);
  m_errorBox = dialogBox(QStringLiteral("test-model-dialog-error"), c.alert, "error", &m_errorText);
  column->addWidget(m_errorBox);
  column->addStretch(1);
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  // The flags are checked again in the callback, so closing from here depends on the state at the
  // press and not just on the button being disabled.
  m_closeButton = new HalvixButton(t.text(tx::commonClose), [this] {
    if (!m_running && !m_loading && m_close) m_close();
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  m_closeButton->setObjectName(QStringLiteral("test-model-dialog-close"));
  actions->addWidget(m_closeButton);
  // Without this button m_loadButton stays null, which refresh() checks. Its label is left empty
  // here because refresh() picks Load or Unload.
  if (canLoadToggle()) {
    m_loadButton = new HalvixButton(QString(), [this] {
      if (m_running || m_loading) return;
      if (m_loaded)
        fireAndForget(unload(), QStringLiteral("model_test.dialog_unload"));
      else
        fireAndForget(loadThenTest(), QStringLiteral("model_test.dialog_load"));
    }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
    m_loadButton->setObjectName(QStringLiteral("test-model-dialog-load"));
    actions->addWidget(m_loadButton);
  }
  m_testButton = new HalvixButton(t.text(tx::aiHostTest), [this] { fireAndForget(run(), QStringLiteral("model_test.dialog_run")); },
                                  HalvixButtonVariant::primary, HalvixButtonSize::sm);
  m_testButton->setIcon(QIcon(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/play.svg"), 18, c.onPrimary)));
  m_testButton->setObjectName(QStringLiteral("test-model-dialog-test"));
  actions->addWidget(m_testButton);
  outer->addLayout(actions);
  // Must come last: it uses the widgets made above, and hides the loading row and both boxes,
  // which nothing has hidden so far.
  refresh();
}

TestModelDialogView::~TestModelDialogView() { *m_alive = false; }

// A local "ollama" model gets the button; the same model on another host, or another local engine,
// does not.
bool TestModelDialogView::canLoadToggle() const { return m_local && (m_engineId == u"edge" || m_engineId == u"ollama"); }

// Describes the model for setLoaded. The id serves as the label too, and `loaded` stays false
// whatever m_loaded says, as the wanted state is passed separately.
InventoryModel TestModelDialogView::inventoryModel() const {
  InventoryModel m;
  m.engine = engineFromId(m_engineId);
  m.model = m_model;
  m.label = m_model;
  m.loaded = false;
  return m;
}

void TestModelDialogView::refresh() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const bool busy = m_running || m_loading;
  m_field->setEnabled(!busy);
  m_loadingRow->setVisible(m_loading);
  m_resultBox->setVisible(m_result.has_value());
  // An empty answer differs from no answer: an empty string shows the box with the empty-reply
  // text, while nullopt hides the box.
  if (m_result) m_resultText->setText(m_result->isEmpty() ? t.text(tx::modelTestEmptyReply) : *m_result);
  m_errorBox->setVisible(m_error.has_value());
  if (m_error) m_errorText->setText(*m_error);
  // A scroll area does not pass on that its content grew: the dialog is
  // told here, so an answer shows without scrolling a small box.
  m_scroll->updateGeometry();
  m_closeButton->setEnabled(!busy);
  if (m_loadButton) {
    m_loadButton->setLabel(m_loaded ? t.text(tx::aiHostUnload) : t.text(tx::aiHostLoad));
    m_loadButton->setEnabled(!busy);
  }
  m_testButton->setLoading(m_running);
  m_testButton->setLabel(m_running ? t.text(tx::modelTestRunning) : t.text(tx::aiHostTest));
  m_testButton->setEnabled(!busy);
}

QCoro::Task<> TestModelDialogView::run() {
  if (m_running || m_loading) co_return;
  // Set before the first wait, so another press or Enter during the test finds it and returns.
  m_running = true;
  m_result.reset();
  m_error.reset();
  refresh();
  QString prompt = m_field->text().trimmed();
  // A field holding only spaces is trimmed to nothing and falls back to this text, while "  hi "
  // is sent as "hi".
  if (prompt.isEmpty()) prompt = QStringLiteral("Say hello.");
  // Weak on purpose: a shared pointer held here would keep the flag alive, and expired() could not
  // tell that the view had gone.
  const std::weak_ptr<bool> alive = m_alive;
  // Copies in the coroutine's frame, which stay valid if the view and its members go away during
  // the test.
  const QString engine = m_engineId;
  const std::optional<QString> host = m_host;
  const QString model = m_model;
  const ModelTestResult result = co_await LocalModelTester::test(engine, host, m_local, model, prompt, m_withSkills);
  if (alive.expired()) co_return;
  m_running = false;
  m_result = result.answer;
  m_error = result.error;
  refresh();
}

// Has no busy check of its own; the Load button makes that check before starting it. An earlier
// answer or error is cleared first, so it is not shown beside the new load.
QCoro::Task<> TestModelDialogView::loadThenTest() {
  m_loading = true;
  m_result.reset();
  m_error.reset();
  refresh();
  const std::weak_ptr<bool> alive = m_alive;
  try {
    const InventoryModel model = inventoryModel();
    (void)co_await m_inventory->setLoaded(model, true);
    if (alive.expired()) co_return;
    // Has to be cleared before run() below, which returns at once while m_loading is set.
    m_loading = false;
    m_loaded = true;
    refresh();
    co_await run();
  } catch (...) {
    // The load's own failure is shown where the answer would be.
    if (alive.expired()) co_return;
    m_loading = false;
    // m_loaded is left as it was, so after a failed load the button still offers Load.
    m_error = dialogFailureText(std::current_exception());
    refresh();
  }
}

// Uses the same busy flag and loading row as a load, but leaves the last answer or error on show.
QCoro::Task<> TestModelDialogView::unload() {
  m_loading = true;
  refresh();
  const std::weak_ptr<bool> alive = m_alive;
  try {
    const InventoryModel model = inventoryModel();
    (void)co_await m_inventory->setLoaded(model, false);
  } catch (...) {
    // Nothing to show: the dialog offers Load again either way.
    AppErrors::reportCaught(QStringLiteral("model_test.dialog_unload"));
  }
  // Reached after success and failure alike, so the view must be checked here before its flags
  // change.
  if (alive.expired()) co_return;
  m_loading = false;
  m_loaded = false;
  refresh();
}

QCoro::Task<> TestModelDialog::show(QWidget* context, QString engineId, QString engineLabel, QString modelId,
                                    QString hostDeviceId, bool isLocal) {
  const QPointer<QWidget> where(context);
  if (!where) co_return;
  const AppLocalizations& t = AppLocalizations::of(where);
  const QString title = t.text(tx::modelTestTitleShort, modelId);
  // An empty device id means no host was given, and the view takes that as nullopt.
  const std::optional<QString> host = hostDeviceId.isEmpty() ? std::nullopt : std::optional<QString>(hostDeviceId);
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::dialog;
  request.name = QStringLiteral("test-model-dialog");
  // Captures copies, because the presenter calls this from the stored request. The view is made
  // here, inside the callback, so nothing is built if it is not called.
  request.build = [=](const HalvixOverlayPresenter::Close& close) {
    auto* view = new TestModelDialogView(engineId, engineLabel, modelId, host, isLocal, [close] { close(QVariant(true)); });
    // Both ways out, the panel's own and the view's Close button, end with the same value, and
    // show() ignores it.
    QWidget* panel = HalvixDialog::buildPanel(title, view, QString(), HalvixDialog::Options(), [close](bool) { close(QVariant(true)); });
    // The view has its own actions.
    for (const char* name : {"halvix-dialog-cancel", "halvix-dialog-confirm"})
      if (auto* button = panel->findChild<QWidget*>(QLatin1String(name))) button->hide();
    return panel;
  };
  (void)co_await HalvixOverlayPresenter::instance().present(where, request);
}
