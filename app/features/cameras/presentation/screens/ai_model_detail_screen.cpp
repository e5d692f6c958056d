/*
 * Builds the page of one AI model and keeps it in step with AiModelDetailState, which holds the
 * data and does the work. build() makes the fixed widgets once; refresh() then runs on each
 * changed() of the state and fills them, remaking a section only when its fingerprint string
 * differs from the last one drawn. User input goes the other way, from a widget's handler into a
 * setter of the state. Detector output has its own path: chunks are appended straight to the
 * output panel. m_rendering marks the widget writes of refresh(), so that handlers can tell them
 * from input.
 */
#include "features/cameras/presentation/screens/ai_model_detail_screen.h"

#include "core/app_root/account_session.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/services/cameras/local_camera_host_service.h"
#include "core/shared/navigation/navigator.h"
#include "l10n/keys/cameras.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const AppLocalizations& detailScreenTexts(const QWidget* w) { return AppLocalizationScope::instance().current(w); }

void detailClearLayout(QLayout* layout) {
  // Taking item 0 moves the rest up, so the loop ends when takeAt() returns null. Deleting a
  // layout item does not delete its widget, which is why the widget is handled apart.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Not deleted at once: it may be the widget whose click is being handled.
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
}

// Wrapped plain text that keeps its measures: the page lays out again for
// each answer that lands, and a QLabel shapes its text anew each time.
QLabel* detailText(const QString& text, QWidget* parent, const QString& name = {}) {
  auto* l = new HalvixPlainLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  if (!name.isEmpty()) l->setObjectName(name);
  return l;
}

// A section made again while the page shows: each widget added to a shown
// box is shown on its own on a later turn, and each of those showings lays
// the whole page out again. The box is hidden while it is filled and shown
// once, whole.
class DetailRefill {
public:
  // isVisible() is also false while a parent is hidden. In the first fill the page is not on
  // screen yet, so nothing is hidden here and nothing is shown at the end.
  explicit DetailRefill(QWidget* box) : m_box(box), m_shown(box->isVisible()) {
    if (m_shown) m_box->hide();
  }
  ~DetailRefill() {
    if (m_shown) m_box->show();
  }
  DetailRefill(const DetailRefill&) = delete;
  DetailRefill& operator=(const DetailRefill&) = delete;

private:
  QWidget* m_box;
  bool m_shown;
};

// A column of rows inside a card, spaced as the card's own.
QVBoxLayout* detailColumnBox(QWidget*& box, QWidget* parent) {
  // The new widget is handed back through the reference, so callers pass the member that will hold
  // it and can use that member right after the call.
  box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  return column;
}

void detailTint(QLabel* label, const QColor& color) {
  // Starts from the label's own palette, so the other colour roles stay as they were.
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color);
  label->setPalette(p);
}

}  // namespace

AiModelDetailPorts AiModelDetailScreen::productPorts() {
  AiModelDetailPorts ports;
  ports.listWebcams = []() -> QList<CaptureDevice> {
    // Without an account session the list is empty and the host service is not asked at all.
    if (!AccountSession::currentIfAny()) return {};
    return LocalCameraHostService::instance().captureProvider().cameras();
  };
  ports.makeRunner = localDetectorRunnerFactory();
  return ports;
}

QPlainTextEdit* AiModelDetailScreen::makeOutputPanel(QWidget* parent) {
  auto* panel = new QPlainTextEdit(parent);
  panel->setObjectName(QStringLiteral("ai-model-run-output"));
  panel->setReadOnly(true);
  panel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  panel->setMinimumHeight(80);
  // The panel grows no taller than 320 pixels; longer output scrolls inside it.
  panel->setMaximumHeight(320);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSize(12);
  panel->setFont(mono);
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Base, Qt::black);
  pal.setColor(QPalette::Text, Qt::white);
  panel->setPalette(pal);
  panel->setStyleSheet(QStringLiteral("QPlainTextEdit { background: black; color: white; }"));
  return panel;
}

