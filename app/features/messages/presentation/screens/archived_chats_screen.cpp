/*
 * Draws the archived chats from the controller's state and sends taps and toolbar actions back to
 * it. The controller does the work and asks for dialogs, messages and closing through the ports
 * installed in the constructor. A change in the controller, in a session's chat organiser or
 * notification settings, in the theme or in the language leads to render, which updates the title
 * bar and rebuilds the rows from scratch. Row widgets therefore hold no lasting state: selection
 * and muting are read from the controller every time. Ports and button handlers hold guarded
 * pointers, because they can run after the screen or controller has gone.
 */
#include "features/messages/presentation/screens/archived_chats_screen.h"

#include "core/app_root/account_session.h"
#include "core/design_system/halvix_context.h"
#include "core/i18n/locale_controller.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/shared/services/message_service.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/messages/data/chat_notification_prefs.h"
#include "features/messages/data/chat_organiser.h"
#include "features/messages/presentation/controller/archived_chats_controller.h"
#include "features/messages/presentation/controller/chat_notification_settings_controller.h"
#include "features/messages/presentation/widgets/chat_organisation_parts.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One archived chat: a tap opens or toggles it, a long press (or a right
// click) toggles it.
class ArchivedChatRow : public QWidget {
public:
  // Both callbacks may be empty; each is checked before it is called.
  ArchivedChatRow(std::function<void()> onTap, std::function<void()> onLongPress, QWidget* parent)
      : QWidget(parent), m_onTap(std::move(onTap)), m_onLongPress(std::move(onLongPress)) {
    setCursor(Qt::PointingHandCursor);
    // A plain QWidget subclass paints a style sheet background only with this attribute, and
    // render marks a selected row that way.
    setAttribute(Qt::WA_StyledBackground, true);
    m_hold.setSingleShot(true);
    // The press must last 500 ms: released after 300 ms it is a tap, after 600 ms the timer has
    // already fired as a long press.
    m_hold.setInterval(500);
    QObject::connect(&m_hold, &QTimer::timeout, this, [this] {
      m_held = true;
      if (m_onLongPress) m_onLongPress();
    });
  }

protected:
  void mousePressEvent(QMouseEvent* event) override {
    m_held = false;
    // A right click acts on the press and starts no timer, so its release has nothing left to do.
    if (event->button() == Qt::RightButton) {
      if (m_onLongPress) m_onLongPress();
      return;
    }
    m_hold.start();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    // Read before stop, which would make it false. A timer still running means the press was
    // short.
    const bool was = m_hold.isActive();
    m_hold.stop();
    // A release outside the row counts as a change of mind and does nothing.
    if (was && !m_held && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
  }

private:
  std::function<void()> m_onTap;
  std::function<void()> m_onLongPress;
  QTimer m_hold;
  bool m_held = false;
};

// The circle before a row: its initial, or a check mark on the accent colour.
class ArchivedChatAvatar : public QWidget {
public:
  // The selected state is fixed for the avatar's life; a change of selection builds a new one
  // through render.
  ArchivedChatAvatar(QString initial, bool selected, QWidget* parent)
      : QWidget(parent), m_initial(std::move(initial)), m_selected(selected) {
    setFixedSize(44, 44);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_selected ? c.primary : c.primarySoft);
    p.drawEllipse(rect());
    if (m_selected) {
      // Rendered at the widget's pixel ratio so it stays sharp on dense screens. A 24 pixel mark
      // in the 44 pixel circle needs an offset of (44 - 24) / 2 = 10.
      const QPixmap mark = organiserPixmap(OrganiserIcon::check, 24, c.onPrimary, devicePixelRatioF());
      p.drawPixmap(QPoint(10, 10), mark);
      return;
    }
    QFont f = font();
    f.setPixelSize(18);
    f.setBold(true);
    p.setFont(f);
    p.setPen(c.primary);
    p.drawText(rect(), Qt::AlignCenter, m_initial);
  }

private:
  QString m_initial;
  bool m_selected;
};

