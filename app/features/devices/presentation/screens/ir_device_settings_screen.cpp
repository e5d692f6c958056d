/*
 * Runs the settings page of one remote: an on-screen remote, a list of caught signals to save
 * under a key, an event log, and a bottom sheet for learning a key. IRDeviceSettingsController
 * holds the state and reaches back to the page through a set of ports for messages, texts and the
 * sheet. Its changed signal and a language change go through scheduleRender, which makes the body
 * again in render and the sheet's content in renderSheet. m_columns, m_logPanel and m_remote
 * belong to the current body, and m_sheet and m_closeSheet are set while a sheet is open.
 */
#include "features/devices/presentation/screens/ir_device_settings_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/shared/widgets/device_screen_parts.h"
#include "core/widgets/pages/kept_scroll.h"
#include "features/devices/presentation/controller/ir_device_settings_controller.h"
#include "l10n/keys/common.h"
#include "l10n/keys/devices.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Longer logs scroll inside their box.
constexpr int kIrLogMaxHeight = 360;
constexpr int kIrColumnGap = 12;
// Keys are square: a remote as wide as the page would have huge keys.
constexpr int kIrRemoteMaxWidth = 420;
constexpr int kIrSheetMinHeight = 260;

QLabel* irMutedLabel(const QString& text, int size = 12) {
  return DeviceScreenParts::label(text, [](const HalvixColors& c) { return c.textMuted; }, size);
}

QLabel* irTextLabel(const QString& text, int size = 14, int weight = 400) {
  return DeviceScreenParts::label(text, [](const HalvixColors& c) { return c.text; }, size, weight);
}

// Takes the system's fixed-pitch font and sets its size through HalvixTextScale, not directly. The
// weight is on Qt's scale, where 400 is normal and 600 is semi-bold.
QFont irMonospace(int size, int weight = 400) {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  HalvixTextScale::apply(f, size);
  f.setWeight(QFont::Weight(weight));
  return f;
}

// A signal's code ("0x20df906f") as the controller reported it: in a fixed
// pitch, where the body font would draw the x between two digits as a
// multiplication sign, and left to right in either reading direction.
QLabel* irCodeLabel(const QString& code, int size, int weight = 400) {
  QLabel* l = irTextLabel(code, size, weight);
  l->setFont(irMonospace(size, weight));
  l->setLayoutDirection(Qt::LeftToRight);
  return l;
}

}  // namespace

void IRDeviceSettingsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("IRDeviceSettingsScreen"), [](const RouteTarget&, Route& route) -> QWidget* {
    return new IRDeviceSettingsScreen(route.arguments());
  });
}

IRDeviceSettingsScreen::IRDeviceSettingsScreen(QVariant arguments, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ir-settings-screen"));
  QPointer<IRDeviceSettingsScreen> self(this);
  // The ports have to be filled in before the controller is made, because they are moved into it.
  // They hold the guarded pointer, not this, since they may be called when the page is gone.
  IRDeviceSettingsPorts ports;
  ports.showMessage = [self](const QString& text) {
    if (self) MessageService::show(text);
  };
  // Hands the sheet's task back to the controller, which can thus wait until the sheet has closed.
  ports.openLearnSheet = [self] { return showLearnSheet(self); };
  ports.closeLearnSheet = [self] {
    // exchange empties m_closeSheet before the call, so a second request, or one that comes while
    // the sheet is closing, finds nothing to run.
    if (self && self->m_closeSheet) std::exchange(self->m_closeSheet, nullptr)();
  };
  // Looked up at each call instead of being stored, so the controller's messages follow the
  // language in use.
  ports.texts = [self]() -> const AppLocalizations& { return AppLocalizations::of(self.data()); };
  m_controller = new IRDeviceSettingsController(std::move(arguments), std::move(ports), this);

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("ir-settings-app-bar"));
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(8, 8, 12, 8);
  auto* back = DeviceScreenParts::glyphButton(HalvixControlGlyph::back, AppLocalizations::of(this).text(tx::commonBack), [self] {
    Navigator* nav = self ? Navigator::of(self) : nullptr;
    if (nav && nav->canPop()) nav->pop();
  });
  back->setObjectName(QStringLiteral("ir-settings-back"));
  barRow->addWidget(back);
  m_title = irTextLabel(QString(), 18, 600);
  m_title->setObjectName(QStringLiteral("ir-settings-title"));
  barRow->addWidget(m_title, 1);
  m_mode = new HalvixSegmented(QStringLiteral("use"), {}, [self](const QString& key) {
    if (self) self->m_controller->setUseMode(key == u"use");
  });
  m_mode->setObjectName(QStringLiteral("ir-settings-mode"));
  barRow->addWidget(m_mode);
  page->addWidget(bar);
  auto* body = new QWidget;
  m_bodyLayout = new QVBoxLayout(body);
  m_bodyLayout->setContentsMargins(16, 8, 16, 16);
  page->addWidget(body, 1);

  connect(m_controller, &IRDeviceSettingsController::changed, this, [this] { scheduleRender(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { scheduleRender(); });
  HalvixContext::onThemeChanged(this, [this] {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, hv(this).bg);
    setPalette(pal);
  });
  // Draws the first state right away. init runs on the next turn of the event loop, when the
  // constructor has finished, and is dropped if the page is deleted first.
  render();
  QTimer::singleShot(0, this, [this] { fireAndForget(m_controller->init(), QStringLiteral("ir.settings.init")); });
}

