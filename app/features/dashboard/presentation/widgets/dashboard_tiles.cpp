/*
 * Shows the devices as a grid that keeps cards just for the tiles near the visible part, plus one
 * that holds the focus. The state is flattened into an ordered list of refs, and a ref's position
 * there is its index in the grid. One function turns a ref into what its card shows, both for new
 * cards and for updates. rebuildAll() takes in a new list and updateDevice() a change to one
 * device; scrolling, resizing and showing lead to followView(), which lets cards go and makes
 * missing ones. Taps go back to the state object through guarded pointers.
 */
#include "features/dashboard/presentation/widgets/dashboard_tiles.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_focus.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/halvix_texts.h"
#include "core/design_system/widgets/halvix_device_card.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/message_format.h"
#include "core/runtime/async.h"
#include "core/shared/models/device_kinds/cover_kind.h"
#include "features/dashboard/data/dashboard_device_families.h"
#include "features/dashboard/presentation/controller/dashboard_screen_state.h"
#include "l10n/keys/dashboard.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

QColor toneColor(const HalvixColors& c, DashboardLayout::VoiceHubTone tone) {
  switch (tone) {
    case DashboardLayout::VoiceHubTone::danger:
      return c.alert;
    case DashboardLayout::VoiceHubTone::primary:
      return c.primary;
    case DashboardLayout::VoiceHubTone::info:
      return c.info;
    case DashboardLayout::VoiceHubTone::muted:
      break;
  }
  return c.textMuted;
}

// The camel-case key wins, and the Pascal-case one is read when the first is missing or null.
// Numbers become text (21.5 gives "21.5"); booleans, arrays and objects give an empty string. An
// empty string under the first key is kept and does not fall back.
QString readText(const QJsonObject& reading, QStringView camel, QStringView pascal) {
  QJsonValue v = reading.value(camel);
  if (v.isUndefined() || v.isNull()) v = reading.value(pascal);
  return v.isString() ? v.toString() : (v.isDouble() ? QString::number(v.toDouble()) : QString());
}

// Every family but cover is looked up among the voice hubs, so call it for covers and voice hubs
// only, and check the result for null.
const FamilyDeviceState* familyEntry(const DashboardScreenState& state, const DashboardTileRef& ref) {
  return ref.family == DashboardTileRef::Family::cover ? state.covers().find(ref.deviceId)
                                                       : state.voiceHubs().find(ref.deviceId);
}

// A kind that cannot be parsed counts as a curtain. Icon, label, route and refresh all go through
// here, so they agree on the kind.
CoverKind coverKindOf(const FamilyDeviceState& cover) {
  return coverKindFromArg(cover.kind).value_or(CoverKind::curtain);
}

// Whether two lists of chips show the same.
bool sameChips(const QList<QWidget*>& shown, const QList<QWidget*>& next) {
  // Chips are compared by position, so the same chips in another order count as changed, and so
  // does a widget that is not a DashboardChip.
  if (shown.size() != next.size()) return false;
  for (qsizetype i = 0; i < shown.size(); ++i) {
    const auto* a = qobject_cast<const DashboardChip*>(shown.at(i));
    const auto* b = qobject_cast<const DashboardChip*>(next.at(i));
    if (!a || !b || !a->sameLook(*b)) return false;
  }
  return true;
}

void fireAndForgetToggle(DashboardScreenState& state, const QString& deviceId, const QString& socketId) {
  fireAndForget(state.toggleSocket(deviceId, socketId), QStringLiteral("device.toggleSocket"));
}

void fireAndForgetRefreshCover(DashboardScreenState& state, CoverKind kind, const QString& deviceId) {
  // The fetch may run after the state object is destroyed, so it holds a guarded pointer and not
  // the reference.
  QPointer<DashboardScreenState> self(&state);
  auto fetch = [self, kind, deviceId]() -> QCoro::Task<bool> {
    // The outer lambda is not a coroutine; it only hands on a task. The inner one is a coroutine
    // and captures nothing, because the captures of a coroutine lambda live in the lambda object,
    // which is a temporary here.
    if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
    return self->refreshCover(kind, deviceId);
  };
  fireAndForget(state.runReadingRefresh(deviceId, fetch), QStringLiteral("dashboard.refreshCover"));
}

void fireAndForgetRefreshVoiceHub(DashboardScreenState& state, const QString& deviceId) {
  QPointer<DashboardScreenState> self(&state);
  auto fetch = [self, deviceId]() -> QCoro::Task<bool> {
    if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
    return self->refreshVoiceHub(deviceId);
  };
  fireAndForget(state.runReadingRefresh(deviceId, fetch), QStringLiteral("dashboard.refreshVoiceHub"));
}

}  // namespace

