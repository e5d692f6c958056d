/*
 * Draws the fleet from the controller's server list and builds the whole scroll content anew each
 * time the controller reports a change. Choices travel the other way: a drop-down or the
 * registration form starts a coroutine that calls the controller and gets back an optional
 * sentence, where an empty answer means success and a filled one is shown as a message. No card is
 * altered by hand after a call; new figures and states appear only through the next rebuild.
 * Coroutines keep a QPointer to their own widget and test it after the wait, because the widget
 * may be gone by then.
 */
#include "features/company/presentation/widgets/company_servers_tab.h"

#include "features/company/presentation/controller/company_controller.h"
#include "features/company/presentation/screens/company_screen.h"
#include "features/company/presentation/widgets/company_tone_pill.h"
#include "features/company/presentation/widgets/company_text.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/message_format.h"
#include "core/runtime/async.h"
#include "core/shared/services/message_service.h"
#include "core/shared/utils/number_text.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "l10n/app_localizations.h"
#include "l10n/keys/ext.h"
#include "l10n/keys/server.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One line, cut with an ellipsis at the end of the reading direction.
class ServersElidedLabel : public QLabel {
public:
  // Holds the full text apart from the shown one, since the shown one is overwritten with a cut
  // version at every resize.
  ServersElidedLabel(QString text, const QColor& color, qreal points, bool bold) : m_full(std::move(text)) {
    // Plain text keeps a label such as "<b>x</b>" readable as typed; QLabel would otherwise detect
    // markup and render it.
    setTextFormat(Qt::PlainText);
    QFont f = font();
    f.setPointSizeF(points);
    f.setBold(bold);
    setFont(f);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
    setToolTip(m_full);
    setMinimumWidth(20);
    // With the width hint ignored, a long text can't widen the card, and the cut text set during a
    // resize doesn't feed back into the layout's widths.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setText(m_full);
  }
  QString fullText() const { return m_full; }

protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    // Cuts from m_full and not from the current text, so a label that grows wider gets its lost
    // characters back.
    setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
  }

private:
  QString m_full;
};

// The switch has no default, which lets compiler warnings point out a state added later; the
// return after it covers only a value outside the enum.
HalvixTone serverStateTone(ServerState state) {
  switch (state) {
    case ServerState::registered: return HalvixTone::neutral;
    case ServerState::provisioning: return HalvixTone::info;
    case ServerState::active: return HalvixTone::success;
    case ServerState::suspended: return HalvixTone::alert;
  }
  return HalvixTone::neutral;
}

// A bordered pill with a 14-point icon and a text.
class ServerTag : public QWidget {
public:
  ServerTag(QPixmap icon, QString text) : m_icon(std::move(icon)), m_text(std::move(text)) {
    QFont f = font();
    f.setPointSizeF(10);
    setFont(f);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QString text() const { return m_text; }
  // The 40 is the sum of what paintEvent places around the text: 10 edge, 14 icon, 6 gap, 10 edge.
  // A text 60 wide gives a tag 100 wide with the text from 30 to 90. Change these numbers
  // together.
  QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_text) + 40, 26}; }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.border, 1));
    p.setBrush(Qt::NoBrush);
    // Half a pixel inward on each side puts the 1-wide pen on whole pixels, so the border is
    // neither blurred nor clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The icon sits at the start of the reading direction. In a tag 100 wide it spans 10 to 24
    // left to right, and 76 to 90 right to left, where the text then takes 10 to 70.
    const int iconX = rtl ? width() - 10 - 14 : 10;
    p.drawPixmap(QPoint(iconX, (height() - 14) / 2), m_icon);
    p.setPen(c.textMuted);
    const QRect text = rtl ? rect().adjusted(10, 0, -30, 0) : rect().adjusted(30, 0, -10, 0);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeading, m_text);
  }

private:
  QPixmap m_icon;
  QString m_text;
};

