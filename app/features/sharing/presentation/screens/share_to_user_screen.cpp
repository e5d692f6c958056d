/*
 * Lets the user pick who receives shared content, with the payload, query, selection, caption and
 * sending state held by a ShareToUserController that the widgets mirror. Input runs from the
 * search field, list, caption and buttons into the controller; its changed signal then schedules a
 * pass of renderPeople and renderComposer. The widgets do not exist until ensureBuilt has run, so
 * rendering waits for m_built. A finished send comes back through close, which pops the page and,
 * given a user id, opens the messages.
 */
#include "features/sharing/presentation/screens/share_to_user_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/network_image.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/sharing/presentation/controller/share_to_user_controller.h"
#include "features/sharing/presentation/widgets/share_to_user_parts.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"

#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The composer's box: a one-pixel rule in the border colour along its top,
// above its content.
class ShareComposerFrame final : public QFrame {
public:
  explicit ShareComposerFrame(QWidget* parent) : QFrame(parent) {
    // A layout works inside its widget's contents margins, so this one pixel keeps the content off
    // the rule; the 10 pixels set on the composer's layout are added below it.
    setContentsMargins(0, 1, 0, 0);
    // The border colour is looked up at each paint, so a theme change needs a repaint and no
    // stored colour to refresh.
    HalvixContext::onThemeChanged(this, [this] { update(); });
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 1), hv(this).border);
  }
};

}  // namespace

ShareToUserScreen::ShareToUserScreen(SharedPayload payload, QWidget* parent)
    : QWidget(parent), m_controller(new ShareToUserController(std::move(payload), this)) {
  setObjectName(QStringLiteral("share-to-user"));
  // Counts only: the names and the text are the user's.
  qDebug().noquote() << QStringLiteral("[Share] send page: %1 files, %2 text")
                            .arg(m_controller->payload().files().size())
                            .arg(m_controller->payload().texts().size());
  m_rebuild = new QueuedRebuild(this, [this] {
    // The render methods use widgets that are null until ensureBuilt has made them, so the test is
    // made here too and not just before scheduling.
    if (!m_built) return;
    renderPeople();
    renderComposer();
  });
  // Until the page is made its state needs no rendering: it is made from it.
  connect(m_controller, &ShareToUserController::changed, this, [this] {
    if (m_built) m_rebuild->schedule();
  });
  connect(m_controller, &ShareToUserController::message, this, [](const QString& text) { MessageService::show(text); });
  connect(m_controller, &ShareToUserController::finished, this, [this](const QString& userId) { close(userId); });
  // Loading starts before the widgets may exist. A result that comes early is not lost: it stays
  // in the controller, and ensureBuilt ends by rendering whatever is there.
  fireAndForget(m_controller->load(), QStringLiteral("share.load"));
  // A parent given to the constructor is set while QWidget itself is being constructed, when this
  // class's event() is not reached yet, so the ParentChange path cannot cover this case.
  if (parentWidget()) ensureBuilt();
}

bool ShareToUserScreen::event(QEvent* event) {
  // Made once the page stands where it is shown: a page made on its own and
  // then put into the window is styled again, widget by widget, as it moves.
  if (!m_built && (event->type() == QEvent::Polish || (event->type() == QEvent::ParentChange && parentWidget())))
    ensureBuilt();
  // Passed on whether or not it set off the build: making the parts comes on top of QWidget's own
  // handling and does not replace it.
  return QWidget::event(event);
}