// Device d1 with socket s2 gives "dashboard-tile-d1-s2", and the other families end at the device
// id. The text is both the key in m_tiles and the card's object name. The family is not part of
// it, which is why rebuildAll() compares families before it keeps a card.
QString DashboardTileRef::key() const {
  QString k = QStringLiteral("dashboard-tile-") + deviceId;
  if (family == Family::socket) k += u'-' + socketId;
  return k;
}

DashboardChip::DashboardChip(const QString& text, const QColor& color, bool pill, QWidget* parent)
    : QWidget(parent), m_text(text), m_color(color), m_pill(pill) {
  setObjectName(QStringLiteral("dashboard-chip"));
  QFont f = font();
  HalvixTextScale::apply(f, 11);
  f.setWeight(m_pill ? QFont::ExtraBold : QFont::DemiBold);
  setFont(f);
  // Maximum lets a layout make the chip narrower than its hint but not wider; paintEvent() then
  // elides the text.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// Compares the constructor's three inputs. sameChips() relies on this to keep old chips on a card,
// so a further input that changes the painting has to be compared here too, or an update would
// leave the old look standing.
bool DashboardChip::sameLook(const DashboardChip& other) const {
  return m_text == other.m_text && m_color == other.m_color && m_pill == other.m_pill;
}

QSize DashboardChip::sizeHint() const {
  const QFontMetrics fm(font());
  // The 16 px are more than the 12 px paintEvent() takes off the width, so at the hinted width the
  // text fits without being elided.
  return {fm.horizontalAdvance(m_text) + 16, fm.height() + 6};
}

void DashboardChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill = m_color;
  fill.setAlphaF(m_pill ? 0.16 : 0.12);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(box, m_pill ? box.height() / 2 : 6, m_pill ? box.height() / 2 : 6);
  // A pill writes in its own colour. A plain chip uses the theme's text colour, looked up at each
  // paint, and shows its own colour in the fill alone.
  p.setPen(m_pill ? m_color : hv(this).text);
  const QString shown = QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, width() - 12);
  p.drawText(rect().adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeading, shown);
}