void AiModelDetailScreen::appendOutput(QPlainTextEdit* panel, const QString& chunk) {
  // At the end, exactly as received; the panel is never set whole for a chunk.
  QTextCursor cursor(panel->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(chunk);
  QScrollBar* bar = panel->verticalScrollBar();
  // Each chunk brings the view back to the newest line.
  bar->setValue(bar->maximum());
}

AiModelDetailScreen::AiModelDetailScreen(AiModelDto model, const QSet<QString>& unavailableCameraIds,
                                         AiModelDetailPorts ports, QWidget* parent)
    : QWidget(parent),
      m_state(new AiModelDetailState(std::move(model), unavailableCameraIds,
                                     ports.makeRunner ? std::move(ports) : productPorts(), this)) {
  setObjectName(QStringLiteral("ai-model-detail"));
  // The order matters. refresh() uses widgets that build() makes, and start() comes last so that
  // changes it reports find the connections in place.
  build();
  connect(m_state, &AiModelDetailState::changed, this, &AiModelDetailScreen::refresh);
  connect(m_state, &AiModelDetailState::outputAppended, this,
          [this](const QString& chunk) {
            // A panel made now already holds the whole output.
            if (m_output) appendOutput(m_output, chunk);
            else outputPanel();
          });
  connect(m_state, &AiModelDetailState::outputReset, this, [this] {
    // A reset before the panel exists needs nothing here, since outputPanel() reads the current
    // output when it makes the panel.
    if (m_output) m_output->setPlainText(m_state->detectorOutput());
  });
  refresh();
  m_state->start();
}

// The state goes with the page; its destructor cancels a run in progress.
AiModelDetailScreen::~AiModelDetailScreen() = default;

QWidget* AiModelDetailScreen::card(const QString& heading, QVBoxLayout*& body, const QString& name) {
  // Made without a parent: the frame gets one when the caller adds it to a layout. The caller also
  // receives the inner layout through `body`, with the title already in it.
  auto* box = new QFrame;
  box->setObjectName(name);
  box->setFrameShape(QFrame::StyledPanel);
  body = new QVBoxLayout(box);
  body->setContentsMargins(16, 16, 16, 16);
  body->setSpacing(8);
  auto* title = detailText(heading, box);
  QFont f = title->font();
  f.setWeight(QFont::DemiBold);
  f.setPointSizeF(f.pointSizeF() * 1.15);
  title->setFont(f);
  body->addWidget(title);
  return box;
}

void AiModelDetailScreen::infoRow(QVBoxLayout* into, const QString& caption, const QString& value) {
  auto* row = new QHBoxLayout;
  auto* c = detailText(caption, this);
  QFont f = c->font();
  f.setWeight(QFont::Medium);
  c->setFont(f);
  // One fixed caption width lines up the values of all rows, and the value takes the remaining
  // width.
  c->setFixedWidth(100);
  row->addWidget(c);
  row->addWidget(detailText(value, this), 1);
  // Adding the row to the card's layout moves both labels from the page into the card.
  into->addLayout(row);
}

void AiModelDetailScreen::build() {
  const AppLocalizations& t = detailScreenTexts(this);
  // The model's name and facts are read once, here; refresh() does not update them.
  const AiModelDto& model = m_state->model();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(8, 8, 8, 8);
  auto* back = new QToolButton(this);
  back->setObjectName(QStringLiteral("ai-model-detail-back"));
  back->setIcon(HalvixGlyphs::icon(HalvixGlyph::arrowBack));
  back->setAutoRaise(true);
  connect(back, &QToolButton::clicked, this, [this] {
    // The page may stand without a navigator around it, and then the button does nothing.
    if (Navigator* nav = Navigator::of(this)) nav->pop();
  });
  bar->addWidget(back);
  auto* title = detailText(model.modelName, this, QStringLiteral("ai-model-detail-title"));
  QFont tf = title->font();
  tf.setWeight(QFont::DemiBold);
  tf.setPointSizeF(tf.pointSizeF() * 1.2);
  title->setFont(tf);
  bar->addWidget(title, 1);
  outer->addLayout(bar);

  m_spinner = new HalvixSpinner(28, this);
  m_spinner->setFixedSize(28, 28);
  m_spinner->setObjectName(QStringLiteral("ai-model-detail-spinner"));
  // Spinner and scroll area take the same stretch in one column; refresh() shows one and hides the
  // other, so the visible one fills the page.
  outer->addWidget(m_spinner, 1, Qt::AlignCenter);

  m_scroll = new QScrollArea(this);
  // The content follows the width of the viewport, which lets the wrapped texts break to fit
  // instead of scrolling sideways.
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(m_scroll);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 8, 16, 16);
  column->setSpacing(16);
  m_scroll->setWidget(content);
  // The page's own background shows through: the column and the viewport
  // would each fill the whole page again on every paint.
  content->setAutoFillBackground(false);
  m_scroll->viewport()->setAutoFillBackground(false);
  outer->addWidget(m_scroll, 1);

  // The model's facts.
  QVBoxLayout* info = nullptr;
  column->addWidget(card(t.text(tx::camerasModelInformation), info, QStringLiteral("ai-model-info")));
  infoRow(info, t.text(tx::camerasModelName), model.modelName);
  const QString na = QStringLiteral("N/A");
  // A missing version and an empty one both read "N/A". The test on value_or() comes first, so the
  // optional is dereferenced only when it holds a text.
  infoRow(info, t.text(tx::camerasModelVersion), model.version.value_or(QString()).isEmpty() ? na : *model.version);
  infoRow(info, t.text(tx::camerasModelType), model.modelType.value_or(QString()).isEmpty() ? na : *model.modelType);
  // Unlike version and type, a missing or empty note gets no row.
  if (!model.note.value_or(QString()).isEmpty()) infoRow(info, t.text(tx::camerasModelNote), *model.note);

  // The assignment.
  QVBoxLayout* assign = nullptr;
  column->addWidget(card(t.text(tx::camerasAssignToCameras), assign, QStringLiteral("ai-model-assignment")));
  m_cameraRows = detailColumnBox(m_cameraBox, this);
  assign->addWidget(m_cameraBox);
  assign->addWidget(detailText(t.text(tx::camerasSelectLabels), this));
  m_noLabels = detailText(t.text(tx::camerasNoLabelsConfiguredDetector), this, QStringLiteral("ai-model-no-labels"));
  assign->addWidget(m_noLabels);
  m_labelBox = new QWidget(this);
  m_labelBox->setObjectName(QStringLiteral("ai-model-labels"));
  m_labelFlow = new HalvixFlowLayout(8, 8, m_labelBox);
  assign->addWidget(m_labelBox);
  assign->addWidget(detailText(t.text(tx::camerasNotifyConnectedPeople), this));
  m_peopleBox = detailColumnBox(m_peopleHost, this);
  assign->addWidget(m_peopleHost);
  assign->addWidget(detailText(t.text(tx::camerasNotificationChannels), this));
  auto* channels = new QWidget(this);
  auto* channelFlow = new HalvixFlowLayout(8, 8, channels);
  const QStringList channelNames{QStringLiteral("push"), QStringLiteral("email"), QStringLiteral("sms")};
  const QStringList channelTexts{t.text(tx::camerasChannelPush), t.text(tx::camerasChannelEmail), t.text(tx::camerasChannelSms)};
  // The order push, email, sms is a contract with refresh(), which sets the chips by index 0, 1
  // and 2. A click asks the state for the opposite of its present value; the chip's own look
  // follows in refresh().
  for (int i = 0; i < 3; ++i) {
    auto* chip = new HalvixChip(channelTexts[i], HalvixTone::primary, false, [this, i] {
      if (i == 0) m_state->setNotifyPush(!m_state->notifyPush());
      if (i == 1) m_state->setNotifyEmail(!m_state->notifyEmail());
      if (i == 2) m_state->setNotifySms(!m_state->notifySms());
    });
    chip->setObjectName(QStringLiteral("ai-model-channel-") + channelNames[i]);
    channelFlow->addWidget(chip);
    m_channelChips.append(chip);
  }
  assign->addWidget(channels);
  assign->addWidget(detailText(t.text(tx::camerasNotificationCooldownSeconds), this));
  HalvixTextField::Options options;
  options.hint = t.text(tx::camerasEnterCooldownMin);
  options.keyboardType = Qt::ImhDigitsOnly;
  m_cooldown = new HalvixTextField(options, this);
  m_cooldown->setObjectName(QStringLiteral("ai-model-cooldown"));
  m_cooldown->setOnChanged([this](const QString& text) {
    // refresh() writes this field too. The flag keeps such a write from going back into the state
    // as if the user had typed it.
    if (!m_rendering) m_state->setCooldownText(text);
  });
  assign->addWidget(m_cooldown);
  auto* modeRow = new QHBoxLayout;
  modeRow->addWidget(detailText(t.text(tx::camerasExecutionMode), this));
  m_mode = new QComboBox(this);
  m_mode->setObjectName(QStringLiteral("ai-model-execution-mode"));
  // renderMode() casts the model to this type, and needs its items to disable single rows.
  m_mode->setModel(new QStandardItemModel(m_mode));
  connect(m_mode, &QComboBox::activated, this, [this](int index) {
    if (m_rendering) return;
    m_state->chooseExecutionMode(m_mode->itemData(index).toString());
    // Redrawn even if the state reports no change: should it keep another mode than the one
    // picked, renderMode() moves the box back to it.
    refresh();
  });
  modeRow->addWidget(m_mode, 1);
  assign->addLayout(modeRow);
  m_modeNote = detailText(QString(), this, QStringLiteral("ai-model-mode-note"));
  detailTint(m_modeNote, QColor(0xE6, 0x5C, 0x00));
  QFont nf = m_modeNote->font();
  nf.setPointSizeF(nf.pointSizeF() * 0.85);
  m_modeNote->setFont(nf);
  assign->addWidget(m_modeNote);
  m_save = new HalvixButton(t.text(tx::camerasUpdateAssignment), [this] {
    fireAndForget(m_state->saveAssignment(), QStringLiteral("cameras.detail.save"));
  });
  m_save->setObjectName(QStringLiteral("ai-model-save"));
  m_save->setIcon(HalvixGlyphs::icon(HalvixGlyph::check));
  assign->addWidget(m_save, 0, Qt::AlignLeading);

  // The run.
  QVBoxLayout* run = nullptr;
  column->addWidget(card(t.text(tx::camerasRunOptions), run, QStringLiteral("ai-model-run")));
  auto* buttons = new QWidget(this);
  auto* buttonFlow = new HalvixFlowLayout(8, 8, buttons);
  m_run = new HalvixButton(t.text(tx::camerasRunNow), [this] {
    fireAndForget(m_state->runDetectorNow(), QStringLiteral("cameras.detail.run"));
  });
  m_run->setObjectName(QStringLiteral("ai-model-run-now"));
  m_cancel = new HalvixButton(t.text(tx::camerasCancelRun), [this] { m_state->cancelRun(); }, HalvixButtonVariant::secondary);
  m_cancel->setObjectName(QStringLiteral("ai-model-cancel-run"));
  m_schedule = new HalvixButton(t.text(tx::camerasScheduleRun), [this] { showScheduleDialog(); }, HalvixButtonVariant::secondary);
  m_schedule->setObjectName(QStringLiteral("ai-model-schedule"));
  m_service = new HalvixButton(t.text(tx::camerasRunAsService), [this] { showServiceOptions(); }, HalvixButtonVariant::secondary);
  m_service->setObjectName(QStringLiteral("ai-model-service"));
  // The casts give the braced list a single element type, which the loop needs to deduce it. The
  // list order is the order on screen.
  for (QWidget* b : {static_cast<QWidget*>(m_run), static_cast<QWidget*>(m_cancel), static_cast<QWidget*>(m_schedule),
                     static_cast<QWidget*>(m_service)})
    buttonFlow->addWidget(b);
  run->addWidget(buttons);
  m_status = detailText(QString(), this, QStringLiteral("ai-model-run-status"));
  run->addWidget(m_status);
  m_error = detailText(QString(), this, QStringLiteral("ai-model-run-error"));
  detailTint(m_error, hv(this).alert);
  run->addWidget(m_error);
  // Kept for outputPanel(), which later adds the panel below the error text.
  m_runBox = run;
  // Takes up spare height, so the cards keep to the top instead of being spread out.
  column->addStretch(1);
}

