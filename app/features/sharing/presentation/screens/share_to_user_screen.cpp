#include "features/sharing/presentation/screens/share_to_user_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/widgets/pages/elided_label.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/sharing/presentation/controller/share_to_user_controller.h"
#include "l10n/app_localizations.h"

#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

ShareToUserScreen::ShareToUserScreen(SharedPayload payload, QWidget* parent)
    : QWidget(parent), m_controller(new ShareToUserController(std::move(payload), this)) {
  setObjectName(QStringLiteral("share-to-user"));
  // Counts only: the names and the text are the user's.
  qDebug().noquote() << QStringLiteral("[Share] send page: %1 files, %2 text")
                            .arg(m_controller->payload().files().size())
                            .arg(m_controller->payload().texts().size());
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(10);

  auto* header = new QHBoxLayout;
  auto* title = new HalvixTextLabel(t.commShareToTitle(), this);
  title->setObjectName(QStringLiteral("share-title"));
  HalvixPaint::styleLabel(title, HalvixPaint::font(QStringLiteral("Inter"), 700, 18), c.text);
  header->addWidget(title, 1);
  m_close = new HalvixButton(t.commonClose(), [this] { close(QString()); }, HalvixButtonVariant::ghost,
                             HalvixButtonSize::sm, this);
  m_close->setObjectName(QStringLiteral("share-close"));
  header->addWidget(m_close);
  column->addLayout(header);

  // What was shared: one chip per item, the file's name or the text's start.
  auto* strip = new QHBoxLayout;
  strip->setSpacing(6);
  int index = 0;
  for (const SharedItem& item : m_controller->payload().items) {
    QString label = item.isFile() ? item.name.value_or(QFileInfo(*item.path).fileName()) : item.text->simplified();
    if (label.size() > 40) label = label.left(label.at(39).isHighSurrogate() ? 39 : 40) + QChar(0x2026);
    auto* chip = new HalvixChip(label, item.isImage() || item.isVideo() ? HalvixTone::primary : HalvixTone::neutral,
                                false, {}, this);
    chip->setObjectName(QStringLiteral("share-item-%1").arg(index++));
    strip->addWidget(chip);
  }
  strip->addStretch(1);
  column->addLayout(strip);

  m_search = new HalvixSearchField(t.commShareSearchPeople(), this);
  m_search->setObjectName(QStringLiteral("share-search"));
  QPointer<ShareToUserController> controller(m_controller);
  m_search->setOnChanged([controller](const QString& text) {
    if (controller) controller->setQuery(text);
  });
  column->addWidget(m_search);

  auto* holder = new QWidget(this);
  m_peopleLayout = new QVBoxLayout(holder);
  m_peopleLayout->setContentsMargins(0, 0, 0, 0);
  column->addWidget(holder, 1);

  HalvixTextFieldOptions captionOptions;
  captionOptions.hint = m_controller->payload().files().isEmpty() ? t.commShareMessage() : t.commShareAddCaption();
  captionOptions.maxLines = 3;
  m_caption = new HalvixTextField(captionOptions, this);
  m_caption->setObjectName(QStringLiteral("share-caption"));
  m_caption->setText(m_controller->caption());
  m_caption->setOnChanged([controller](const QString& text) {
    if (controller) controller->setCaption(text);
  });
  column->addWidget(m_caption);

  auto* footer = new QHBoxLayout;
  m_selection = new QLabel(this);
  m_selection->setObjectName(QStringLiteral("share-selection"));
  m_selection->setTextFormat(Qt::PlainText);
  HalvixPaint::styleLabel(m_selection, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), c.textMuted);
  footer->addWidget(m_selection, 1);
  m_send = new HalvixButton(t.commShareSend(), {}, HalvixButtonVariant::primary, HalvixButtonSize::md, this);
  m_send->setObjectName(QStringLiteral("share-send"));
  footer->addWidget(m_send);
  column->addLayout(footer);

  m_rebuild = new QueuedRebuild(this, [this] {
    renderPeople();
    renderComposer();
  });
  connect(m_controller, &ShareToUserController::changed, this, [this] { m_rebuild->schedule(); });
  connect(m_controller, &ShareToUserController::message, this, [](const QString& text) { MessageService::show(text); });
  connect(m_controller, &ShareToUserController::finished, this, [this](const QString& userId) { close(userId); });
  renderPeople();
  renderComposer();
  fireAndForget(m_controller->load(), QStringLiteral("share.load"));
}

void ShareToUserScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QString::fromLatin1(routeName), [](const RouteTarget& target, Route&) -> QWidget* {
    SharedPayload payload;
    if (target.input && target.input->canConvert<SharedPayload>()) payload = target.input->value<SharedPayload>();
    return new ShareToUserScreen(std::move(payload));
  });
}

void ShareToUserScreen::close(const QString& openUserId) {
  if (m_controller->sending()) return;
  QPointer<Navigator> nav = Navigator::of(this);
  if (nav) nav->pop();
  if (!openUserId.isEmpty())
    if (AppNavigator* app = AppNavigator::key())
      app->pushNamed(QStringLiteral("/dashboard/messages"), {{QStringLiteral("openUserId"), openUserId}});
}

void ShareToUserScreen::renderComposer() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const int count = static_cast<int>(m_controller->selected().size());
  m_selection->setText(count > 0 ? t.commShareSelectedCount(count) : t.commShareSelectWho());
  const bool sending = m_controller->sending();
  m_send->setLabel(sending ? t.commShareSending() : t.commShareSend());
  QPointer<ShareToUserController> controller(m_controller);
  if (count > 0 && !sending)
    m_send->setOnPressed([controller] {
      if (controller) fireAndForget(controller->send(), QStringLiteral("share.send"));
    });
  else
    m_send->setOnPressed({});
  m_close->setEnabled(!sending);
}

void ShareToUserScreen::renderPeople() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  if (m_people) {
    m_people->hide();
    m_people->deleteLater();
  }
  if (m_controller->loading()) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("share-loading"));
    auto* l = new QVBoxLayout(box);
    l->addStretch(1);
    l->addWidget(new HalvixSpinner(28, box), 0, Qt::AlignHCenter);
    l->addStretch(1);
    m_people = box;
    m_peopleLayout->addWidget(box);
    return;
  }
  const QList<ConnectionUser> people = m_controller->visibleUsers();
  auto* content = new QWidget;
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(4);
  if (people.isEmpty()) {
    const bool none = m_controller->users().isEmpty();
    auto* title = new HalvixTextLabel(none ? t.commShareNoConnectionsYet() : t.commShareNoMatches(), content);
    title->setObjectName(QStringLiteral("share-empty"));
    title->setAlignment(Qt::AlignCenter);
    HalvixPaint::styleLabel(title, HalvixPaint::font(QStringLiteral("Inter"), 600, 15), c.text);
    auto* body = new HalvixTextLabel(none ? t.commShareAddPeopleToShare() : t.commShareTryDifferentName(), content);
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    HalvixPaint::styleLabel(body, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), c.textMuted);
    list->addStretch(1);
    list->addWidget(title);
    list->addWidget(body);
  }
  QPointer<ShareToUserController> controller(m_controller);
  for (const ConnectionUser& u : people) {
    const bool on = m_controller->selected().contains(u.userId);
    auto* row = new QWidget(content);
    row->setObjectName(QStringLiteral("share-row-") + u.userId);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 4, 4, 4);
    auto* texts = new QVBoxLayout;
    auto* name = new ElidedLabel(u.displayName(), row);
    name->setObjectName(QStringLiteral("share-person-name"));
    HalvixPaint::styleLabel(name, HalvixPaint::font(QStringLiteral("Inter"), 600, 14), c.text);
    texts->addWidget(name);
    if (u.email && !u.email->isEmpty()) {
      auto* mail = new ElidedLabel(*u.email, row);
      HalvixPaint::styleLabel(mail, HalvixPaint::font(QStringLiteral("Inter"), 400, 12), c.textMuted);
      texts->addWidget(mail);
    }
    line->addLayout(texts, 1);
    const QString id = u.userId;
    auto* tick = new HalvixCheckbox(on, [controller, id](bool) {
      if (controller) controller->toggle(id);
    }, std::nullopt, row);
    tick->setObjectName(QStringLiteral("share-person-") + u.userId);
    tick->setEnabled(!m_controller->sending());
    line->addWidget(tick);
    list->addWidget(row);
  }
  list->addStretch(1);
  QScrollArea* scroll = clearScrollArea(content);
  m_people = scroll;
  m_peopleLayout->addWidget(scroll);
}