// Makes all widgets once, from the controller's state at that moment, and closes with a first
// render. Needs m_controller and m_rebuild in place, which the constructor sees to before it can
// get here.
void ShareToUserScreen::ensureBuilt() {
  if (m_built) return;
  // Set before the first child is made, so an event delivered while the widgets go in does not
  // start a second build.
  m_built = true;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 0);
  column->setSpacing(10);

  auto* header = new QHBoxLayout;
  HalvixIconButtonOptions closeOptions;
  closeOptions.asset = QStringLiteral("assets/icons/close.svg");
  closeOptions.tooltip = t.text(tx::commonCancel);
  closeOptions.size = 36;
  // The empty id leaves the page without opening a conversation.
  closeOptions.onPressed = [this] { close(QString()); };
  m_close = new HalvixIconButton(closeOptions, this);
  m_close->setObjectName(QStringLiteral("share-close"));
  header->addWidget(m_close);
  auto* title = new HalvixTextLabel(t.text(tx::commShareToTitle), this);
  title->setObjectName(QStringLiteral("share-title"));
  HalvixPaint::styleLabel(title, HalvixPaint::font(QStringLiteral("Inter"), 700, 18), c.text);
  header->addWidget(title, 1);
  column->addLayout(header);

  // The strip can be null, in which case the column gets no row for it.
  if (QWidget* strip = SharePreviewStrip::build(m_controller->payload(), this)) column->addWidget(strip);

  m_search = new HalvixSearchField(t.text(tx::commShareSearchPeople), this);
  m_search->setObjectName(QStringLiteral("share-search"));
  // The field callbacks hold the controller weakly: it is a child of the page just as the fields
  // are, and can be gone before them during teardown.
  QPointer<ShareToUserController> controller(m_controller);
  m_search->setOnChanged([controller](const QString& text) {
    if (controller) controller->setQuery(text);
  });
  column->addWidget(m_search);

  // Holds the spinner, the list and the empty-state box in one place; renderPeople shows exactly
  // one of the three.
  m_peopleHolder = new QWidget(this);
  auto* peopleLayout = new QVBoxLayout(m_peopleHolder);
  peopleLayout->setContentsMargins(0, 0, 0, 0);
  m_spinner = new QWidget(m_peopleHolder);
  m_spinner->setObjectName(QStringLiteral("share-loading"));
  auto* spin = new QVBoxLayout(m_spinner);
  spin->addStretch(1);
  spin->addWidget(new HalvixSpinner(28, m_spinner), 0, Qt::AlignHCenter);
  spin->addStretch(1);
  peopleLayout->addWidget(m_spinner);
  m_model = new ShareUserListModel(this);
  m_list = new QListView(m_peopleHolder);
  m_list->setObjectName(QStringLiteral("share-list"));
  m_list->setModel(m_model);
  // A view does not own its delegate, so the list is made its parent and deletes it.
  m_delegate = new ShareUserDelegate(m_list);
  m_list->setItemDelegate(m_delegate);
  // Pictures are fetched for the rows that come into view, not for everyone.
  QPointer<ShareUserListModel> pictures(m_model);
  connect(m_model, &ShareUserListModel::pictureWanted, this, [pictures](const QString& userId, const QString& url) {
    // The values go in as parameters, not captures: a coroutine keeps its parameters in its frame,
    // while the lambda object is gone once this statement ends. The model is tested again after
    // the wait, since the page may have closed while the picture loaded.
    fireAndForget([](QPointer<ShareUserListModel> into, QString id, QString address) -> QCoro::Task<> {
      const QImage image = co_await NetworkImage::load(address);
      if (into) into->setPicture(id, image);
    }(pictures, userId, url), QStringLiteral("share.picture"));
  });
  // The view measures one row and uses that size for the rest, so the delegate has to give every
  // row the same height.
  m_list->setUniformItemSizes(true);
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setSelectionMode(QAbstractItemView::NoSelection);
  m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_list->setMouseTracking(false);
  // The page shows through the list (no fill of its own, nor of its rows'
  // area), without a style sheet of the list's own: one makes the list and
  // everything in it slower to build.
  m_list->viewport()->setAutoFillBackground(false);
  auto toggleAt = [this](const QModelIndex& index) {
    // The model's flag is set in a scheduled render and can lag behind, so the controller is asked
    // directly as well; otherwise a tap just after Send could still alter the selection.
    if (!index.isValid() || !m_model->enabled() || m_controller->sending()) return;
    m_controller->toggle(index.data(ShareUserListModel::UserIdRole).toString());
  };
  connect(m_list, &QListView::clicked, this, toggleAt);
  connect(m_list, &QListView::activated, this, toggleAt);
  peopleLayout->addWidget(m_list);
  column->addWidget(m_peopleHolder, 1);

  auto* composer = new ShareComposerFrame(this);
  composer->setObjectName(QStringLiteral("share-composer"));
  auto* composerColumn = new QVBoxLayout(composer);
  composerColumn->setContentsMargins(0, 10, 0, 12);
  HalvixTextFieldOptions captionOptions;
  // With no files the text is the message itself; with one or more files it goes along as their
  // caption.
  captionOptions.hint = m_controller->payload().files().isEmpty() ? t.text(tx::commShareMessage) : t.text(tx::commShareAddCaption);
  captionOptions.maxLines = 3;
  captionOptions.prefixIcon = QIcon(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/pencil.svg"), 18, c.textMuted));
  m_caption = new HalvixTextField(captionOptions, composer);
  m_caption->setObjectName(QStringLiteral("share-caption"));
  // Filled before the change handler is attached, so this first text is not reported back to the
  // controller.
  m_caption->setText(m_controller->caption());
  m_caption->setOnChanged([controller](const QString& text) {
    if (controller) controller->setCaption(text);
  });
  composerColumn->addWidget(m_caption);
  auto* footer = new QHBoxLayout;
  m_selection = new QLabel(composer);
  m_selection->setObjectName(QStringLiteral("share-selection"));
  m_selection->setTextFormat(Qt::PlainText);
  HalvixPaint::styleLabel(m_selection, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), c.textMuted);
  footer->addWidget(m_selection, 1);
  // Starts without a handler; renderComposer attaches or removes it as the selection and sending
  // state change.
  m_send = new HalvixButton(t.text(tx::commShareSend), {}, HalvixButtonVariant::primary, HalvixButtonSize::md, composer);
  m_send->setObjectName(QStringLiteral("share-send"));
  m_send->setIcon(QIcon(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/send.svg"), 18, c.onPrimary)));
  footer->addWidget(m_send);
  composerColumn->addLayout(footer);
  column->addWidget(composer);

  HalvixContext::onThemeChanged(this, [this] {
    // The cache goes first, so that the repaint does not draw from what was prepared under the old
    // theme.
    m_delegate->clearCache();
    m_list->viewport()->update();
  });
  // The selection as it stands is the list's first look: nothing eases into it.
  m_model->setSelected(m_controller->selected(), false);
  // Changes reported before the build were skipped, so both parts are drawn here from the current
  // state, be it still loading or already done.
  renderPeople();
  renderComposer();
}

void ShareToUserScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QString::fromLatin1(routeName), [](const RouteTarget& target, Route&) -> QWidget* {
    SharedPayload payload;
    // A missing input, or one of another type, leaves the payload empty and the page still opens.
    if (target.input && target.input->canConvert<SharedPayload>()) payload = target.input->value<SharedPayload>();
    return new ShareToUserScreen(std::move(payload));
  });
}