// A figure: the value large and bold, its label, its caption.
QWidget* serversMetric(const QString& key, const QString& label, const QString& value, const QString& caption,
                       const HalvixColors& c) {
  // The key only forms the object name, as in "company-fleet-capacity". The value label has the
  // same name in both figures, so it has to be looked up below its own metric.
  auto* metric = new QWidget;
  metric->setObjectName(QStringLiteral("company-fleet-") + key);
  auto* column = new QVBoxLayout(metric);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* figure = companyText(value, c.text, 22, true);
  figure->setObjectName(QStringLiteral("company-fleet-value"));
  column->addWidget(figure);
  column->addWidget(companyText(label, c.text, 12));
  column->addWidget(companyText(caption, c.textMuted, 10));
  return metric;
}

QWidget* serversFleetSummary(const CompanyController& s, const AppLocalizations& t, const HalvixColors& c) {
  // Captures t by reference, which holds because the lambda is used only while this function runs.
  auto digits = [&t](qint64 n) { return MessageFormat::localDigits(t.localeName(), QString::number(n)); };
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(companyText(t.text(tx::extCompanyFleet).toUpper(), c.textMuted, 10, true));
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  const int total = int(s.servers().size());
  const int active = s.activeServerCount();
  row->addWidget(serversMetric(QStringLiteral("capacity"), t.text(tx::extCompanyCapacity), digits(s.fleetCapacity()),
                               t.text(tx::extCompanyAgentSlots), c),
                 1);
  row->addWidget(serversMetric(QStringLiteral("active"), t.text(tx::extCompanyActive),
                               digits(active) + QStringLiteral(" / ") + digits(total), t.text(tx::extCompanyServersUp), c),
                 1);
  column->addLayout(row);
  // The test keeps an empty fleet from dividing by zero and shows an empty bar. With 3 of 4
  // servers active the fraction is 0.75.
  const qreal fraction = total > 0 ? qreal(active) / qreal(total) : 0.0;
  auto* bar = new HalvixProgressBar(fraction, t.text(tx::extCompanyFleetInService));
  bar->setObjectName(QStringLiteral("company-fleet-bar"));
  // Kept as a dynamic property too, so the figure can be read back from the widget by name.
  bar->setProperty("fraction", fraction);
  column->addWidget(bar);
  auto* surface = new HvSurface(content);
  surface->setObjectName(QStringLiteral("company-fleet"));
  return surface;
}

// The 38 × 38 tile with the server.
class ServerTile : public QWidget {
public:
  ServerTile() { setFixedSize(38, 38); }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QColor tint = c.primary;
    tint.setAlphaF(0.14);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    // The icon is 20 wide in a tile of 38, so an offset of 9 centres it. It is drawn for the
    // screen's pixel ratio to stay sharp.
    p.drawPixmap(QPointF(9, 9), NavGlyphs::pixmap(QStringLiteral("hub"), 20, c.primary, devicePixelRatioF()));
  }
};