namespace DashboardTiles {

// Gives one ref per socket, so a device with three sockets takes three neighbouring tiles that
// share a deviceId. Covers, voice hubs and infrared devices follow with one ref each and an empty
// socketId.
QList<DashboardTileRef> order(const DashboardScreenState& state) {
  QList<DashboardTileRef> refs;
  for (const ExtensionModel& device : state.extensions())
    for (const SocketModel& socket : device.sockets)
      refs.append({DashboardTileRef::Family::socket, device.deviceId, socket.socketId});
  for (const QString& id : state.covers().keys()) refs.append({DashboardTileRef::Family::cover, id, {}});
  for (const QString& id : state.voiceHubs().keys()) refs.append({DashboardTileRef::Family::voiceHub, id, {}});
  for (const IrDevice& ir : state.irDevices()) refs.append({DashboardTileRef::Family::ir, ir.id, {}});
  return refs;
}

// Gives nullopt when the ref's device or socket is no longer in the state; build() then returns
// null and update() false. The chips put into metrics are new widgets without a parent, so whoever
// receives the options has to hand them to a card or delete them. update() does not replace the
// callbacks of a live card, so they capture ids and look up anything that can change when they
// run.
static std::optional<HvDeviceCard::Options> options(DashboardScreenState& state, const DashboardTileRef& ref,
                                             const HalvixColors& c) {
  const AppLocalizations& t = HalvixTexts::current();
  HvDeviceCard::Options o;
  QPointer<DashboardScreenState> self(&state);
  switch (ref.family) {
    case DashboardTileRef::Family::socket: {
      const ExtensionModel* device = nullptr;
      for (const ExtensionModel& e : state.extensions())
        if (e.deviceId == ref.deviceId) device = &e;
      if (!device) return std::nullopt;
      const SocketModel* socket = nullptr;
      for (const SocketModel& s : device->sockets)
        if (s.socketId == ref.socketId) socket = &s;
      if (!socket) return std::nullopt;
      const bool pending = state.isPending(ref.deviceId, ref.socketId);
      o.iconAsset = hvIotIconAsset(socket->icon);
      o.title = socket->name.isEmpty() ? t.text(tx::dashboardSocketFallback) : socket->name;
      if (!device->deviceName.isEmpty()) o.subtitle = device->deviceName;
      // For a socket, reachable carries its on/off status; for covers and voice hubs it means a
      // fresh reading from a device that is alive.
      o.reachable = socket->status;
      // Pending wins over on and off, so a toggle on its way shows the dots whatever status the
      // socket still has.
      o.statusLabel = pending ? QStringLiteral("…") : (socket->status ? t.text(tx::dashboardOn) : t.text(tx::dashboardOff));
      o.busy = pending;
      o.iconTooltip = t.text(tx::dashboardTooltipToggleOnOff);
      // The callbacks outlive both ref and the device pointers found above, so they get copies of
      // the ids.
      const QString deviceId = ref.deviceId;
      const QString socketId = ref.socketId;
      o.onTap = [self, deviceId, socketId] {
        if (self) self->openRoute(QStringLiteral("/dashboard/device-config"), {{"deviceId", deviceId}, {"socketId", socketId}});
      };
      o.onIconTap = [self, deviceId, socketId] {
        // Pending is asked again at the tap, so a second tap during a running toggle starts
        // nothing.
        if (self && !self->isPending(deviceId, socketId))
          fireAndForgetToggle(*self, deviceId, socketId);
      };
      break;
    }
    case DashboardTileRef::Family::cover:
    case DashboardTileRef::Family::voiceHub: {
      const FamilyDeviceState* entry = familyEntry(state, ref);
      if (!entry) return std::nullopt;
      const bool cover = ref.family == DashboardTileRef::Family::cover;
      o.title = entry->name;
      o.reachable = state.isFresh(*entry) && entry->isAlive;
      o.busy = state.isRefreshing(ref.deviceId);
      o.iconTooltip = t.text(tx::dashboardTooltipRefreshReading);
      const QString deviceId = ref.deviceId;
      if (cover) {
        const CoverKind kind = coverKindOf(*entry);
        o.iconAsset = CoverKindX::iconAsset(kind);
        o.subtitle = CoverKindX::label(kind, t);
        // An obstruction counts only for kinds that report one. The same flag colours the pill and
        // adds the warning chip, so the two appear together.
        const bool obstructed = CoverKindX::reportsObstruction(kind) && readObstruction(entry->reading);
        const QString stateText = coverStateLabel(t, readState(entry->reading));
        // A reading without a position is shown as 0 percent.
        const int position = readPosition(entry->reading).value_or(0);
        o.metrics.append(new DashboardChip(MessageFormat::formatPercent(t.localeName(), position) + QStringLiteral("  ·  ") + stateText,
                                           obstructed ? c.alert : c.info, true));
        if (obstructed) o.metrics.append(new DashboardChip(QStringLiteral("⚠ ") + t.text(tx::dashboardObstruction), c.alert, false));
        // A live tile outlasts its cover's kind: the taps read it when they come.
        o.onTap = [self, deviceId] {
          const FamilyDeviceState* cover = self ? self->covers().find(deviceId) : nullptr;
          if (cover)
            self->openRoute(QStringLiteral("/dashboard/cover-control"),
                            {{"cover", CoverKindX::name(coverKindOf(*cover))}, {"deviceId", deviceId}});
        };
        o.onIconTap = [self, deviceId] {
          const FamilyDeviceState* cover = self ? self->covers().find(deviceId) : nullptr;
          if (cover && !self->isRefreshing(deviceId)) fireAndForgetRefreshCover(*self, coverKindOf(*cover), deviceId);
        };
      } else {
        o.iconAsset = QStringLiteral("assets/icons/mic.svg");
        o.subtitle = t.text(tx::dashboardSubtitleVoiceHub);
        QString hubState = readText(entry->reading, u"state", u"State");
        if (hubState.isEmpty()) hubState = QStringLiteral("idle");
        // voiceHubTone() and the label table match lower-case words, so "Listening" has to become
        // "listening" before both lookups or it would come out muted.
        hubState = hubState.toLower();
        o.metrics.append(new DashboardChip(DashboardLayout::voiceHubStateLabel(hubState, t),
                                           toneColor(c, DashboardLayout::voiceHubTone(hubState)), true));
        // Here the presence of the key decides: a null under "muted" still hides "Muted", unlike
        // in readText().
        const QJsonValue muted = entry->reading.contains(u"muted") ? entry->reading.value(u"muted")
                                                                   : entry->reading.value(u"Muted");
        // Only a JSON true matches; the string "true" or the number 1 adds no chip.
        if (muted == QJsonValue(true)) o.metrics.append(new DashboardChip(t.text(tx::dashboardMuted), c.textMuted, false));
        const QString transcript = readText(entry->reading, u"lastTranscript", u"LastTranscript");
        if (!transcript.isEmpty())
          o.metrics.append(new DashboardChip(QStringLiteral("”") + transcript + QStringLiteral("”"), c.info, false));
        const QString reply = readText(entry->reading, u"lastReply", u"LastReply");
        if (!reply.isEmpty()) o.metrics.append(new DashboardChip(reply, c.primary, false));
        o.onTap = [self, deviceId] {
          if (self) self->openRoute(QStringLiteral("/dashboard/voicehub-logs"), {{"deviceId", deviceId}});
        };
        o.onIconTap = [self, deviceId] {
          if (self && !self->isRefreshing(deviceId)) fireAndForgetRefreshVoiceHub(*self, deviceId);
        };
      }
      break;
    }
    case DashboardTileRef::Family::ir: {
      const IrDevice* ir = nullptr;
      for (const IrDevice& d : state.irDevices())
        if (d.id == ref.deviceId) ir = &d;
      if (!ir) return std::nullopt;
      o.iconAsset = QStringLiteral("assets/icons/remote.svg");
      o.title = ir->label.isEmpty() ? t.text(tx::dashboardIrDeviceFallback) : ir->label;
      QString sub = ir->brand;
      if (!ir->deviceType.isEmpty()) sub += QStringLiteral(" • ") + ir->deviceType;
      if (!sub.isEmpty()) o.subtitle = sub;
      // No reading is consulted for an infrared device, so reachable is fixed, and there is no
      // icon action to refresh one.
      o.reachable = true;
      o.statusLabel = QStringLiteral("IR");
      const QString irId = ir->id;
      o.onTap = [self, irId] {
        if (self) self->openRoute(QStringLiteral("/dashboard/ir-settings"), {{"irId", irId}});
      };
      break;
    }
  }
  return o;
}

HvDeviceCard* build(DashboardScreenState& state, const DashboardTileRef& ref, const DashboardGridMetrics& metrics,
                    QWidget* parent) {
  std::optional<HvDeviceCard::Options> o = options(state, ref, hv(parent));
  if (!o) return nullptr;
  // The height goes in with the options because a card fixes it when it is constructed.
  o->height = static_cast<int>(std::lround(metrics.tileHeight));
  auto* card = new HvDeviceCard(std::move(*o), parent);
  card->setObjectName(ref.key());
  // Rounded down, so the cards of a full row do not add up to more than the grid's width: 174.6
  // becomes 174. placeTile() and the later width changes round the same way.
  card->setFixedWidth(static_cast<int>(std::floor(metrics.tileWidth)));
  return card;
}

// These are the names findTyped() searches. A socket answers to its own name and to its device's,
// and nameless sockets and infrared devices answer to the fallback text their tile shows.
QStringList names(const DashboardScreenState& state, const DashboardTileRef& ref) {
  const AppLocalizations& t = HalvixTexts::current();
  switch (ref.family) {
    case DashboardTileRef::Family::socket:
      for (const ExtensionModel& e : state.extensions()) {
        if (e.deviceId != ref.deviceId) continue;
        for (const SocketModel& s : e.sockets)
          if (s.socketId == ref.socketId)
            return {s.name.isEmpty() ? t.text(tx::dashboardSocketFallback) : s.name, e.deviceName};
      }
      return {};
    case DashboardTileRef::Family::cover:
    case DashboardTileRef::Family::voiceHub:
      if (const FamilyDeviceState* entry = familyEntry(state, ref)) return {entry->name};
      return {};
    case DashboardTileRef::Family::ir:
      for (const IrDevice& d : state.irDevices())
        if (d.id == ref.deviceId) return {d.label.isEmpty() ? t.text(tx::dashboardIrDeviceFallback) : d.label};
      return {};
  }
  return {};
}

// Returns false without touching the card when the ref has no data any more; the caller then has
// to remove the card.
bool update(DashboardScreenState& state, const DashboardTileRef& ref, HvDeviceCard& card) {
  std::optional<HvDeviceCard::Options> o = options(state, ref, hv(&card));
  if (!o) return false;
  card.setIconAsset(o->iconAsset);
  card.setTitle(o->title);
  card.setSubtitle(o->subtitle);
  card.setReachable(o->reachable);
  card.setStatusLabel(o->statusLabel);
  card.setBusy(o->busy);
  // options() has made new chips even if nothing changed. When they look like the ones on the card
  // they are deleted here and the card keeps its own; otherwise the card gets the new ones.
  if (sameChips(card.metrics(), o->metrics)) qDeleteAll(o->metrics);
  else card.setMetrics(o->metrics);
  return true;
}

}  // namespace DashboardTiles