// Made with the first run's output: most visits never run the model, and a
// text panel with its style sheet is a large part of the page to make.
QPlainTextEdit* AiModelDetailScreen::outputPanel() {
  // Later calls return the same panel. Since a new one starts with the whole output so far, it
  // does not matter how much arrived before it was made.
  if (!m_output) {
    m_output = makeOutputPanel(this);
    m_output->setPlainText(m_state->detectorOutput());
    m_output->setVisible(m_state->showDetectorOutput());
    m_runBox->addWidget(m_output);
  }
  return m_output;
}

void AiModelDetailScreen::refresh() {
  // Set for the whole redraw; the handlers of the cooldown field, the camera boxes and the mode
  // list ignore what happens while it is true.
  m_rendering = true;
  const bool loading = m_state->loadingCameras();
  m_spinner->setVisible(loading);
  // Filled before it shows, so the first showing lays it out once.
  if (!loading) {
    renderCameras();
    renderLabels();
    renderPeople();
    renderMode();
    renderRun();
    static_cast<HalvixChip*>(m_channelChips[0])->setSelected(m_state->notifyPush());
    static_cast<HalvixChip*>(m_channelChips[1])->setSelected(m_state->notifyEmail());
    static_cast<HalvixChip*>(m_channelChips[2])->setSelected(m_state->notifySms());
    // Typed text already reached the state through the change handler, so the two are equal and
    // the field is left alone; writing it again could disturb the caret.
    if (m_cooldown->text() != m_state->cooldownText()) m_cooldown->setText(m_state->cooldownText());
    m_save->setEnabled(!m_state->saving());
  }
  m_scroll->setVisible(!loading);
  m_rendering = false;
}