// Builds one icon-only button, which is why the tip also serves as its accessible name. The click
// is connected with `parent` as context, so the handler is dropped when the parent goes.
QToolButton* archiveAction(const QString& key, OrganiserIcon icon, const QString& tip, QWidget* parent,
                           std::function<void()> onTap) {
  auto* button = new QToolButton(parent);
  button->setObjectName(key);
  button->setAutoRaise(true);
  button->setToolTip(tip);
  button->setAccessibleName(tip);
  button->setIcon(organiserIcon(icon, hv(parent).text));
  button->setIconSize(QSize(22, 22));
  button->setCursor(Qt::PointingHandCursor);
  QObject::connect(button, &QToolButton::clicked, parent, std::move(onTap));
  return button;
}

}  // namespace

// Ports are installed before the signals are connected and before the first render, so the
// controller has them by the time a user can act.
ArchivedChatsScreen::ArchivedChatsScreen(std::shared_ptr<ArchivedChatsHandoff> handoff, QWidget* parent)
    : QWidget(parent), m_controller(new ArchivedChatsController(std::move(handoff), this)) {
  setObjectName(QStringLiteral("archived-chats-screen"));
  // The ports are coroutines that can still be called or resumed late, so they hold this guarded
  // pointer instead of `this`.
  const QPointer<ArchivedChatsScreen> self(this);
  ArchivedChatsController::Ports ports;
  ports.chooseMute = [self]() -> QCoro::Task<std::optional<ChatMuteDuration>> {
    if (!self) co_return std::nullopt;
    // Named arguments: g++ 12 destroys a temporary argument of an awaited coroutine twice.
    QWidget* const context = self;
    // Builds the sheet's content when it is shown: one button for each mute choice, closing the
    // sheet with that choice. The box has no parent yet, so the colours are read without a widget.
    const HalvixBottomSheet::ContentBuilder build = [](const HalvixOverlayPresenter::Close& close) -> QWidget* {
          const HalvixColors c = hv(nullptr);
          auto* box = new QWidget;
          box->setObjectName(QStringLiteral("archive-mute-sheet"));
          auto* column = new QVBoxLayout(box);
          column->setContentsMargins(0, 0, 0, 12);
          for (ChatMuteDuration d : ChatNotificationSettingsController::muteChoices()) {
            auto* row = new QToolButton(box);
            row->setObjectName(QStringLiteral("archive-mute-") + chatMuteDurationId(d));
            row->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            row->setAutoRaise(true);
            row->setIcon(organiserIcon(OrganiserIcon::bellOff, c.text));
            row->setIconSize(QSize(22, 22));
            row->setText(ChatNotificationSettingsController::muteLabel(d));
            // Lets the button fill the sheet's width, so the whole line can be clicked and not
            // just the icon and text.
            row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            row->setMinimumHeight(48);
            // The choice travels through the sheet as an int inside a QVariant and is turned back
            // into the enum after the await.
            const int value = static_cast<int>(d);
            QObject::connect(row, &QToolButton::clicked, box, [close, value] { close(value); });
            column->addWidget(row);
          }
          return box;
    };
    const QString title = AppLocalizations::of(nullptr).text(tx::msgFeatArchiveMute);
    const std::optional<QVariant> picked = co_await HalvixBottomSheet::show<QVariant>(context, build, title);
    // Dismissing the sheet must mean no choice. An invalid QVariant would convert to 0 and be
    // taken for a real duration.
    if (!picked || !picked->isValid()) co_return std::nullopt;
    co_return static_cast<ChatMuteDuration>(picked->toInt());
  };
  // Gives true only for an explicit confirmation; a dismissed dialog or a screen already gone
  // counts as no. The count is put into the body text.
  ports.confirmDelete = [self](int count) -> QCoro::Task<bool> {
    if (!self) co_return false;
    const AppLocalizations& t = AppLocalizations::of(nullptr);
    auto* text = organiserLabel(QStringLiteral("archive-delete-body"), t.text(tx::msgFeatArchiveDeleteBody, count), 14, false,
                                hv(self).textMuted, nullptr);
    HalvixDialogOptions options;
    options.confirmVariant = HalvixButtonVariant::danger;
    options.cancelLabel = t.text(tx::msgFeatCommonCancel);
    QWidget* const context = self;
    const QString title = t.text(tx::msgFeatArchiveDeleteTitle);
    const QString confirm = t.text(tx::msgFeatCommonDelete);
    const std::optional<bool> yes = co_await HalvixDialog::show<bool>(context, title, text, confirm, options);
    co_return yes.value_or(false);
  };
  ports.closePage = [self] { closeOrganiserPage(self); };
  ports.showMessage = [](const QString& text) { MessageService::show(text); };
  m_controller->setPorts(std::move(ports));

  const AppLocalizations& t = AppLocalizations::of(this);
  // Holds the three selection actions as one widget, so render can show or hide them together.
  m_actions = new QWidget;
  m_actions->setObjectName(QStringLiteral("archive-actions"));
  auto* actionRow = new QHBoxLayout(m_actions);
  actionRow->setContentsMargins(0, 0, 0, 0);
  // The button handlers check this pointer before each call.
  const QPointer<ArchivedChatsController> ctl(m_controller);
  // The selection bar's leading control.
  m_closeSelection = archiveAction(QStringLiteral("archive-close-selection"), OrganiserIcon::close, t.text(tx::commonClose), this,
                                   [ctl] {
                                     if (ctl) ctl->clearSelection();
                                   });
  // Nothing is selected at first; render shows it once a selection exists.
  m_closeSelection->hide();
  actionRow->addWidget(archiveAction(QStringLiteral("archive-unarchive"), OrganiserIcon::unarchive,
                                     t.text(tx::msgFeatArchiveUnarchive), m_actions, [ctl] {
                                       // A click handler cannot await, so the task runs on its
                                       // own, with a label that names it.
                                       if (ctl) fireAndForget(ctl->unarchiveSelected(), QStringLiteral("archive.unarchive"));
                                     }));
  actionRow->addWidget(archiveAction(QStringLiteral("archive-mute"), OrganiserIcon::bellOff, t.text(tx::msgFeatArchiveMute),
                                     m_actions, [ctl] {
                                       if (ctl) fireAndForget(ctl->muteSelected(), QStringLiteral("archive.mute"));
                                     }));
  actionRow->addWidget(archiveAction(QStringLiteral("archive-delete"), OrganiserIcon::bin, t.text(tx::msgFeatCommonDelete),
                                     m_actions, [ctl] {
                                       if (ctl) fireAndForget(ctl->deleteSelected(), QStringLiteral("archive.delete"));
                                     }));

  m_body = new QWidget;
  m_body->setObjectName(QStringLiteral("archive-body"));
  m_column = new QVBoxLayout(m_body);
  m_column->setContentsMargins(0, 8, 0, 16);
  m_column->setSpacing(0);
  // The cast is unchecked and relies on `organiserFrame` returning a DashboardScaffold; render
  // needs that type to change the title.
  m_frame = static_cast<DashboardScaffold*>(organiserFrame(t.text(tx::msgFeatArchiveTitle), QStringLiteral("/dashboard/messages/archive"),
                                                          organiserScroll(m_body), {m_actions}, nullptr, this,
                                                          m_closeSelection));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_frame);

  connect(m_controller, &ArchivedChatsController::changed, this, &ArchivedChatsScreen::render);
  // The organiser and the notification settings belong to a session, so their signals are
  // connected for each session passed in here. Both can alter what a row shows, hence the full
  // render.
  AccountSession::forEachSession(this, [this](AccountSession& session) {
    connect(&session.get<ChatOrganiser>().revision(), &ChangeNotifier::changed, this, &ArchivedChatsScreen::render);
    connect(&session.get<ChatNotificationPrefs>().revision(), &ChangeNotifier::changed, this,
            &ArchivedChatsScreen::render);
  });
  HalvixContext::onThemeChanged(this, [this] { render(); });
  // Texts follow a new language in place.
  connect(&LocaleController::instance(), &LocaleController::localeChanged, this, &ArchivedChatsScreen::render);
  // The frame is in place by now, which render needs, as it uses the title, the actions and the
  // column straight away.
  render();
}