// The grid starts without refs and therefore without tiles; the first rebuildAll() fills it.
DashboardTileGrid::DashboardTileGrid(DashboardScreenState& state, QWidget* parent) : QWidget(parent), m_state(state) {
  setObjectName(QStringLiteral("dashboard-grid"));
  HalvixFocus::markArrowScope(this);
  // The page's search: Ctrl+K brings the keys here, and a name typed on a
  // tile finds its device.
  setProperty(HalvixSearchField::pageSearchProperty, true);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // The metrics are set before any layout has run, with 600 in place of a missing width, so that
  // perRow and the tile height are usable from the start.
  m_metrics = metricsFor(width() > 0 ? width() : 600);
  watchAncestors();
}

DashboardGridMetrics DashboardTileGrid::metricsFor(int width) const {
  const HalvixColors c = hv(this);
  return DashboardLayout::grid(width, c.s().tileMinWidth, c.s().tileMaxWidth);
}

int DashboardTileGrid::heightForWidth(int width) const {
  // Rounded up so that the last row is not cut: 3 rows of 184.44 with 2 gaps make 577.32, reported
  // as 578.
  return static_cast<int>(std::ceil(DashboardLayout::gridHeight(metricsFor(width), tileCount())));
}

QSize DashboardTileGrid::sizeHint() const { return {600, heightForWidth(width() > 0 ? width() : 600)}; }

