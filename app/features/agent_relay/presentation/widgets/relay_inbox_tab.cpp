#include "features/agent_relay/presentation/widgets/relay_inbox_tab.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "features/agent_relay/presentation/controller/agent_relay_controller.h"
#include "features/agent_relay/presentation/widgets/relay_conversation_view.h"
#include "features/agent_relay/presentation/widgets/relay_ui.h"
#include "features/agent_relay/services/agent_relay_inbox.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QWidget* relayThreadRow(const RelayThread& thread, const AgentRelayController& controller, const AppLocalizations& t,
                        const HalvixColors& c, std::function<void()> onTap) {
  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* square = new HvSurface(RelayUi::icon(RelayUi::glyph("robot", 22, c.primary), 24));
  square->setPadding(QMargins(8, 8, 8, 8));
  square->setBackground(c.primarySoft);
  row->addWidget(square);
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  auto* nameLine = new QHBoxLayout;
  nameLine->setSpacing(6);
  QLabel* name = RelayUi::text(controller.displayName(thread.withUserId), c.text, 11, true, false);
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  nameLine->addWidget(name, 1);
  nameLine->addWidget(new HalvixBadge(t.commRelayViaAgent(), HalvixTone::info));
  words->addLayout(nameLine);
  const RelayInboxMessage& latest = thread.latest();
  QString preview = latest.displayBody(t.msgVoiceMessage());
  if (latest.isVoice() && latest.displayBody(QString()).isEmpty()) preview = t.msgVoiceMessage();
  if (preview.isEmpty()) preview = t.commRelayNoContent();
  QLabel* previewLabel = RelayUi::text(preview.split(QLatin1Char('\n')).front(), c.textMuted, 9.5, false, false);
  previewLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  words->addWidget(previewLabel);
  row->addLayout(words, 1);
  auto* side = new QVBoxLayout;
  side->addWidget(RelayUi::text(RelayUi::clockTime(latest.at), c.textMuted, 9), 0, Qt::AlignRight);
  side->addWidget(RelayUi::icon(RelayUi::glyph("chevron-right", 16, c.textMuted), 16), 0, Qt::AlignRight);
  row->addLayout(side);
  auto* panel = new HvSurface(body);
  panel->setObjectName(QStringLiteral("relay-thread-") + thread.id);
  panel->setPadding(QMargins(12, 10, 12, 10));
  if (thread.hasIncoming()) panel->setBorderColor(c.primary);
  panel->setOnTap(std::move(onTap));
  return panel;
}

}  // namespace

RelayInboxTab::RelayInboxTab(AgentRelayController* controller, std::optional<QString> focusedThread,
                             std::optional<QString> focusedPerson, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
  setObjectName(QStringLiteral("relay-inbox-tab"));
  m_host = new QVBoxLayout(this);
  m_host->setContentsMargins(0, 0, 0, 0);
  if (focusedThread && !focusedThread->isEmpty()) {
    m_openThread = focusedThread;
    m_openPerson = focusedPerson.value_or(QString());
  }
  connect(&AgentRelayInbox::instance(), &AgentRelayInbox::messagesChanged, this, [this] {
    if (!m_openThread) rebuild();
  });
  rebuild();
}

void RelayInboxTab::openThread(const QString& threadId, const QString& personId) {
  m_openThread = threadId;
  m_openPerson = personId;
  rebuild();
}

void RelayInboxTab::close() {
  m_openThread.reset();
  rebuild();
}

void RelayInboxTab::rebuild() {
  if (!m_controller) return;
  if (m_body) {
    m_body->hide();
    m_body->deleteLater();
  }
  m_rows = 0;
  QPointer<RelayInboxTab> self(this);
  if (m_openThread) {
    m_body = new RelayConversationView(m_controller, *m_openThread, m_openPerson, [self] {
      if (self) self->close();
    });
    m_host->addWidget(m_body);
    return;
  }
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // Grouped once for the whole list, never per row.
  const QList<RelayThread> threads = RelayThread::group(AgentRelayInbox::instance().messages());
  if (threads.isEmpty()) {
    auto* empty = new HalvixEmptyState(t.commRelayNoMessagesTitle(), t.commRelayNoMessagesBody(),
                                       RelayUi::iconOf("chat-bubble", c.textMuted));
    empty->setObjectName(QStringLiteral("relay-inbox-empty"));
    m_body = empty;
    m_host->addWidget(empty);
    return;
  }
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(0, 0, 0, 24);
  list->setSpacing(10);
  for (const RelayThread& thread : threads) {
    const QString id = thread.id;
    const QString with = thread.withUserId;
    list->addWidget(relayThreadRow(thread, *m_controller, t, c, [self, id, with] {
      if (self) self->openThread(id, with);
    }));
    ++m_rows;
  }
  list->addStretch(1);
  scroll->setWidget(content);
  m_body = scroll;
  m_host->addWidget(scroll);
}