// Builds a card from the server as it stands now; the card holds no link to the list and is
// replaced at the next rebuild. onState is called only with a state taken from nextStates, and
// only cards built with mayManage can call it.
QWidget* serverCard(const CompanyServer& server, bool mayManage, const AppLocalizations& t, const HalvixColors& c,
                    std::function<void(ServerState)> onState) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  top->addWidget(new ServerTile, 0, Qt::AlignVCenter);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  auto* label = new ServersElidedLabel(server.label, c.text, 14, true);
  label->setObjectName(QStringLiteral("company-server-label"));
  names->addWidget(label);
  auto* endpoint = new ServersElidedLabel(server.endpoint, c.textMuted, 11, false);
  endpoint->setObjectName(QStringLiteral("company-server-endpoint"));
  names->addWidget(endpoint);
  top->addLayout(names, 1);
  auto* pill = new CompanyTonePill(serverStateTone(server.state), CompanyServersTab::stateLabel(server.state, t), 10, 24);
  pill->setObjectName(QStringLiteral("company-server-pill"));
  top->addWidget(pill, 0, Qt::AlignVCenter);
  column->addLayout(top);
  column->addSpacing(12);

  auto* tags = new QHBoxLayout;
  tags->setSpacing(8);
  // An unset region and an empty one are treated alike, so the tag never appears without a text.
  const QString region = server.region && !server.region->isEmpty() ? *server.region : t.text(tx::extCompanyNoRegion);
  auto* regionTag =
      new ServerTag(NavGlyphs::pixmap(QStringLiteral("language"), 14, c.textMuted, content->devicePixelRatioF()), region);
  regionTag->setObjectName(QStringLiteral("company-server-region"));
  tags->addWidget(regionTag);
  auto* capTag = new ServerTag(
      NavGlyphs::pixmap(QStringLiteral("workspaces"), 14, c.textMuted, content->devicePixelRatioF()),
      t.text(tx::extCompanyCap, MessageFormat::localDigits(t.localeName(), QString::number(server.capacity))));
  capTag->setObjectName(QStringLiteral("company-server-cap"));
  tags->addWidget(capTag);
  tags->addStretch(1);
  column->addLayout(tags);

  if (mayManage) {
    column->addSpacing(12);
    // The items are the current state followed by these, so item i stands for next[i - 1]. For a
    // registered server the items are the current state, provisioning and suspended, and index 2
    // gives next.at(1), suspended. The callback captures the list by value because it runs long
    // after this function has returned.
    const QList<ServerState> next = CompanyServersTab::nextStates(server.state);
    QStringList items{t.text(tx::extCompanyStateCurrent, CompanyServersTab::stateLabel(server.state, t))};
    for (ServerState s : next) items.append(t.text(tx::extCompanyMoveTo, CompanyServersTab::stateLabel(s, t)));
    auto* dropdown = new HalvixDropdown(
        items, 0,
        [next, onState](int index) {
          // The first item is where the server stands: choosing it changes nothing.
          if (index < 1 || index > next.size()) return;
          onState(next.at(index - 1));
        },
        t.text(tx::extCompanyState));
    // The id in the name tells the drop-downs of different cards apart.
    dropdown->setObjectName(QStringLiteral("company-server-state-") + server.id);
    column->addWidget(dropdown);
  }

  auto* card = new HvSurface(content);
  card->setObjectName(QStringLiteral("company-server-") + server.id);
  card->setHighlighted(server.state == ServerState::active);
  return card;
}

// The registration form with its busy flag; closes with true on success.
class AddServerSheet : public QWidget {
public:
  // The form stays open until a registration succeeds: m_close is called from submit() alone, and
  // only with true. After a refusal the fields keep their contents, so the user can correct them
  // and send again.
  AddServerSheet(CompanyController* controller, std::function<void(bool)> close)
      : m_controller(controller), m_close(std::move(close)) {
    setObjectName(QStringLiteral("company-add-server-sheet"));
    const AppLocalizations& t = AppLocalizations::of(this);
    const HalvixColors c = hv(this);
    // Both icon helpers capture by reference and must stay within this constructor, since the
    // colours they read are a local.
    auto glyph = [&](HalvixGlyph g) { return QIcon(HalvixGlyphs::pixmap(g, 18, c.textMuted, devicePixelRatioF())); };
    auto nav = [&](const char* name) { return NavGlyphs::icon(QString::fromLatin1(name), 18, c.textMuted); };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    HalvixTextField::Options labelOptions;
    labelOptions.label = t.text(tx::extCompanyLabel);
    labelOptions.hint = t.text(tx::extCompanyLabelHint);
    labelOptions.prefixIcon = glyph(HalvixGlyph::edit);
    m_label = new HalvixTextField(labelOptions);
    m_label->setObjectName(QStringLiteral("company-server-label-input"));
    column->addWidget(m_label);

    HalvixTextField::Options endpointOptions;
    endpointOptions.label = t.text(tx::extCompanyEndpoint);
    endpointOptions.hint = t.text(tx::extCompanyEndpointHint);
    endpointOptions.caption = t.text(tx::extCompanyEndpointHelper);
    endpointOptions.prefixIcon = glyph(HalvixGlyph::network);
    // An endpoint has to arrive as typed, so nothing may correct its spelling.
    endpointOptions.autocorrect = false;
    endpointOptions.keyboardType = Qt::ImhUrlCharactersOnly;
    m_endpoint = new HalvixTextField(endpointOptions);
    m_endpoint->setObjectName(QStringLiteral("company-server-endpoint-input"));
    column->addWidget(m_endpoint);

    // The regions are the backend's names and stay as they are in every language.
    const QStringList regions = kRegions();
    // Matches the drop-down's starting index 0. Without it, a form sent before the box was touched
    // would carry an empty region.
    m_region = regions.first();
    auto* region = new HalvixDropdown(
        regions, 0,
        [this](int index) {
          // The index is a position in the same fixed list that filled the box, so reading the
          // list again gives the same name.
          const QStringList all = kRegions();
          if (index >= 0 && index < all.size()) m_region = all.at(index);
        },
        t.text(tx::extCompanyRegion));
    region->setObjectName(QStringLiteral("company-server-region-input"));
    column->addWidget(region);

    HalvixTextField::Options capacityOptions;
    capacityOptions.label = t.text(tx::extCompanyCapacity);
    // Numbers in the reader's digits: ten reads "۱۰" in Persian.
    capacityOptions.hint = MessageFormat::localDigits(t.localeName(), t.text(tx::extCompanyCapacityHint));
    capacityOptions.caption = t.text(tx::extCompanyCapacityHelper);
    capacityOptions.prefixIcon = nav("workspaces");
    capacityOptions.keyboardType = Qt::ImhDigitsOnly;
    m_capacity = new HalvixTextField(capacityOptions);
    m_capacity->setObjectName(QStringLiteral("company-server-capacity-input"));
    // Prefilled in the locale's own digits; submit() reads the field back with the same locale, so
    // the untouched value comes out as 10.
    m_capacity->setText(MessageFormat::formatInteger(t.localeName(), 10));
    column->addWidget(m_capacity);

    // A button callback can't wait for a coroutine, so the task is started and left to finish by
    // itself under the given name.
    m_submit = new HalvixButton(t.text(tx::extCompanyRegisterServerBtn), [this] { fireAndForget(submit(), QStringLiteral("company.add_server")); });
    m_submit->setObjectName(QStringLiteral("company-server-register"));
    m_submit->setIcon(NavGlyphs::icon(QStringLiteral("check"), 18, c.onPrimary));
    m_submit->setFullWidth(true);
    column->addWidget(m_submit);
  }