// Each answer that lands redraws the page; a section is made again only when
// what it shows changed since it was last made.
bool AiModelDetailScreen::drawnAlready(std::optional<QString>& drawn, const QString& now) {
  // An empty optional equals no string, not even an empty one. So a first draw with nothing to
  // list, where `now` is "", still goes on and can put up its "none" text.
  if (drawn == now) return true;
  drawn = now;
  return false;
}

void AiModelDetailScreen::renderCameras() {
  const AppLocalizations& t = detailScreenTexts(this);
  const QList<CameraItem> cameras = m_state->allCameras();
  // Whatever a row shows must be part of this string, or a change to it will not be drawn. The
  // flags are packed as bits, 1 for local, 2 for unavailable and 4 for ticked: a ticked local
  // webcam gives 5. The separator characters keep neighbouring fields apart, so "ab" with "c"
  // differs from "a" with "bc".
  QString shown;
  for (const CameraItem& c : cameras)
    shown += c.id + u'\x1f' + c.name + u'\x1f' + c.localLabel.value_or(QString()) + u'\x1f' +
             QString::number(int(c.isLocal()) | int(m_state->isUnavailable(c)) << 1 |
                             int(m_state->selectedCameraIds().contains(c.id)) << 2) +
             u'\x1e';
  if (drawnAlready(m_drawnCameras, shown)) return;
  // Comes after the check above, so an unchanged section is not hidden for nothing. Its destructor
  // shows the box again on the early return as well.
  const DetailRefill refill(m_cameraBox);
  detailClearLayout(m_cameraRows);
  if (cameras.isEmpty()) {
    m_cameraRows->addWidget(detailText(t.text(tx::camerasNoCamerasAvailable), m_cameraBox, QStringLiteral("ai-model-no-cameras")));
    return;
  }
  for (const CameraItem& c : cameras) {
    auto* row = new QWidget(m_cameraBox);
    row->setObjectName(QStringLiteral("ai-model-camera-") + c.id);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    const bool unavailable = m_state->isUnavailable(c);
    // The handler outlives this loop and the local list, so it holds its own copy of the id.
    const QString id = c.id;
    auto* box = new HalvixCheckbox(m_state->selectedCameraIds().contains(id), [this, id](bool on) {
      if (!m_rendering) m_state->setCameraTicked(id, on);
    });
    box->setObjectName(QStringLiteral("ai-model-camera-check"));
    box->setEnabled(!unavailable);
    h->addWidget(box);
    auto* texts = new QVBoxLayout;
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(detailText(c.name, row));
    if (c.isLocal()) nameRow->addWidget(new HalvixBadge(t.text(tx::camerasTabLocal), HalvixTone::info, row));
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    QString second;
    const QString label = c.localLabel.value_or(QString());
    // One second line at most: a failed stream goes before the device label, and the label before
    // the plain local text. A camera that is none of these gets no second line.
    if (unavailable) second = t.text(tx::camerasNotAvailableStreamFailed);
    else if (!label.isEmpty()) second = t.text(tx::camerasCameraLabelValue, label);
    else if (c.isLocal()) second = t.text(tx::camerasLocalCamera);
    if (!second.isEmpty()) {
      auto* s = detailText(second, row);
      detailTint(s, hv(this).textMuted);
      texts->addWidget(s);
    }
    h->addLayout(texts, 1);
    row->setEnabled(!unavailable);
    m_cameraRows->addWidget(row);
  }
}