ArchivedChatsScreen::~ArchivedChatsScreen() = default;

// Safe to repeat at any moment from the controller's current state: the bar is updated first, so
// it is right even when the list is empty and the method returns early. Colours and texts are
// fetched anew on each run, which is how a theme or language change reaches the rows.
void ArchivedChatsScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const bool selecting = m_controller->isSelecting();
  m_frame->setTitle(selecting ? t.text(tx::msgFeatArchiveSelected, m_controller->selectedCount()) : t.text(tx::msgFeatArchiveTitle));
  m_actions->setVisible(selecting);
  m_closeSelection->setVisible(selecting);
  // takeAt passes ownership of the item to the caller, so each is deleted here. Stretch items
  // carry no widget, hence the check.
  while (QLayoutItem* item = m_column->takeAt(0)) {
    // Deferred because a tap or long press can lead here from inside a row's own event handler;
    // deleting that row immediately would destroy it while its code is still running.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const QVariantList rows = m_controller->archived();
  if (rows.isEmpty()) {
    auto* empty = new HalvixEmptyState(t.text(tx::msgFeatArchiveEmptyTitle), t.text(tx::msgFeatArchiveEmptyBody),
                                       organiserIcon(OrganiserIcon::archive, c.textMuted, 48), nullptr, m_body);
    empty->setObjectName(QStringLiteral("archive-empty"));
    m_column->addWidget(empty);
    // Takes up the spare height, keeping the notice at the top.
    m_column->addStretch(1);
    return;
  }
  const int unread = m_controller->archivedUnread();
  // With no unread messages the line is left out instead of showing zero.
  if (unread > 0) {
    auto* line = organiserLabel(QStringLiteral("archive-unread"), t.text(tx::msgFeatArchiveUnreadCount, unread), 13, false,
                                c.textMuted, m_body);
    line->setContentsMargins(16, 4, 16, 8);
    m_column->addWidget(line);
  }
  const QPointer<ArchivedChatsController> ctl(m_controller);
  for (const QVariant& v : rows) {
    const QVariantMap entry = v.toMap();
    const QString id = ArchivedChatsController::idOf(entry);
    const QString name = entry.value(QStringLiteral("displayName")).toString();
    const bool selected = m_controller->isSelected(id);
    // The handlers copy `entry`, since they run long after this loop has moved on. The controller
    // decides whether a tap opens the chat or changes the selection.
    auto* row = new ArchivedChatRow(
        [ctl, entry] {
          if (ctl) ctl->tap(entry);
        },
        [ctl, entry] {
          if (ctl) ctl->longPress(entry);
        },
        m_body);
    // The chat's id makes the name distinct for each row.
    row->setObjectName(QStringLiteral("archive-row:") + id);
    row->setProperty("selected", selected);
    if (selected) row->setStyleSheet(QStringLiteral("background: %1;").arg(c.primarySoft.name()));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 10, 16, 10);
    line->setSpacing(14);
    line->addWidget(new ArchivedChatAvatar(ArchivedChatsController::initialOf(name), selected, row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(organiserLabel(QStringLiteral("archive-row-title"), name, 15, true, c.text, row));
    auto* last = organiserLabel(QStringLiteral("archive-row-subtitle"),
                                entry.value(QStringLiteral("lastMessage")).toString(), 13, false, c.textMuted, row);
    // A long last message must not widen the row: on one line, with no minimum width and its size
    // hint ignored, the label takes the space that is left and is cut off there.
    last->setWordWrap(false);
    last->setMinimumWidth(0);
    last->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(last);
    // The stretch gives the texts the remaining width, which pushes the muted bell to the row's
    // far end.
    line->addLayout(texts, 1);
    if (m_controller->isMuted(id)) {
      auto* bell = new QLabel(row);
      bell->setObjectName(QStringLiteral("archive-row-muted"));
      bell->setPixmap(organiserPixmap(OrganiserIcon::bellOff, 18, c.textMuted, devicePixelRatioF()));
      line->addWidget(bell);
    }
    m_column->addWidget(row);
  }
  // Without this stretch a short list would spread its rows over the full height.
  m_column->addStretch(1);
}