  // The first entry is also the form's default, so reordering the list changes what an untouched
  // form sends.
  static QStringList kRegions() {
    return {QStringLiteral("United Kingdom"), QStringLiteral("Germany"), QStringLiteral("Ireland")};
  }

private:
  // Reads the fields, locks the button, waits for the controller, then either closes the sheet or
  // shows the returned sentence. A second press during the wait ends at the m_busy test.
  QCoro::Task<> submit() {
    if (m_busy || !m_controller) co_return;
    // The sheet can be dismissed while the request runs; after the wait no member may be touched
    // until this pointer has been tested.
    QPointer<AddServerSheet> self(this);
    // Read as the user writes numbers; anything but a whole number is 0.
    const std::optional<qint64> parsed =
        NumberText::read(AppLocalizations::of(this).localeName(), m_capacity->text()).wholeValue();
    // A 0 isn't stopped here. Input such as "abc" goes to addServer as 0, and the sentence that
    // comes back decides what the user sees.
    const qint64 capacity = parsed.value_or(0);
    setBusy(true);
    const QString label = m_label->text();
    const QString endpoint = m_endpoint->text();
    const QString region = m_region;
    const std::optional<QString> sentence = co_await m_controller->addServer(label, endpoint, region, capacity);
    if (!self) co_return;
    // Comes before m_close, because closing may destroy the sheet; after that call nothing here
    // uses a member.
    setBusy(false);
    if (!sentence) {
      if (m_close) m_close(true);
      co_return;
    }
    MessageService::show(*sentence);
  }

  // Changes the flag and the button together. The flag is what submit() checks; the button's
  // loading state and label only show it.
  void setBusy(bool busy) {
    m_busy = busy;
    const AppLocalizations& t = AppLocalizations::of(this);
    m_submit->setLoading(busy);
    m_submit->setEnabled(!busy);
    m_submit->setLabel(busy ? t.text(tx::extCompanyRegistering) : t.text(tx::extCompanyRegisterServerBtn));
  }

  // Turns null by itself when the controller is destroyed, and submit() then does nothing.
  QPointer<CompanyController> m_controller;
  std::function<void(bool)> m_close;
  HalvixTextField* m_label;
  HalvixTextField* m_endpoint;
  HalvixTextField* m_capacity;
  HalvixButton* m_submit;
  QString m_region;
  bool m_busy = false;
};

}  // namespace