void AiModelDetailScreen::renderLabels() {
  const QList<LabelType>& labels = m_state->labels();
  // Visibility is settled before DetailRefill looks at it, so the box of an empty label list stays
  // hidden through the refill.
  m_noLabels->setVisible(labels.isEmpty());
  m_labelBox->setVisible(!labels.isEmpty());
  QString shown;
  for (const LabelType& l : labels) {
    const QString key = AiModelDetailState::labelKey(l);
    shown += key + u'\x1f' + AiModelDetailState::labelDisplay(l) + u'\x1f' +
             QString::number(int(m_state->selectedLabelKeys().contains(key))) + u'\x1e';
  }
  if (drawnAlready(m_drawnLabels, shown)) return;
  const DetailRefill refill(m_labelBox);
  detailClearLayout(m_labelFlow);
  for (const LabelType& l : labels) {
    const QString key = AiModelDetailState::labelKey(l);
    auto* chip = new HalvixChip(AiModelDetailState::labelDisplay(l), HalvixTone::primary,
                                m_state->selectedLabelKeys().contains(key), [this, l] { m_state->toggleLabel(l); });
    chip->setObjectName(QStringLiteral("ai-model-label-") + key);
    m_labelFlow->addWidget(chip);
  }
}

void AiModelDetailScreen::renderPeople() {
  const AppLocalizations& t = detailScreenTexts(this);
  // The separate has_value() flag is needed because value_or() gives "" both for no error and for
  // an error without text, and these two draw differently.
  QString shown = QString::number(int(m_state->loadingConnections())) + u'\x1e' +
                  m_state->connectionsError().value_or(QString()) + u'\x1e' +
                  QString::number(int(m_state->connectionsError().has_value())) + u'\x1e';
  for (const ConnectionListItem& p : m_state->connectedPeople())
    shown += p.user.userId + u'\x1f' + p.user.displayName() + u'\x1f' +
             QString::number(int(m_state->selectedRecipientIds().contains(p.user.userId))) + u'\x1e';
  if (drawnAlready(m_drawnPeople, shown)) return;
  const DetailRefill refill(m_peopleHost);
  detailClearLayout(m_peopleBox);
  // While the people load, the spinner row stands alone; an error or names already known wait for
  // the next draw.
  if (m_state->loadingConnections()) {
    auto* holder = new QWidget(this);
    holder->setFixedHeight(32);
    auto* hl = new QHBoxLayout(holder);
    auto* spin = new HalvixSpinner(28, holder);
    spin->setFixedSize(28, 28);
    hl->addWidget(spin, 0, Qt::AlignLeading);
    m_peopleBox->addWidget(holder);
    return;
  }
  // An error does not end the method: people the state still has are listed below it. The "no
  // people" text is for an empty list without an error.
  if (const auto error = m_state->connectionsError()) {
    auto* e = detailText(*error, this, QStringLiteral("ai-model-people-error"));
    detailTint(e, hv(this).alert);
    m_peopleBox->addWidget(e);
  } else if (m_state->connectedPeople().isEmpty()) {
    m_peopleBox->addWidget(detailText(t.text(tx::camerasNoConnectedPeople), this, QStringLiteral("ai-model-no-people")));
  }
  if (m_state->connectedPeople().isEmpty()) return;
  auto* box = new QWidget(this);
  auto* flow = new HalvixFlowLayout(8, 8, box);
  for (const ConnectionListItem& p : m_state->connectedPeople()) {
    const QString uid = p.user.userId;
    const bool selected = m_state->selectedRecipientIds().contains(uid);
    auto* chip = new HalvixChip(p.user.displayName(), HalvixTone::primary, selected, [this, uid] {
      // Asks the state at the time of the click, not the `selected` value from when the chip was
      // made.
      m_state->setRecipient(uid, !m_state->selectedRecipientIds().contains(uid));
    });
    chip->setObjectName(QStringLiteral("ai-model-person-") + uid);
    flow->addWidget(chip);
  }
  m_peopleBox->addWidget(box);
}

