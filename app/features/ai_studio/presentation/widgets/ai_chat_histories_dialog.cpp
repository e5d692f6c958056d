#include "features/ai_studio/presentation/widgets/ai_chat_histories_dialog.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/runtime/async.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "features/ai_studio/presentation/controller/ai_studio_controller.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QFont historyFont(qreal px, int weight = 400) { return HalvixPaint::font(QStringLiteral("Inter"), weight, px); }

}  // namespace

AiChatHistoriesDialog::AiChatHistoriesDialog(AiStudioController* controller, std::function<void()> close,
                                             QWidget* parent)
    : QFrame(parent), m_controller(controller), m_close(std::move(close)) {
  setObjectName(QStringLiteral("ai-chat-histories"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  setMinimumWidth(360);
  setMaximumWidth(520);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 12);
  column->setSpacing(12);

  auto* header = new QHBoxLayout;
  m_title = new HalvixTextLabel(this);
  m_title->setObjectName(QStringLiteral("ai-chat-histories-title"));
  HalvixPaint::styleLabel(m_title, historyFont(18, 700), c.text);
  m_title->setText(t.msgChatHistoriesTitle());
  header->addWidget(m_title, 1);
  m_refresh = new QToolButton(this);
  m_refresh->setObjectName(QStringLiteral("ai-chat-histories-refresh"));
  m_refresh->setAutoRaise(true);
  m_refresh->setFixedSize(36, 36);
  m_refresh->setIconSize(QSize(20, 20));
  m_refresh->setIcon(NavGlyphs::icon(QStringLiteral("refresh"), 20, c.text));
  m_refresh->setToolTip(t.msgRefreshFromCloud());
  connect(m_refresh, &QToolButton::clicked, this, [this] {
    if (m_controller) fireAndForget(m_controller->loadChatRooms(true, false, true), QStringLiteral("aiStudio.historyCloud"));
  });
  header->addWidget(m_refresh);
  column->addLayout(header);

  m_pages = new QStackedWidget(this);
  m_pages->setFixedHeight(contentHeight);
  auto* loading = new QWidget;
  auto* loadingColumn = new QVBoxLayout(loading);
  loadingColumn->addStretch(1);
  auto* spinner = new HalvixSpinner(24, loading);
  spinner->setObjectName(QStringLiteral("ai-chat-histories-spinner"));
  loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
  loadingColumn->addStretch(1);
  m_pages->addWidget(loading);
  m_empty = new HalvixTextLabel(m_pages);
  m_empty->setObjectName(QStringLiteral("ai-chat-histories-empty"));
  m_empty->setAlignment(Qt::AlignCenter);
  HalvixPaint::styleLabel(m_empty, historyFont(14), c.textMuted);
  m_empty->setText(t.msgNoChatHistoryYet());
  m_pages->addWidget(m_empty);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  m_cards = new QWidget;
  m_cardsLayout = new QVBoxLayout(m_cards);
  m_cardsLayout->setContentsMargins(0, 0, 4, 0);
  m_cardsLayout->setSpacing(8);
  m_cardsLayout->addStretch(1);
  scroll->setWidget(m_cards);
  m_pages->addWidget(scroll);
  column->addWidget(m_pages);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* closeButton = new QPushButton(t.msgClose(), this);
  closeButton->setObjectName(QStringLiteral("ai-chat-histories-close"));
  closeButton->setFlat(true);
  closeButton->setCursor(Qt::PointingHandCursor);
  closeButton->setFont(historyFont(14, 600));
  closeButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 6px 12px; }").arg(c.accent.name()));
  connect(closeButton, &QPushButton::clicked, this, [this] {
    if (m_close) m_close();
  });
  actions->addWidget(closeButton);
  column->addLayout(actions);

  if (m_controller) connect(m_controller, &AiStudioController::historyChanged, this, &AiChatHistoriesDialog::render);
  render();
}

QList<QWidget*> AiChatHistoriesDialog::cards() const {
  QList<QWidget*> out;
  for (int i = 0; i < m_cardsLayout->count(); ++i)
    if (QWidget* w = m_cardsLayout->itemAt(i)->widget()) out << w;
  return out;
}

void AiChatHistoriesDialog::render() {
  if (!m_controller) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  if (m_controller->historyLoading()) {
    m_pages->setCurrentIndex(0);
    return;
  }
  const QList<ChatRoom>& rooms = m_controller->historyRooms();
  if (rooms.isEmpty()) {
    m_pages->setCurrentWidget(m_empty);
    return;
  }
  while (m_cardsLayout->count() > 1) {
    QLayoutItem* item = m_cardsLayout->takeAt(0);
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  int at = 0;
  for (const ChatRoom& room : rooms) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new HalvixTextLabel(content);
    title->setObjectName(QStringLiteral("ai-history-card-title"));
    HalvixPaint::styleLabel(title, historyFont(14, 600), c.text);
    // One line, ending in an ellipsis.
    title->setText(QFontMetrics(title->font()).elidedText(AiStudioController::historyTitle(t, room).simplified(),
                                                          Qt::ElideRight, 380));
    texts->addWidget(title);
    auto* subtitle = new HalvixTextLabel(content);
    subtitle->setObjectName(QStringLiteral("ai-history-card-subtitle"));
    HalvixPaint::styleLabel(subtitle, historyFont(12), c.textMuted);
    subtitle->setText(AiStudioController::historySubtitle(room));
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    auto* remove = new QToolButton(content);
    remove->setObjectName(QStringLiteral("ai-history-card-delete"));
    remove->setAutoRaise(true);
    remove->setFixedSize(34, 34);
    remove->setIconSize(QSize(18, 18));
    remove->setIcon(NavGlyphs::icon(QStringLiteral("close"), 18, c.textMuted));
    remove->setToolTip(t.commonDelete());
    const QString id = room.id;
    // By id, whatever the list holds by the time the server answers.
    connect(remove, &QToolButton::clicked, this, [this, id] {
      if (m_controller) fireAndForget(m_controller->deleteHistoryRoom(id), QStringLiteral("aiStudio.historyDelete"));
    });
    row->addWidget(remove, 0, Qt::AlignVCenter);
    auto* card = new HvSurface(content);
    card->setObjectName(QStringLiteral("ai-history-card:") + room.id);
    card->setPadding(QMargins(14, 8, 6, 8));
    const ChatRoom chosen = room;
    card->setOnTap([this, chosen] {
      QPointer<AiStudioController> controller = m_controller;
      if (m_close) m_close();
      if (controller) fireAndForget(controller->openHistoryRoom(chosen), QStringLiteral("aiStudio.historyOpen"));
    });
    m_cardsLayout->insertWidget(at++, card);
  }
  m_pages->setCurrentIndex(2);
}

void AiChatHistoriesDialog::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
  p.fillPath(path, c.surface);
  p.setPen(QPen(c.border, 1));
  p.drawPath(path);
}