// The port that starts this belongs to the controller, which may go before
// the sheet closes (a navigator closing deletes its pages first): the page is
// held by this step itself, never by the port's closure.
QCoro::Task<> IRDeviceSettingsScreen::showLearnSheet(QPointer<IRDeviceSettingsScreen> self) {
  // Static, with the page passed as a guarded pointer that is copied into the coroutine, so it can
  // still be tested after the wait below.
  if (!self) co_return;
  QWidget* context = self;
  auto build = [self](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("ir-learn-sheet"));
    // Candidates arrive after the sheet has opened; leave room for them.
    sheet->setMinimumHeight(kIrSheetMinHeight);
    // The layout installs itself on the sheet; renderSheet gets it back through layout().
    new QVBoxLayout(sheet);
    // Tested again because the presenter calls this later. Without the page the sheet stays empty
    // and nothing is recorded.
    if (self) {
      self->m_sheet = sheet;
      // Closes with an empty result, as nothing here reads what the sheet returns.
      self->m_closeSheet = [close] { close(QVariant()); };
      self->renderSheet();
    }
    return sheet;
  };
  co_await HalvixBottomSheet::show(context, std::move(build), QString(), true);
  // The page may have been deleted while the sheet was open. If it still exists, clearing both
  // members turns renderSheet and the close handlers into no-ops.
  if (!self) co_return;
  self->m_sheet = nullptr;
  self->m_closeSheet = nullptr;
}

IRDeviceSettingsScreen::~IRDeviceSettingsScreen() {
  // A sheet that is still open shows the page's state and its buttons call into the page, so it is
  // told to close first.
  if (m_closeSheet) std::exchange(m_closeSheet, nullptr)();
  // The controller is a child: it goes after this page is already a bare
  // widget, so what it says on its way out must not reach the page.
  if (m_controller) m_controller->disconnect(this);
}

// The comparison is strict: a page exactly kSideBySideWidth wide still stacks its columns.
bool IRDeviceSettingsScreen::isSideBySide() const { return width() > kSideBySideWidth; }

// Resizing just rearranges the existing widgets, so scroll position, focus and typed state are not
// disturbed.
void IRDeviceSettingsScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeColumns();
}

void IRDeviceSettingsScreen::placeColumns() {
  // Both are null while the spinner or an error is shown, and during the first part of render.
  if (!m_columns || !m_logPanel) return;
  if (isSideBySide()) {
    m_columns->setDirection(QBoxLayout::LeftToRight);  // mirrored by the layout in right-to-left
    m_logPanel->setFixedWidth(kLogWidth);
  } else {
    m_columns->setDirection(QBoxLayout::TopToBottom);
    // setFixedWidth set both the minimum and the maximum, so both have to be undone; otherwise the
    // stacked log would stay kLogWidth wide.
    m_logPanel->setMinimumWidth(0);
    m_logPanel->setMaximumWidth(QWIDGETSIZE_MAX);
  }
}