// Makes a card but neither places it nor enters it in m_tiles; the caller does both. Returns null
// when the ref has no data.
HvDeviceCard* DashboardTileGrid::make(const DashboardTileRef& ref) {
  ++m_builds;
  HvDeviceCard* card = DashboardTiles::build(m_state, ref, m_metrics, this);
  if (!card) return nullptr;
  card->installEventFilter(this);
  // Key and focus events go to the control inside the card that has the focus, so the parts are
  // filtered as well as the card itself.
  for (QWidget* part : HalvixFocus::controlsIn(card)) part->installEventFilter(this);
  // A child added to a parent that is already visible stays hidden until it is shown.
  card->show();
  return card;
}

// Gives the indices that should have cards as a half-open range, first included and last not. It
// is {0, 0} when the grid is empty, hidden or clipped away entirely.
std::pair<int, int> DashboardTileGrid::liveRange() const {
  if (m_order.isEmpty() || isHidden()) return {0, 0};
  // What the ancestors (the list's viewport above all) leave of the grid.
  QRect shown = rect();
  QPoint offset(0, 0);
  // offset is the grid's origin in the ancestor's coordinates, so -offset places that ancestor in
  // the grid's own. With the grid at y 200 in content scrolled to y -1000, offset is -800, and a
  // viewport 800 high leaves the grid's rows of pixels 800 to 1599.
  for (const QWidget* w = this; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
    offset += w->pos();
    shown &= QRect(-offset, w->parentWidget()->size());
  }
  if (shown.isEmpty()) return {0, 0};
  // Half the visible height, but at least 200 px, is kept ready on either side. For 800 to 1599
  // with a pitch of 196.44 and 2 per row, the margin of 400 gives rows 2 to 10, so indices 4 up to
  // but not including 22.
  const int margin = std::max(shown.height() / 2, 200);
  const double pitch = m_metrics.tileHeight + DashboardLayout::gap;
  const int firstRow = std::max(0, static_cast<int>(std::floor((shown.top() - margin) / pitch)));
  const int lastRow = std::max(0, static_cast<int>(std::floor((shown.bottom() + margin) / pitch)));
  const auto count = static_cast<qsizetype>(m_order.size());
  const auto first = static_cast<int>(std::min<qsizetype>(qsizetype(firstRow) * m_metrics.perRow, count));
  const auto last = static_cast<int>(std::min<qsizetype>(qsizetype(lastRow + 1) * m_metrics.perRow, count));
  return {first, last};
}

void DashboardTileGrid::placeTile(const Live& live) const {
  double x = 0;
  double y = 0;
  DashboardLayout::tileOrigin(m_metrics, live.index, x, y);
  const QRect box(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                  static_cast<int>(std::floor(m_metrics.tileWidth)), static_cast<int>(std::lround(m_metrics.tileHeight)));
  // In right-to-left layouts the box is mirrored within the grid's current rect, so index 0 sits
  // at the right and a changed width calls for placing the tiles again.
  live.card->setGeometry(isRightToLeft() ? QStyle::visualRect(Qt::RightToLeft, rect(), box) : box);
}

void DashboardTileGrid::release(Live live) {
  // It may be the one a wheel step or a press is being handed to: freed
  // once that is over.
  live.card->hide();
  live.card->deleteLater();
}