// The scroll area must exist before the first rebuild(), which puts the content into it. The
// connection has the tab as its context and ends with it. A null controller is accepted and leaves
// the tab empty.
CompanyServersTab::CompanyServersTab(CompanyController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
  setObjectName(QStringLiteral("company-servers"));
  m_scroll = new QScrollArea(this);
  m_scroll->setObjectName(QStringLiteral("company-servers-list"));
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->viewport()->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scroll);
  if (controller) connect(controller, &ChangeNotifier::changed, this, [this] { rebuild(); });
  rebuild();
}

// The builder makes the tab without a parent, so it has to be placed in a widget tree by whoever
// calls the builder.
void CompanyServersTab::registerTab() {
  CompanyTabs::setBuilder(CompanyTab::servers,
                          [](CompanyController* controller) -> QWidget* { return new CompanyServersTab(controller); });
}

// No state leads back to registered, and a registered server reaches active only by way of
// provisioning or suspended. The order matters beyond looks: serverCard turns a drop-down index
// into a position in this list.
QList<ServerState> CompanyServersTab::nextStates(ServerState state) {
  switch (state) {
    case ServerState::registered: return {ServerState::provisioning, ServerState::suspended};
    case ServerState::provisioning: return {ServerState::active, ServerState::suspended};
    case ServerState::active: return {ServerState::suspended};
    case ServerState::suspended: return {ServerState::provisioning, ServerState::active};
  }
  return {};
}

QString CompanyServersTab::stateLabel(ServerState state, const AppLocalizations& t) {
  switch (state) {
    case ServerState::registered: return t.text(tx::serverStateRegistered);
    case ServerState::provisioning: return t.text(tx::serverStateProvisioning);
    case ServerState::active: return t.text(tx::serverStateActive);
    case ServerState::suspended: return t.text(tx::serverStateSuspended);
  }
  return t.text(tx::serverStateRegistered);
}

// The widget comes back without a parent. An empty `close` is accepted: the form then registers
// the server but doesn't ask to be closed.
QWidget* CompanyServersTab::buildAddServerSheet(CompanyController* controller, std::function<void(bool)> close) {
  return new AddServerSheet(controller, std::move(close));
}

// False as long as me() is empty, so the managing controls appear only with the rebuild that
// follows its arrival.
bool CompanyServersTab::canManage() const {
  return m_controller && m_controller->me() && m_controller->me()->canManageMembers();
}