void IRDeviceSettingsScreen::scheduleRender() {
  // Handlers of the widgets being replaced may still be running.
  if (m_renderQueued) return;
  // Further changes before the timer fires are covered by the same pass, so a burst ends in one
  // render.
  m_renderQueued = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared first, so a change reported during the render queues a new pass.
    m_renderQueued = false;
    render();
    renderSheet();
  });
}

void IRDeviceSettingsScreen::updateHeader() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const auto* c = m_controller;
  // The id stands in while the remote has no label.
  m_title->setText(t.text(tx::devicesIrSettingsTitle, c->label().isEmpty() ? c->irId() : c->label()));
}

// Replaces the mode switch and the whole body. It first notes scroll position and focus, then
// drops the old body, builds a spinner, an error box or the two columns, and finally gives the
// focus back.
void IRDeviceSettingsScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const auto* c = m_controller;
  // The segments carry texts, so they are made again with the language.
  auto* mode = new HalvixSegmented(c->useMode() ? QStringLiteral("use") : QStringLiteral("learn"),
                                   {{QStringLiteral("use"), t.text(tx::devicesIrSettingsUse)},
                                    {QStringLiteral("learn"), t.text(tx::devicesIrSettingsLearn)}},
                                   [this](const QString& key) { m_controller->setUseMode(key == u"use"); });
  mode->setObjectName(QStringLiteral("ir-settings-mode"));
  // replaceWidget returns the layout item of the old switch, which now belongs to the caller,
  // hence the delete. That frees the item and not the switch, which is deleted later because its
  // own callback may be what changed the mode.
  delete m_mode->parentWidget()->layout()->replaceWidget(m_mode, mode);
  m_mode->hide();
  m_mode->deleteLater();
  m_mode = mode;
  updateHeader();

  // The page is made again with every change (a caught signal every few
  // seconds while listening): the controls stay where they were scrolled to,
  // and a named control that had the keyboard has it again.
  int scrolled = 0;
  // Kept by object name, as the widget itself is about to go. A control without a name gives an
  // empty string and does not get the focus back.
  QString focused;
  if (m_content) {
    if (const auto* old = m_content->findChild<QScrollArea*>(QStringLiteral("ir-settings-controls")))
      scrolled = KeptScroll::value(old->verticalScrollBar());
    const QWidget* focus = QApplication::focusWidget();
    // Focus outside the body, for example on the back button, is not recorded, so it is not pulled
    // into the body afterwards.
    if (focus && m_content->isAncestorOf(focus)) focused = focus->objectName();
    m_content->hide();
    m_content->deleteLater();
  }
  // These point into the body just dropped. They are cleared here because the spinner and error
  // branches do not set them, and placeColumns relies on null to mean that there are no columns.
  m_columns = nullptr;
  m_logPanel = nullptr;
  m_remote = nullptr;
  // Loading is tested before the error, so a retry shows the spinner even if the last error is
  // still set.
  if (c->loading()) {
    m_content = DeviceScreenParts::centered(new HalvixSpinner(28));
  } else if (c->error()) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    auto* icon = new QLabel;
    // The pixmap has its colour drawn in, so it must be made again for each theme; the label is
    // the context of the callback.
    HalvixContext::onThemeChanged(icon, [icon] {
      icon->setPixmap(HalvixControlGlyphs::pixmap(HalvixControlGlyph::error, 48, hv(icon).alert, icon->devicePixelRatioF()));
    });
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* text = irTextLabel(*c->error());
    text->setObjectName(QStringLiteral("ir-settings-error"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto* retry = new HalvixButton(t.text(tx::devicesRetry), [this] { fireAndForget(m_controller->load(), QStringLiteral("ir.settings.retry")); },
                                   HalvixButtonVariant::secondary, HalvixButtonSize::md);
    retry->setObjectName(QStringLiteral("ir-settings-retry"));
    column->addWidget(retry, 0, Qt::AlignHCenter);
    m_content = DeviceScreenParts::centered(box);
  } else {
    auto* holder = new QWidget;
    // The direction given here is provisional: placeColumns picks the real one from the page's
    // width.
    m_columns = new QBoxLayout(QBoxLayout::TopToBottom, holder);
    m_columns->setContentsMargins(0, 0, 0, 0);
    m_columns->setSpacing(kIrColumnGap);
    // The controls alone go into the scroll area. The log sits beside or below it and stays in
    // view while they scroll.
    QScrollArea* scroll = clearScrollArea(buildControls());
    scroll->setObjectName(QStringLiteral("ir-settings-controls"));
    KeptScroll::restore(scroll->verticalScrollBar(), scrolled);
    m_columns->addWidget(scroll, 1);
    m_logPanel = buildLog();
    m_columns->addWidget(m_logPanel, 0);
    m_content = holder;
    // Has to come after both m_columns and m_logPanel are set, or it would return without doing
    // anything.
    placeColumns();
  }
  m_bodyLayout->addWidget(m_content, 1);
  // Done once the new body is in the page. If it has no control of that name, as when a spinner
  // has replaced the controls, the focus is not restored.
  if (!focused.isEmpty())
    if (QWidget* again = m_content->findChild<QWidget*>(focused)) again->setFocus(Qt::OtherFocusReason);
}