void AiModelDetailScreen::renderMode() {
  const AppLocalizations& t = detailScreenTexts(this);
  // Relies on build() having given the box a QStandardItemModel.
  auto* model = static_cast<QStandardItemModel*>(m_mode->model());
  // Stays 0, the first entry, when no item has the state's mode.
  int current = 0;
  const QList<AiModelDetailState::ModeItem> items = m_state->executionModeItems();
  // The list is made again only when its items changed: a new list makes the
  // drop-down measure itself again, and the page lay out again around it.
  QString shown;
  for (const AiModelDetailState::ModeItem& item : items)
    shown += item.value + u'\x1f' + item.text + u'\x1f' + QString::number(int(item.enabled)) + u'\x1e';
  const bool same = drawnAlready(m_drawnModes, shown);
  if (!same) model->clear();
  // The loop runs even for an unchanged list, because the chosen mode can change without it and
  // its row must still be found.
  for (int i = 0; i < items.size(); ++i) {
    if (items[i].value == m_state->executionMode()) current = i;
    if (same) continue;
    auto* item = new QStandardItem(items[i].text);
    // Stored under UserRole, the role itemData() reads by default, so the handler in build() gets
    // the mode's value back and not its translated text.
    item->setData(items[i].value, Qt::UserRole);
    if (!items[i].enabled) {
      item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
      // The list's own palette draws a disabled row like the others.
      item->setForeground(hv(this).textMuted);
    }
    model->appendRow(item);
  }
  // Clearing the model loses the current row, so this also restores it after a rebuild. Setting it
  // from code does not emit activated(), which reports user choices only.
  if (m_mode->currentIndex() != current) m_mode->setCurrentIndex(current);
  QString note;
  // One note at a time: a selected local camera goes before the hub limit, even when a "hub:" mode
  // is set.
  if (m_state->hasLocalSelection()) note = t.text(tx::camerasCloudDisabledLocalSelected);
  else if (m_state->executionMode().startsWith(u"hub:")) note = t.text(tx::camerasHubLimitInfo, QString::number(AiModelDetailState::kHubLimit));
  m_modeNote->setText(note);
  m_modeNote->setVisible(!note.isEmpty());
}

