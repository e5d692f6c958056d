/*
 * Shows either a list of relayed threads or one open conversation, and swaps between the two
 * inside a single host layout. m_openThread decides which: while it is set, rebuild() makes a
 * conversation view, otherwise it groups the inbox's messages and fills one row per thread. A tap
 * on a row leads to openThread(), and the conversation's back callback leads to close(); both set
 * the state first, then drop the old body, then rebuild. Inbox changes refresh the list in place
 * by reusing rows by thread id.
 */
#include "features/agent_relay/presentation/widgets/relay_inbox_tab.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "features/agent_relay/presentation/controller/agent_relay_controller.h"
#include "features/agent_relay/presentation/widgets/relay_conversation_view.h"
#include "features/agent_relay/presentation/widgets/relay_ui.h"
#include "features/agent_relay/services/agent_relay_inbox.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/msg.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// One thread's row. Rows are kept by thread and refreshed in place, so a
// new message costs one row's texts, not a list of new widgets.
class RelayThreadRow final : public QWidget {
public:
  // Builds the fixed parts and leaves the name, preview and time empty; present() fills them, so a
  // new row must be presented before it is shown.
  RelayThreadRow(const QString& id, std::function<void()> onTap) : m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("relay-thread-") + id);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    const HalvixColors c = hv(this);
    const AppLocalizations& t = AppLocalizations::of(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    m_square = RelayUi::icon(RelayUi::glyph("robot", 22, c.primary), 40);
    row->addWidget(m_square);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    m_name = RelayUi::text(QString(), c.text, 11, true, false);
    // Ignored makes the layout disregard the text's own width, so a long name or preview cannot
    // push the row wider than the list.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    nameLine->addWidget(m_name, 1);
    nameLine->addWidget(new HalvixBadge(t.text(tx::commRelayViaAgent), HalvixTone::info));
    words->addLayout(nameLine);
    m_preview = RelayUi::text(QString(), c.textMuted, 9.5, false, false);
    m_preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    words->addWidget(m_preview);
    row->addLayout(words, 1);
    auto* side = new QVBoxLayout;
    m_time = RelayUi::text(QString(), c.textMuted, 9, false, false);
    side->addWidget(m_time, 0, Qt::AlignRight);
    side->addWidget(RelayUi::icon(RelayUi::glyph("chevron-right", 16, c.textMuted), 16), 0, Qt::AlignRight);
    row->addLayout(side);
  }

protected:
  // Painted here rather than as a design-system panel: a long list of
  // panels with their shadows costs more than a frame.
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_incoming ? c.primary : c.border, m_incoming ? 1.5 : 1));
    p.setBrush(underMouse() ? c.surfaceAlt : c.surface);
    // The outline is centred on the path, so a 1.5 wide pen reaches 0.75 to each side; the inset
    // keeps it from being cut off at the widget's edge.
    p.drawPath(HalvixPaint::roundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 14));
    p.setPen(Qt::NoPen);
    p.setBrush(c.primarySoft);
    // The tile behind the icon is painted by the row itself, at the label's current geometry;
    // child widgets draw after their parent, so the icon lands on top.
    p.drawPath(HalvixPaint::roundedRect(QRectF(m_square->geometry()), 10));
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Letting go outside the row cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && m_onTap)
      m_onTap();
    else
      QWidget::keyPressEvent(event);
  }

public:
  // Refreshes the row from the thread's latest message. The preview falls back from the body to
  // the voice label and then to the no-content text, and is cut to its first line: "Hi\nthere"
  // shows as "Hi".
  void present(const RelayThread& thread, const QString& name, const AppLocalizations& t, const HalvixColors& c) {
    const RelayInboxMessage& latest = thread.latest();
    QString preview = latest.displayBody(QString());
    if (preview.isEmpty() && latest.isVoice()) preview = t.text(tx::msgVoiceMessage);
    if (preview.isEmpty()) preview = t.text(tx::commRelayNoContent);
    preview = preview.section(QLatin1Char('\n'), 0, 0);
    if (m_name->text() != name) m_name->setText(name);
    if (m_preview->text() != preview) m_preview->setText(preview);
    const QString time = RelayUi::clockTime(latest.at);
    if (m_time->text() != time) m_time->setText(time);
    const bool incoming = thread.hasIncoming();
    // The flag only changes the painted border, which no label update would redraw, hence the
    // explicit update().
    if (incoming != m_incoming) {
      m_incoming = incoming;
      update();
    }
    setAccessibleName(name + QStringLiteral(", ") + preview);
    (void)c;
  }