// Builds the new content completely, swaps it into the scroll area, restores the scroll position,
// and then brings the add button in line with the user's rights.
void CompanyServersTab::rebuild() {
  if (!m_controller) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const CompanyController& s = *m_controller;
  const bool manage = canManage();

  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  // The 80 at the bottom lets the last card scroll clear of the add button, which floats above the
  // list.
  column->setContentsMargins(0, 0, 0, 80);
  column->setSpacing(0);
  column->addWidget(serversFleetSummary(s, t, c));
  column->addSpacing(16);
  // One copy serves the count, the empty test and the cards, so they can't disagree.
  const QList<CompanyServer> servers = s.servers();
  auto* count = companyText(t.text(tx::extCompanyServersCount, servers.size()).toUpper(), c.textMuted, 10, true);
  count->setObjectName(QStringLiteral("company-servers-count"));
  column->addWidget(count);
  column->addSpacing(8);
  if (servers.isEmpty()) {
    auto* empty = new HalvixEmptyState(t.text(tx::extCompanyNoServersTitle), t.text(tx::extCompanyNoServersMessage),
                                       NavGlyphs::icon(QStringLiteral("hub"), 40, c.textMuted));
    empty->setObjectName(QStringLiteral("company-servers-empty"));
    column->addWidget(empty);
  } else {
    QPointer<CompanyServersTab> self(this);
    bool first = true;
    for (const CompanyServer& server : servers) {
      if (!first) column->addSpacing(10);
      first = false;
      // The callback outlives both this loop and the server list, so it holds a copy of the id and
      // a guarded pointer instead of references.
      const QString id = server.id;
      column->addWidget(serverCard(server, manage, t, c, [self, id](ServerState state) {
        if (self) fireAndForget(self->changeState(id, state), QStringLiteral("company.server_state"));
      }));
    }
  }
  column->addStretch(1);

  // The old content may be the sender of the choice that led here: it goes
  // once the event is over.
  const int scrolled = m_scroll->verticalScrollBar()->value();
  // takeWidget hands the old content over to this function. If it stayed in place, setWidget would
  // delete it at once, together with a drop-down whose callback may still be running.
  if (QWidget* old = m_scroll->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  m_scroll->setWidget(content);
  // A change to one card keeps the list where the user left it.
  if (scrolled > 0) {
    // The scroll bar limits a value to its range, and the range follows the content's height.
    // Activating the layout makes that height known now; the timer sets the value again once
    // pending layout events are done.
    if (QLayout* l = content->layout()) l->activate();
    m_scroll->verticalScrollBar()->setValue(scrolled);
    QTimer::singleShot(0, this, [this, scrolled] { m_scroll->verticalScrollBar()->setValue(scrolled); });
  }

  // The button is made once and survives rebuilds. Its parent is the tab and not the content, so
  // it stays put while the list scrolls. When the right to manage is lost it is removed and the
  // pointer cleared, so a later rebuild can make a new one.
  if (manage && !m_add) {
    QPointer<CompanyServersTab> self(this);
    m_add = new HalvixButton(t.text(tx::extCompanyAddServer), [self] {
      if (self) fireAndForget(self->openAddServer(), QStringLiteral("company.open_add_server"));
    });
    m_add->setParent(this);
    m_add->setObjectName(QStringLiteral("company-add-server"));
    m_add->setIcon(NavGlyphs::icon(QStringLiteral("add"), 18, c.onPrimary));
  } else if (!manage && m_add) {
    m_add->deleteLater();
    m_add = nullptr;
  }
  if (m_add) {
    // Set again at every rebuild, so a kept button follows a change of language.
    m_add->setLabel(t.text(tx::extCompanyAddServer));
    m_add->show();
    placeAddButton();
  }
}

// The add button belongs to no layout and has to be moved by hand whenever the tab changes size.
void CompanyServersTab::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeAddButton();
}

void CompanyServersTab::placeAddButton() {
  if (!m_add) return;
  m_add->adjustSize();
  const QSize size = m_add->sizeHint();
  // Keeps 16 from the trailing edge. In a tab 400 wide a button of 120 starts at 264; right to
  // left it starts at 16.
  const int x = layoutDirection() == Qt::RightToLeft ? 16 : width() - size.width() - 16;
  m_add->setGeometry(x, height() - size.height() - 12, size.width(), size.height());
  // Newly set content could otherwise cover the button.
  m_add->raise();
}

QCoro::Task<> CompanyServersTab::openAddServer() {
  QPointer<CompanyServersTab> self(this);
  QPointer<CompanyController> controller = m_controller;
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString title = t.text(tx::extCompanyRegisterServer);
  // The builder captures the controller's guarded pointer and not the tab. If the controller is
  // gone when the sheet is built, the form gets null and its submit() returns at once.
  HalvixBottomSheet::ContentBuilder build = [controller](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    return buildAddServerSheet(controller, [close](bool done) { close(QVariant(done)); });
  };
  const std::optional<bool> registered = co_await HalvixBottomSheet::show<bool>(this, build, title, true);
  if (!self) co_return;
  // A sheet closed without an answer gives an empty optional and no message. The texts are fetched
  // again because the earlier reference dates from before the wait.
  if (registered && *registered) MessageService::show(AppLocalizations::of(this).text(tx::extCompanyServerRegistered));
}

// The id is taken by value: a coroutine's reference parameter could dangle once it is suspended.
// Success shows no message, as the redrawn card tells it.
QCoro::Task<> CompanyServersTab::changeState(QString serverId, ServerState state) {
  QPointer<CompanyServersTab> self(this);
  if (!m_controller) co_return;
  const std::optional<QString> sentence = co_await m_controller->setServerState(serverId, state);
  if (!self) co_return;
  if (sentence) MessageService::show(*sentence);
}