void AiModelDetailScreen::renderRun() {
  const bool anyCamera = !m_state->selectedCameraIds().isEmpty();
  const bool running = m_state->detectorRunning();
  // Run needs a camera and no run in progress, while schedule and service need just the camera.
  // With one camera ticked and a run going, Run is disabled, Cancel shows and the other two stay
  // enabled.
  m_run->setEnabled(anyCamera && !running);
  m_cancel->setVisible(running);
  // After a cancel request the button stays in view but disabled until the run ends, so the
  // request is not sent twice from here.
  m_cancel->setEnabled(!m_state->cancelRequested());
  m_schedule->setEnabled(anyCamera);
  m_service->setEnabled(anyCamera);
  const auto status = m_state->detectorStatus();
  // A status left from an earlier run is hidden once nothing runs.
  m_status->setVisible(running && status.has_value());
  m_status->setText(status.value_or(QString()));
  const auto error = m_state->detectorError();
  m_error->setVisible(error.has_value());
  if (error) m_error->setText(detailScreenTexts(this).text(tx::camerasErrorDetail, *error));
  // Asking for the panel creates it, so this is done only when output is to be shown; hiding needs
  // a panel that exists.
  if (m_state->showDetectorOutput()) outputPanel()->show();
  else if (m_output) m_output->hide();
}