// The remote's schedules and its sends, for this remote.
QLayout* IRDeviceSettingsScreen::buildLinks() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  // Both links pass the same map, so the page they open knows which remote is meant.
  const QVariantMap arguments{{QStringLiteral("irId"), m_controller->irId()}};
  QPointer<IRDeviceSettingsScreen> self(this);
  // The helper captures by reference, which works because it is called within this function alone.
  // The button's closure outlives the call and therefore holds copies, including the route as a
  // QString.
  auto link = [&](const char* name, const QString& text, const char* route) {
    auto* button = new HalvixButton(text, [self, route = QString::fromLatin1(route), arguments] {
      if (Navigator* nav = self ? Navigator::of(self) : nullptr) nav->pushNamed(route, arguments);
    }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
    button->setObjectName(QString::fromLatin1(name));
    row->addWidget(button);
  };
  link("ir-settings-open-schedule", t.text(tx::devicesIrSchedule), "/dashboard/ir-actions");
  link("ir-settings-open-log", t.text(tx::devicesIrLogsTitle), "/dashboard/ir-logs");
  row->addStretch(1);
  return row;
}

QWidget* IRDeviceSettingsScreen::buildControls() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const auto* c = m_controller;
  auto* controls = new QWidget;
  controls->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(controls);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  // Empty when the remote has no key recognised as power; pressing the power button then does
  // nothing.
  const std::optional<QString> power = IRDeviceSettingsController::findPowerKey(c->keys());
  QList<HalvixRemoteKey> keys;
  for (const IrKeypadKey& k : IRDeviceSettingsController::keypad(c->keys())) {
    QIcon icon;
    if (k.glyph) icon = QIcon(HalvixControlGlyphs::pixmap(*k.glyph, 22, Qt::black, devicePixelRatioF()));
    // Copied for the closure, since k ends with the loop pass.
    const QString key = k.key;
    // A key drawn as an icon is named by what the icon means.
    const QString label = k.glyph ? IRDeviceSettingsController::keyName(key, t) : k.label;
    keys.append(HalvixRemoteKey{label, icon, [this, key] { m_controller->onKeyTap(key); }});
  }
  auto* remote = new HalvixIrRemote(keys, [this, power] {
    if (power) m_controller->onKeyTap(*power);
  }, c->label().isEmpty() ? t.text(tx::devicesIrRemoteTitle) : c->label());
  remote->setObjectName(QStringLiteral("ir-settings-remote"));
  remote->setMaximumWidth(kIrRemoteMaxWidth);
  m_remote = remote;
  auto* remoteRow = new QHBoxLayout;
  remoteRow->addWidget(remote, 1);
  remoteRow->addStretch(0);
  column->addLayout(remoteRow);

  auto* row = new QHBoxLayout;
  // indexOf gives -1 for a key that is not in the list, and the picker then starts without a
  // selection. The names are built in the order of the keys, so a picked index fits both lists.
  const qsizetype selected = c->keys().indexOf(c->selectedKey());
  QStringList keyNames;
  for (const QString& key : c->keys()) keyNames << IRDeviceSettingsController::keyName(key, t);
  auto* picker = new HalvixDropdown(keyNames, selected >= 0 ? std::optional<int>(int(selected)) : std::nullopt,
                                    [this](int index) {
                                      // The range is checked against the controller's list at the
                                      // moment of the choice, which may be shorter than when the
                                      // picker was filled: index 4 with three keys left is
                                      // ignored.
                                      if (index >= 0 && index < m_controller->keys().size())
                                        m_controller->setSelectedKey(m_controller->keys().at(index));
                                    });
  picker->setObjectName(QStringLiteral("ir-settings-key-picker"));
  row->addWidget(picker, 1);
  auto* learn = new HalvixButton(t.text(tx::devicesIrSettingsLearnThisKey), [this] {
    // The key is read when the button is pressed, not when it is built, so the latest choice in
    // the picker is the one learned.
    fireAndForget(m_controller->openLearnFor(m_controller->selectedKey()), QStringLiteral("ir.settings.learn"));
  }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  learn->setObjectName(QStringLiteral("ir-settings-learn-key"));
  row->addWidget(learn);
  row->addStretch(0);
  HalvixButton* listen = nullptr;
  if (c->listening())
    listen = new HalvixButton(t.text(tx::devicesIrSettingsStopListening), [this] {
      fireAndForget(m_controller->stop(), QStringLiteral("ir.settings.stop"));
    }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
  else
    listen = new HalvixButton(t.text(tx::devicesIrSettingsStartListening), [this] {
      fireAndForget(m_controller->start(), QStringLiteral("ir.settings.start"));
    }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  // Start and stop share one name, so the focus that render restores by name stays on this button
  // when listening is toggled from the keyboard.
  listen->setObjectName(QStringLiteral("ir-settings-listen"));
  row->addWidget(listen);
  column->addLayout(row);
  column->addWidget(buildCaptured());
  column->addLayout(buildLinks());
  column->addStretch(1);
  return controls;
}

QWidget* IRDeviceSettingsScreen::buildCaptured() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const auto* c = m_controller;
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("ir-settings-captured"));
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  // mid stops at the end of the list, so a remote with fewer keys than kSaveKeyCount simply offers
  // all of them.
  const QStringList saveKeys = c->keys().mid(0, IRDeviceSettingsController::kSaveKeyCount);
  // Counted by index because saveLearned identifies a signal by its position: the buttons in the
  // second row pass 1.
  for (int i = 0; i < c->captured().size(); ++i) {
    const IrCapturedSignal& s = c->captured().at(i);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("ir-captured-row"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    auto* texts = new QVBoxLayout;
    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    auto* protocol = irTextLabel(s.protocol, 13, 600);
    protocol->setObjectName(QStringLiteral("ir-captured-protocol"));
    title->addWidget(protocol);
    auto* code = irCodeLabel(s.dataHex, 13, 600);
    code->setObjectName(QStringLiteral("ir-captured-code"));
    title->addWidget(code);
    title->addStretch(1);
    texts->addLayout(title);
    texts->addWidget(irMutedLabel(t.text(tx::devicesIrSettingsBits, s.nbits)));
    line->addLayout(texts, 1);
    // The keys wrap onto more lines where the row is narrow: each stays whole
    // and in reach of the mouse and of Tab.
    auto* keys = new QWidget;
    keys->setObjectName(QStringLiteral("ir-captured-keys"));
    auto* flow = new HalvixFlowLayout(6, 6, keys);
    for (const QString& key : saveKeys) {
      // The index and the key are copied into the closure; a reference to either loop variable
      // would be dangling by the time of the click.
      auto* save = new HalvixButton(IRDeviceSettingsController::keyName(key, t), [this, i, key] {
        fireAndForget(m_controller->saveLearned(i, key), QStringLiteral("ir.settings.save"));
      }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
      save->setObjectName(QStringLiteral("ir-captured-save-") + key);
      flow->addWidget(save);
    }
    line->addWidget(keys, 0, Qt::AlignTop);
    column->addWidget(row);
  }
  return list;
}

QWidget* IRDeviceSettingsScreen::buildLog() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* panel = new QWidget;
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* heading = irTextLabel(t.text(tx::devicesIrSettingsEventsTitle), 14, 600);
  heading->setObjectName(QStringLiteral("ir-settings-log-title"));
  column->addWidget(heading);
  auto* box = new QPlainTextEdit;
  box->setObjectName(QStringLiteral("ir-settings-log"));
  box->setAccessibleName(t.text(tx::devicesIrSettingsEventsTitle));
  box->setReadOnly(true);
  box->setMaximumHeight(kIrLogMaxHeight);
  box->setFont(irMonospace(12));
  // Log lines contain codes, which keep their left-to-right order in a right-to-left language too.
  box->setLayoutDirection(Qt::LeftToRight);
  // The whole log is written anew with each render, one entry to a line, as plain text so that
  // nothing in it is read as markup.
  box->setPlainText(m_controller->log().join(u'\n'));
  HalvixContext::onThemeChanged(box, [box] {
    const HalvixColors c = hv(box);
    box->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; }")
                           .arg(c.surface.name(), c.text.name(), c.border.name()));
  });
  column->addWidget(box);
  // Takes up the height left over, which keeps heading and box together at the top of a tall
  // column.
  column->addStretch(1);
  return panel;
}