void DashboardTileGrid::followView() {
  // Clearing the flag also cancels a run still waiting in the event queue, which checks it before
  // doing anything.
  m_followQueued = false;
  const auto [first, last] = liveRange();
  const QWidget* focused = QApplication::focusWidget();
  for (auto it = m_tiles.begin(); it != m_tiles.end();) {
    // A tile that holds the focus stays even out of range, since letting it go would take the
    // keyboard focus with it.
    const bool holdsFocus = focused && (it->card == focused || it->card->isAncestorOf(focused));
    if ((it->index < first || it->index >= last) && !holdsFocus) {
      release(*it);
      it = m_tiles.erase(it);
    } else {
      ++it;
    }
  }
  bool made = false;
  for (int i = first; i < last; ++i) {
    const DashboardTileRef& ref = m_order.at(i);
    const QString key = ref.key();
    // Besides tiles still in range, this skips refs whose focused card was kept above.
    if (m_tiles.contains(key)) continue;
    if (HvDeviceCard* card = make(ref)) {
      const Live live{card, i, ref};
      placeTile(live);
      m_tiles.insert(key, live);
      made = true;
    }
  }
  // Letting cards go leaves the others in order, so the chain is rebuilt only after a card was
  // added.
  if (made) chainFocus();
}

void DashboardTileGrid::chainFocus() {
  // Tiles made later join the end of the window's tab chain: put them back
  // in the grid's order, right after the grid itself, so Tab and the arrow
  // keys go through them as they are laid out.
  QList<Live> live = m_tiles.values();
  std::sort(live.begin(), live.end(), [](const Live& a, const Live& b) { return a.index < b.index; });
  QList<QWidget*> order{this};
  for (const Live& l : std::as_const(live)) {
    // A card that takes Tab itself comes before its own controls; one that does not is represented
    // by its controls alone.
    if (l.card->focusPolicy() & Qt::TabFocus) order.append(l.card);
    order += HalvixFocus::controlsIn(l.card);
  }
  HalvixFocus::chain(order);
}

// The widget has to be a descendant of the grid, which eventFilter() has checked; otherwise the
// climb to the grid's direct child would run past the top of the widget tree.
void DashboardTileGrid::scrollToFocus(QWidget* focused) {
  // The arrow keys move the focus from tile to tile; the list follows it,
  // which brings the tiles beyond into range.
  QWidget* card = focused;
  while (card->parentWidget() != this) card = card->parentWidget();
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* list = qobject_cast<QScrollArea*>(w)) {
      // The whole card is brought into view, not just the focused control. The scrolling moves an
      // ancestor, and that Move event leads to followView().
      list->ensureWidgetVisible(card, 0, 0);
      return;
    }
  }
}

// Scrolling moves an ancestor and not the grid within its parent, so the grid gets no move event
// of its own and has to filter those of its ancestors up to the window. Call this again whenever
// that chain changes.
void DashboardTileGrid::watchAncestors() {
  // Filters come off the old chain first, so that widgets no longer above the grid stop driving
  // it. The pointers are guarded because an old ancestor may be destroyed by now.
  for (const QPointer<QWidget>& w : std::as_const(m_watched))
    if (w) w->removeEventFilter(this);
  m_watched.clear();
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    w->installEventFilter(this);
    m_watched.append(w);
    if (w->isWindow()) break;
  }
}

bool DashboardTileGrid::findTyped(const QString& text) {
  if (m_order.isEmpty()) return false;
  // Letters arriving within the system's keyboard interval extend the word; a longer pause begins
  // a new one.
  if (!m_sinceTyped.isValid() || m_sinceTyped.elapsed() > QApplication::keyboardInputInterval()) m_typed.clear();
  m_sinceTyped.start();
  m_typed += text;
  // The tile the keys are on now, or the top.
  int from = -1;
  const QWidget* focused = QApplication::focusWidget();
  for (const Live& l : std::as_const(m_tiles))
    if (focused && (l.card == focused || l.card->isAncestorOf(focused))) from = l.index;
  // A new word looks past the current tile; a longer one may stay on it.
  const int n = static_cast<int>(m_order.size());
  // With the focus on tile 3, "k" starts at 4 and moves on, while the "i" after it starts at 3, so
  // a tile already matching "ki" keeps the focus. With no focused tile the search starts at 0.
  const int start = m_typed.size() == 1 || from < 0 ? from + 1 : from;
  // Runs over m_order and not the live cards, so tiles outside the range are found too. The modulo
  // wraps round: of 10 tiles with the focus on 9, a new word starts at 0 and tries 9 last.
  for (int k = 0; k < n; ++k) {
    const int i = (start + k) % n;
    for (const QString& name : DashboardTiles::names(m_state, m_order.at(i)))
      if (name.trimmed().startsWith(m_typed, Qt::CaseInsensitive)) return i == from || focusTile(i);
  }
  return false;
}