private:
  QLabel* m_name = nullptr;
  QLabel* m_preview = nullptr;
  QLabel* m_time = nullptr;
  QLabel* m_square = nullptr;
  std::function<void()> m_onTap;
  bool m_incoming = false;
};

}  // namespace

RelayInboxTab::RelayInboxTab(AgentRelayController* controller, std::optional<QString> focusedThread,
                             std::optional<QString> focusedPerson, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
  setObjectName(QStringLiteral("relay-inbox-tab"));
  m_host = new QVBoxLayout(this);
  m_host->setContentsMargins(0, 0, 0, 0);
  // An empty thread id counts as no focus, so the tab starts on the list.
  if (focusedThread && !focusedThread->isEmpty()) {
    m_openThread = focusedThread;
    m_openPerson = focusedPerson.value_or(QString());
  }
  // Ignored while a conversation is open, because rebuild() would replace that view with a new
  // one, along with its reply composer. The list catches up when close() rebuilds it.
  connect(&AgentRelayInbox::instance(), &AgentRelayInbox::messagesChanged, this, [this] {
    if (!m_openThread) rebuild();
  });
  rebuild();
}

// Runs from inside a row's tap callback, and both arguments refer to strings held by that
// callback. They stay valid past dropBody() because the row is deleted later, not at once.
void RelayInboxTab::openThread(const QString& threadId, const QString& personId) {
  m_openThread = threadId;
  dropBody();
  m_openPerson = personId;
  rebuild();
}

void RelayInboxTab::close() {
  m_openThread.reset();
  dropBody();
  rebuild();
}

void RelayInboxTab::rebuild() {
  if (!m_controller) return;
  QPointer<RelayInboxTab> self(this);
  if (m_openThread) {
    dropBody();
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
  m_rowCount = 0;
  if (threads.isEmpty()) {
    dropBody();
    auto* empty = new HalvixEmptyState(t.text(tx::commRelayNoMessagesTitle), t.text(tx::commRelayNoMessagesBody),
                                       RelayUi::iconOf("chat-bubble", c.textMuted));
    empty->setObjectName(QStringLiteral("relay-inbox-empty"));
    m_body = empty;
    m_host->addWidget(empty);
    return;
  }
  // The scroll area is built just once per stay on the list; later rebuilds find m_list set and
  // keep the same widget.
  if (!m_list) {
    dropBody();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(0, 0, 0, 24);
    m_list->setSpacing(10);
    scroll->setWidget(content);
    m_body = scroll;
    m_host->addWidget(scroll);
  }
  // Every row out of the layout, then back in the threads' order; rows of
  // threads that are gone are dropped.
  while (QLayoutItem* item = m_list->takeAt(0)) delete item;
  QHash<QString, QPointer<QWidget>> kept;
  for (const RelayThread& thread : threads) {
    // Taking the row out leaves in m_rowsById just the threads that are gone. A missing entry and
    // an already destroyed row both come back as null and get a new row.
    QPointer<QWidget> row = m_rowsById.take(thread.id);
    if (!row) {
      const QString id = thread.id;
      const QString with = thread.withUserId;
      row = new RelayThreadRow(id, [self, id, with] {
        if (self) self->openThread(id, with);
      });
    }
    // The cast holds because this loop is the one place that fills the map, and it stores nothing
    // but RelayThreadRow.
    static_cast<RelayThreadRow*>(row.data())->present(thread, m_controller->displayName(thread.withUserId), t, c);
    m_list->addWidget(row);
    // Must follow addWidget(): until then a new row has no parent, and showing it would open it as
    // a window of its own.
    row->setVisible(true);
    kept.insert(thread.id, row);
    ++m_rowCount;
  }
  for (const QPointer<QWidget>& gone : std::as_const(m_rowsById))
    if (gone) gone->deleteLater();
  m_rowsById = std::move(kept);
  m_list->addStretch(1);
}

// Deletion is deferred since callers may be running inside a callback owned by the body. The list
// layout and the rows belong to that body, so their pointers are cleared with it; otherwise the
// next rebuild would reuse dying rows. Calling it twice in a row does no harm.
void RelayInboxTab::dropBody() {
  if (m_body) {
    m_body->hide();
    m_body->deleteLater();
  }
  m_body = nullptr;
  m_list = nullptr;
  m_rowsById.clear();
}