void IRDeviceSettingsScreen::renderSheet() {
  // Called after each render, whether a sheet is open or not; without one there is nothing to
  // fill.
  if (!m_sheet) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const auto* c = m_controller;
  auto* layout = static_cast<QVBoxLayout*>(m_sheet->layout());
  // Empties the layout from the front until takeAt returns null. An item taken out is the caller's
  // to delete, and its widget has to be removed separately; the stretch at the end has no widget.
  // The widgets go later because a button among them may have caused this call.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // Empty when no key is being learned. The assign buttons below keep a copy, so they store the
  // signal under the key named in the title.
  const QString key = c->learningKey().value_or(QString());
  auto* header = new QWidget;
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  auto* title = irTextLabel(t.text(tx::devicesIrSettingsLearningFor, IRDeviceSettingsController::keyName(key, t)), 16, 600);
  title->setObjectName(QStringLiteral("ir-learn-title"));
  headerRow->addWidget(title, 1);
  if (c->assigning()) headerRow->addWidget(new HalvixSpinner(16));
  auto* close = DeviceScreenParts::glyphButton(HalvixControlGlyph::close, t.text(tx::commonClose), [this] {
    if (m_closeSheet) std::exchange(m_closeSheet, nullptr)();
  });
  close->setObjectName(QStringLiteral("ir-learn-close"));
  headerRow->addWidget(close);
  layout->addWidget(header);
  // The waiting line gives way to the rows as soon as there is a first candidate.
  if (c->candidates().isEmpty()) {
    auto* waiting = new QWidget;
    auto* row = new QHBoxLayout(waiting);
    row->setContentsMargins(0, 8, 0, 8);
    row->addWidget(new HalvixSpinner(16));
    auto* text = irMutedLabel(t.text(tx::devicesIrSettingsListening), 13);
    text->setObjectName(QStringLiteral("ir-learn-listening"));
    row->addWidget(text, 1);
    layout->addWidget(waiting);
  }
  for (const IrCandidate& candidate : c->candidates()) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("ir-learn-candidate"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    auto* chip = new HalvixChip(candidate.protocol, HalvixTone::info);
    line->addWidget(chip);
    auto* hex = irCodeLabel(candidate.hex, 13);
    hex->setObjectName(QStringLiteral("ir-learn-code"));
    line->addWidget(hex, 1);
    line->addWidget(irMutedLabel(t.text(tx::devicesIrSettingsBits, candidate.nbits)));
    // While an assignment is running the button gets an empty function, so a second press cannot
    // start another. Otherwise the closure holds its own copy of the candidate, which stays valid
    // when the controller's list changes.
    auto* assign = new HalvixButton(t.text(tx::devicesIrSettingsAssign), c->assigning() ? std::function<void()>() : [this, key, candidate] {
      fireAndForget(m_controller->assignLearned(key, candidate), QStringLiteral("ir.settings.assign"));
    }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
    assign->setObjectName(QStringLiteral("ir-learn-assign"));
    line->addWidget(assign);
    layout->addWidget(row);
  }
  // Keeps the rows at the top of the sheet, whose minimum height leaves space below the first
  // ones.
  layout->addStretch(1);
}