// Gives the focus to the visible live tile with the lowest index, or to tile 0 when none is
// visible. The tiles are compared by index because m_tiles is not walked in grid order.
bool DashboardTileGrid::takeKeys() {
  int first = -1;
  const QRect shown = visibleRegion().boundingRect();
  for (const Live& l : std::as_const(m_tiles))
    if (shown.intersects(l.card->geometry()) && (first < 0 || l.index < first)) first = l.index;
  return focusTile(std::max(first, 0));
}

// Works for a tile that has no card yet: its place is computed from the metrics, the list is
// scrolled there, and followView() makes the card that then takes the focus. The order of these
// steps matters, since the card is missing until the scroll has brought its index into range.
bool DashboardTileGrid::focusTile(int index) {
  if (index < 0 || index >= m_order.size()) return false;
  double x = 0;
  double y = 0;
  DashboardLayout::tileOrigin(m_metrics, index, x, y);
  const QRect box(static_cast<int>(x), static_cast<int>(y), static_cast<int>(m_metrics.tileWidth),
                  static_cast<int>(m_metrics.tileHeight));
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    auto* list = qobject_cast<QScrollArea*>(w);
    if (!list || !list->widget() || !list->widget()->isAncestorOf(this)) continue;
    const QRect at(mapTo(list->widget(), box.topLeft()), box.size());
    // The whole tile, and a little of the gap around it.
    const int around = static_cast<int>(DashboardLayout::gap);
    // ensureVisible() takes a point and margins, so the centre with half the size covers the tile:
    // 174 by 184 gives margins of 87 + 12 = 99 and 92 + 12 = 104.
    list->ensureVisible(at.center().x(), at.center().y(), at.width() / 2 + around, at.height() / 2 + around);
    break;
  }
  // Called directly so that the card exists at once, also when nothing had to scroll and no Move
  // event came.
  followView();
  HvDeviceCard* card = m_tiles.value(m_order.at(index).key()).card;
  QWidget* target = card && HalvixFocus::canTake(card) ? card : HalvixFocus::first(card);
  if (!target) return false;
  // With this reason eventFilter() does not call scrollToFocus(), as the list has already been
  // scrolled.
  target->setFocus(Qt::OtherFocusReason);
  return true;
}

// Serves two sets of widgets: the tiles and their parts, for typing and focus, and the grid's
// ancestors, for changes to what is visible. The descendant check separates them, and events of
// tile parts do not reach the switch below.
bool DashboardTileGrid::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget && isAncestorOf(widget)) {
    if (event->type() == QEvent::KeyPress) {
      // A letter typed on a tile finds the device of that name; Space and
      // the keys with Ctrl, Alt or Meta keep their own meaning.
      const auto* key = static_cast<QKeyEvent*>(event);
      const QString text = key->text();
      // A space counts as typed only while a word is being entered, so "living room" can be found,
      // while Space on its own goes on to the control.
      const bool typed = !text.isEmpty() && text.at(0).isPrint() &&
                         !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
                         !(text.trimmed().isEmpty() && (m_typed.isEmpty() || m_sinceTyped.elapsed() >
                                                                                  QApplication::keyboardInputInterval()));
      // The key is consumed only when a tile matched; otherwise the control still gets it.
      if (typed && findTyped(text)) return true;
    }
    // A part of a tile: the keyboard brought the focus to it.
    if (event->type() == QEvent::FocusIn) {
      // Only focus brought by the keyboard scrolls the list; a mouse click leaves it where it is.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
        scrollToFocus(widget);
    }
    return QWidget::eventFilter(watched, event);
  }
  switch (event->type()) {
    case QEvent::Move:
      // A scroll moves the list's content: the tiles coming in are made
      // before the frame that shows them.
      followView();
      break;
    // An ancestor was given another parent, so everything above it has to be watched anew.
    case QEvent::ParentChange:
      watchAncestors();
      [[fallthrough]];
    case QEvent::Resize:
    case QEvent::Show:
      // A filter runs before the widget handles the event, so on a resize the ancestor has not yet
      // laid out what it contains. The work is queued, and the flag turns a burst of such events
      // into one run.
      if (!m_followQueued) {
        m_followQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
              // If followView() has run in the meantime, the flag is down and this call does
              // nothing.
              if (m_followQueued) followView();
            },
            Qt::QueuedConnection);
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