void ShareToUserScreen::close(const QString& openUserId) {
  // Holds for the close button and for the controller's finished signal alike, so finished has to
  // arrive when sending() is already false, or the page would stay open.
  if (m_controller->sending()) return;
  // Popping can end the page's life, so the code after it uses no member and reaches the messages
  // through the app-wide navigator.
  QPointer<Navigator> nav = Navigator::of(this);
  if (nav) nav->pop();
  if (!openUserId.isEmpty())
    if (AppNavigator* app = AppNavigator::key())
      app->pushNamed(QStringLiteral("/dashboard/messages"), {{QStringLiteral("openUserId"), openUserId}});
}

void ShareToUserScreen::renderComposer() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const int count = static_cast<int>(m_controller->selected().size());
  m_selection->setText(count > 0 ? t.text(tx::commShareSelectedCount, count) : t.text(tx::commShareSelectWho));
  const bool sending = m_controller->sending();
  m_send->setLabel(sending ? t.text(tx::commShareSending) : t.text(tx::commShareSend));
  m_send->setLoading(sending);
  QPointer<ShareToUserController> controller(m_controller);
  // Send has a handler just while someone is selected and nothing is under way: 2 selected and
  // idle attaches it, 0 selected or a running send takes it away.
  if (count > 0 && !sending)
    m_send->setOnPressed([controller] {
      if (controller) fireAndForget(controller->send(), QStringLiteral("share.send"));
    });
  else
    m_send->setOnPressed({});
  // Matches the guard in close(), so the button does not look usable while a press would be
  // ignored.
  m_close->setEnabled(!sending);
}

// Picks what the holder shows. While loading, kind stays 0 and the spinner shows; with no users at
// all kind is 1; with, say, 5 users and a query that matches none it is 2; otherwise the list
// shows.
void ShareToUserScreen::renderPeople() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const bool loading = m_controller->loading();
  m_spinner->setVisible(loading);
  QList<ConnectionUser> people;
  int kind = 0;
  if (!loading) {
    people = m_controller->visibleUsers();
    if (m_controller->users().isEmpty())
      kind = 1;
    else if (people.isEmpty())
      kind = 2;
  }
  m_model->setUsers(people);
  m_model->setSelected(m_controller->selected());
  m_model->setEnabled(!m_controller->sending());
  m_list->setVisible(!loading && kind == 0);
  // The box is remade when the kind changes and not on every pass, so typing on through a query
  // without matches leaves it standing.
  if (kind != m_emptyKind) {
    if (m_empty) {
      // deleteLater waits for the event loop, so the old box is hidden now; otherwise it would
      // share the holder with its successor for a moment.
      m_empty->hide();
      m_empty->deleteLater();
      m_empty = nullptr;
    }
    m_emptyKind = kind;
    if (kind != 0) {
      m_empty = new QWidget(m_peopleHolder);
      m_empty->setObjectName(QStringLiteral("share-empty-state"));
      auto* box = new QVBoxLayout(m_empty);
      box->addStretch(1);
      box->addWidget(new HalvixIcon(kind == 1 ? QStringLiteral("assets/icons/groups.svg") : QStringLiteral("assets/icons/search-off.svg"),
                                    44, c.textMuted, m_empty),
                     0, Qt::AlignHCenter);
      auto* title = new HalvixTextLabel(kind == 1 ? t.text(tx::commShareNoConnectionsYet) : t.text(tx::commShareNoMatches), m_empty);
      title->setObjectName(QStringLiteral("share-empty"));
      title->setAlignment(Qt::AlignCenter);
      HalvixPaint::styleLabel(title, HalvixPaint::font(QStringLiteral("Inter"), 700, 15), c.text);
      auto* body = new HalvixTextLabel(kind == 1 ? t.text(tx::commShareAddPeopleToShare) : t.text(tx::commShareTryDifferentName), m_empty);
      body->setObjectName(QStringLiteral("share-empty-body"));
      body->setAlignment(Qt::AlignCenter);
      body->setWordWrap(true);
      HalvixPaint::styleLabel(body, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), c.textMuted);
      box->addWidget(title);
      box->addWidget(body);
      box->addStretch(1);
      m_peopleHolder->layout()->addWidget(m_empty);
    }
  }
}