namespace {

// An information dialog with its one Close button.
void detailShowInfo(QWidget* from, const QString& title, const QString& text, const QString& textName,
                    const QString& dialogName) {
  Navigator* nav = Navigator::of(from);
  if (!nav) return;
  // Translated now and captured as a plain string, like the title and text: the builder runs later
  // and holds no pointer to the page.
  const QString close = detailScreenTexts(from).text(tx::camerasClose);
  Route::Builder builder = [title, text, textName, close](Route&) -> QWidget* {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("ai-model-info-dialog"));
    // A plain frame paints no background of its own; with this it fills itself with the Window
    // colour set below.
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, hv(panel).surface);
    panel->setPalette(pal);
    panel->setMaximumWidth(440);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto* heading = detailText(title, panel);
    QFont f = heading->font();
    f.setWeight(QFont::DemiBold);
    f.setPointSizeF(f.pointSizeF() * 1.15);
    heading->setFont(f);
    column->addWidget(heading);
    column->addWidget(detailText(text, panel, textName));
    // The handler reaches its navigator through the panel, and the guarded pointer makes a click
    // after the panel is gone do nothing.
    QPointer<QFrame> self(panel);
    auto* button = new HalvixButton(close, [self] {
      if (self)
        if (Navigator* n = Navigator::of(self)) n->pop();
    }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
    button->setObjectName(QStringLiteral("ai-model-info-close"));
    column->addWidget(button, 0, Qt::AlignTrailing);
    return panel;
  };
  // The arguments are passed as parameters, so they live in the coroutine's frame after the
  // temporary lambda is gone. The navigator is guarded and checked once more before the dialog
  // opens.
  fireAndForget(
      [](QPointer<Navigator> n, Route::Builder b, QString name) -> QCoro::Task<> {
        if (n) (void)co_await n->showDialog(std::move(b), name);
      }(QPointer<Navigator>(nav), std::move(builder), dialogName),
      QStringLiteral("cameras.detail.info"));
}

}  // namespace

void AiModelDetailScreen::showScheduleDialog() {
  const AppLocalizations& t = detailScreenTexts(this);
  // Shows a text and nothing more: neither this nor showServiceOptions() touches the state.
  detailShowInfo(this, t.text(tx::camerasScheduleModelRun), t.text(tx::camerasScheduleComingSoon), QStringLiteral("ai-model-schedule-text"),
                 QStringLiteral("ai-model-schedule-dialog"));
}

void AiModelDetailScreen::showServiceOptions() {
  const AppLocalizations& t = detailScreenTexts(this);
  detailShowInfo(this, t.text(tx::camerasRunAsService), t.text(tx::camerasServiceComingSoon), QStringLiteral("ai-model-service-text"),
                 QStringLiteral("ai-model-service-dialog"));
}