// For any change to the list of devices or their order. m_order and its two lookups are replaced
// first, because the tiles are then matched against them by key.
void DashboardTileGrid::rebuildAll() {
  m_order = DashboardTiles::order(m_state);
  m_indexOf.clear();
  m_byDevice.clear();
  m_indexOf.reserve(m_order.size());
  for (int i = 0; i < m_order.size(); ++i) {
    const DashboardTileRef& ref = m_order.at(i);
    m_indexOf.insert(ref.key(), i);
    m_byDevice[ref.deviceId].append(i);
  }
  // A tile that is still there for the same device stays and takes its new
  // state; every other is let go, and followView() makes what is missing.
  const bool sameHeight = std::abs(metricsFor(width() > 0 ? width() : 600).tileHeight - m_metrics.tileHeight) <= 0.01;
  for (auto it = m_tiles.begin(); it != m_tiles.end();) {
    const auto at = m_indexOf.constFind(it.key());
    // The family is compared because the key does not contain it, and a card built for another
    // family has the wrong callbacks.
    bool kept = sameHeight && at != m_indexOf.cend() && m_order.at(*at).family == it->ref.family;
    if (kept) {
      ++m_updates;
      kept = DashboardTiles::update(m_state, m_order.at(*at), *it->card);
    }
    if (!kept) {
      delete it->card;
      it = m_tiles.erase(it);
      continue;
    }
    // Devices before this one may have come or gone, so a kept card can have a new position.
    it->index = *at;
    it->ref = m_order.at(*at);
    ++it;
  }
  // Replaced only now, because the height check above compares against the metrics the cards were
  // built with.
  m_metrics = metricsFor(width() > 0 ? width() : 600);
  for (const Live& live : std::as_const(m_tiles)) {
    live.card->setFixedWidth(static_cast<int>(std::floor(m_metrics.tileWidth)));
    placeTile(live);
  }
  followView();
  // The number of tiles may have changed, and with it heightForWidth(), so the layout has to ask
  // again.
  updateGeometry();
}

// For a change within a known device. One that is not in m_byDevice yields an empty list and
// nothing happens, so new devices have to come in through rebuildAll().
void DashboardTileGrid::updateDevice(const QString& deviceId) {
  bool made = false;
  const auto [first, last] = liveRange();
  for (const int i : m_byDevice.value(deviceId)) {
    const DashboardTileRef& ref = m_order.at(i);
    const QString key = ref.key();
    if (const auto it = m_tiles.find(key); it != m_tiles.end()) {
      ++m_updates;
      if (DashboardTiles::update(m_state, ref, *it->card)) continue;
      // The state no longer has this ref. Its card goes now, while the ref keeps its place in
      // m_order until the next rebuildAll().
      delete it->card;
      m_tiles.erase(it);
    } else if (i >= first && i < last) {
      // A tile in range without a card is one that could not be built earlier; the device may have
      // its data now.
      if (HvDeviceCard* fresh = make(ref)) {
        const Live live{fresh, i, ref};
        placeTile(live);
        m_tiles.insert(key, live);
        made = true;
      }
    }
  }
  if (made) chainFocus();
}

void DashboardTileGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const DashboardGridMetrics next = metricsFor(event->size().width());
  // Compared before m_metrics is overwritten. perRow counts as well, since it changes the number
  // of rows even when the tiles keep their size.
  const bool resized = std::abs(next.tileWidth - m_metrics.tileWidth) > 0.01 ||
                       std::abs(next.tileHeight - m_metrics.tileHeight) > 0.01 || next.perRow != m_metrics.perRow;
  // The height is clamped to 184 to 208, so many width changes leave it alone: tiles 150 and 170
  // wide are both 184 high, and their cards are kept.
  if (std::abs(next.tileHeight - m_metrics.tileHeight) > 0.01) {
    // The card's height is fixed at construction: a new height makes new cards.
    m_metrics = next;
    for (const Live& live : std::as_const(m_tiles)) delete live.card;
    m_tiles.clear();
  } else {
    m_metrics = next;
    // Done even when the metrics come out equal, since mirrored positions depend on the grid's
    // width.
    for (const Live& live : std::as_const(m_tiles)) {
      live.card->setFixedWidth(static_cast<int>(std::floor(next.tileWidth)));
      placeTile(live);
    }
  }
  followView();
  // Asks for a new layout only when the tiles changed, so that a plain resize does not set off
  // another round.
  if (resized) updateGeometry();
}

void DashboardTileGrid::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  followView();
}

void DashboardTileGrid::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // liveRange() is empty while the grid is hidden, so the tiles it still lacks are made here.
  followView();
}

void DashboardTileGrid::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The filters sit on the ancestors and do not see the grid itself change its parent.
  if (event->type() == QEvent::ParentChange) watchAncestors();
}
