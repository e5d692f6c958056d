#include "features/calls/presentation/widgets/group_call_sheets.h"

#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/call_text.h"
#include "features/calls/presentation/stage/call_picture.h"
#include "features/calls/presentation/widgets/call_console_parts.h"
#include "features/calls/presentation/widgets/group_call_parts.h"
#include "features/calls/presentation/widgets/group_call_view.h"
#include "features/calls/services/call_assistant.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/call.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"
#include "l10n/keys/group.h"
#include "l10n/keys/msg.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

using GroupCallParts::icon;
using GroupCallParts::plainLabel;
using GroupCallParts::routeIcon;
using GroupCallParts::texts;

const QColor amber(0xFF, 0xB3, 0x00);
const QString selfKey = QStringLiteral("__self__");

QString routeKey(AudioRoute route) {
  switch (route) {
    case AudioRoute::speaker: return QStringLiteral("speaker");
    case AudioRoute::bluetooth: return QStringLiteral("bluetooth");
    case AudioRoute::wiredHeadset: return QStringLiteral("wired");
    case AudioRoute::earpiece: break;
  }
  return QStringLiteral("earpiece");
}

// The round monogram of the roster rows.
QLabel* initialAvatar(const QString& text, bool person, QWidget* parent) {
  auto* label = new QLabel(parent);
  const qreal dpr = parent ? parent->devicePixelRatioF() : 1.0;
  QPixmap pix(QSize(40, 40) * dpr);
  pix.setDevicePixelRatio(dpr);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 40));
  p.drawEllipse(QRectF(0, 0, 40, 40));
  if (person) {
    p.drawPixmap(QPointF(10, 10), HalvixGlyphs::cachedSvg(icon("person"), 20, Qt::white, dpr));
  } else {
    p.setPen(Qt::white);
    p.setFont(CallText::font(text, 700, 16));
    p.drawText(QRectF(0, 0, 40, 40), Qt::AlignCenter, text);
  }
  p.end();
  label->setPixmap(pix);
  label->setFixedSize(40, 40);
  return label;
}

// The call's sheets are dark like the call under them; their content paints
// the sheet itself.
QCoro::Task<std::optional<QVariant>> darkSheet(QWidget* context, HalvixOverlayPresenter::Builder build) {
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::sheet;
  request.build = std::move(build);
  const QVariant result = co_await HalvixOverlayPresenter::instance().present(context, std::move(request));
  co_return result.isValid() ? std::optional<QVariant>(result) : std::nullopt;
}

}  // namespace

QCoro::Task<> GroupCallSheets::openCameraViewer(GroupTileSpec tile) {
  if (!m_view.m_pickers.cameraViewer) co_return;
  const QPointer<GroupCallView> self(&m_view);
  m_view.m_controls.cancel();
  QString title = tile.id ? tile.name : texts(&m_view).text(tx::callUiYourCameras);
  QString key = tile.key();
  co_await m_view.m_pickers.cameraViewer(&m_view, std::move(key), std::move(title), tile.isLocal);
  if (self) self->m_controls.schedule();
}


QCoro::Task<> GroupCallSheets::openRoster() {
  const QPointer<GroupCallView> self(&m_view);
  m_view.m_controls.cancel();
  const AppLocalizations& t = texts(&m_view);
  // The sheet shows the call as it is now; it does not follow it.
  const int count = m_view.m_call->participantCount();
  const bool micMuted = m_view.m_call->micMuted();
  struct Row {
    QString id, name, status;
    bool amber = false;
    bool removable = false;
  };
  QList<Row> rows;
  for (const QString& id : m_view.m_call->participantIds()) {
    const bool connected = m_view.m_call->peerConnected(id);
    rows.append({id, m_view.m_nameOf ? m_view.m_nameOf(id) : id, connected ? t.text(tx::groupCallConnected) : t.text(tx::commAuthConnecting),
                 !connected, m_view.m_call->canRemoveParticipant(id)});
  }
  for (const QString& id : m_view.m_call->pendingInviteeIds())
    rows.append({id, m_view.m_nameOf ? m_view.m_nameOf(id) : id, t.text(tx::groupCallRinging), true, m_view.m_call->canRemoveParticipant(id)});

  const QString header = t.text(tx::groupCallInThisCall, count);
  // Named first: g++ 12 mishandles temporaries inside a co_await expression.
  const QString addText = t.text(tx::callUiRosterAdd);
  HalvixOverlayPresenter::Builder build = [rows, header, addText, micMuted](const HalvixOverlayPresenter::Close& close) -> QWidget* {
        auto* sheet = new CallSheetFrame;
        sheet->setObjectName(QStringLiteral("group-call-roster"));
        QVBoxLayout* column = sheet->content();
        column->setSpacing(6);
        auto* head = new QHBoxLayout;
        auto* title = plainLabel(header, 17, 700, Qt::white, sheet);
        title->setObjectName(QStringLiteral("group-call-roster-title"));
        head->addWidget(title, 1);
        auto* addButton = new GroupRoundButton(icon("person-add"), addText, QColor(0, 0, 0, 0), sheet,
                                               GroupCallView::activeGreen);
        addButton->setObjectName(QStringLiteral("group-call-roster-add"));
        auto* addLabel = plainLabel(addText, 14, 600, GroupCallView::activeGreen, sheet);
        QObject::connect(addButton, &QAbstractButton::clicked, sheet, [close] { close(QStringLiteral("+add")); });
        head->addWidget(addButton);
        head->addWidget(addLabel);
        column->addLayout(head);
        auto* divider = new QFrame(sheet);
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,30);"));
        column->addWidget(divider);
        const auto addRow = [&](const QString& key, QLabel* avatar, const QString& name, const QString& status,
                                std::optional<QColor> statusColor, QWidget* trailing) {
          auto* rowWidget = new QWidget(sheet);
          rowWidget->setObjectName(QStringLiteral("group-call-roster-row-%1").arg(key));
          auto* line = new QHBoxLayout(rowWidget);
          line->setContentsMargins(0, 6, 0, 6);
          line->setSpacing(12);
          avatar->setParent(rowWidget);
          line->addWidget(avatar);
          auto* texts = new QVBoxLayout;
          texts->setSpacing(2);
          auto* nameLabel = plainLabel(name, 15, 600, Qt::white, rowWidget);
          nameLabel->setObjectName(QStringLiteral("group-call-roster-name"));
          texts->addWidget(nameLabel);
          if (!status.isEmpty()) {
            auto* statusLabel = plainLabel(status, 13, 500, statusColor.value_or(QColor(255, 255, 255, 150)), rowWidget);
            statusLabel->setObjectName(QStringLiteral("group-call-roster-status"));
            texts->addWidget(statusLabel);
          }
          line->addLayout(texts, 1);
          if (trailing) {
            trailing->setParent(rowWidget);
            line->addWidget(trailing);
          }
          column->addWidget(rowWidget);
        };
        QWidget* micOff = nullptr;
        if (micMuted) {
          auto* label = new QLabel;
          label->setPixmap(HalvixGlyphs::cachedSvg(icon("mic-off"), 20, QColor(255, 255, 255, 180), 1.0));
          micOff = label;
        }
        addRow(selfKey, initialAvatar(QString(), true, sheet), texts(sheet).text(tx::msgSenderYou), QString(), std::nullopt, micOff);
        for (const Row& r : rows) {
          QWidget* remove = nullptr;
          if (r.removable) {
            auto* button = new GroupRoundButton(icon("call-end"), texts(sheet).text(tx::groupCallRemoveFromCall), QColor(0, 0, 0, 0),
                                                nullptr, GroupCallView::removeRed);
            button->setObjectName(QStringLiteral("group-call-roster-remove-%1").arg(r.id));
            const QString id = r.id;
            QObject::connect(button, &QAbstractButton::clicked, sheet, [close, id] { close(id); });
            remove = button;
          }
          addRow(r.id, initialAvatar(CallPicture::monogram(r.name), false, sheet), r.name, r.status,
                 r.amber ? std::optional<QColor>(amber) : std::nullopt, remove);
        }
        column->addStretch(1);
        return sheet;
      };
  const std::optional<QVariant> chosen = co_await darkSheet(&m_view, std::move(build));
  if (!self) co_return;
  m_view.m_controls.schedule();
  if (!chosen) co_return;
  const QString choice = chosen->toString();
  if (choice == QLatin1String("+add")) {
    if (m_view.m_actions.addPeople) m_view.m_actions.addPeople();
    co_return;
  }
  for (const Row& r : rows)
    if (r.id == choice) {
      co_await confirmRemove(r.id, r.name);
      co_return;
    }
}

QCoro::Task<> GroupCallSheets::confirmRemove(QString id, QString name) {
  const QPointer<GroupCallView> self(&m_view);
  m_view.m_controls.cancel();
  const AppLocalizations& t = texts(&m_view);
  auto* body = new QLabel(t.text(tx::groupCallRemoveBody, name));
  body->setTextFormat(Qt::PlainText);
  body->setWordWrap(true);
  HalvixDialog::Options options;
  options.cancelLabel = t.text(tx::commonCancel);
  options.confirmVariant = HalvixButtonVariant::danger;
  QString title = t.text(tx::groupCallRemoveTitle, name);
  QString confirm = t.text(tx::commConnRemove);
  const std::optional<bool> yes =
      co_await HalvixDialog::show<bool>(&m_view, std::move(title), body, std::move(confirm), std::move(options));
  if (!self) co_return;
  if (yes.value_or(false)) {
    m_view.m_call->removeParticipant(id);
    if (m_view.m_spotlight == id) m_view.exitSpotlight();
  }
  m_view.m_controls.schedule();
}

QCoro::Task<> GroupCallSheets::openAudioSheet() {
  const QPointer<GroupCallView> self(&m_view);
  m_view.m_controls.cancel();
  const GroupCallPort::Audio audio = m_view.m_call->audio();
  const AppLocalizations& t = texts(&m_view);
  GroupCallPort* call = m_view.m_call.get();
  HalvixOverlayPresenter::Builder build =
      [audio, call, heading = t.text(tx::callAudioOutput), muted = t.text(tx::callSoundMuted), mute = t.text(tx::callMuteSound),
       silence = t.text(tx::groupCallSilenceEveryone)](const HalvixOverlayPresenter::Close& close) -> QWidget* {
        auto* sheet = new CallSheetFrame;
        sheet->setObjectName(QStringLiteral("group-call-audio-sheet"));
        QVBoxLayout* column = sheet->content();
        column->setSpacing(4);
        column->addWidget(plainLabel(heading, 17, 700, Qt::white, sheet));
        const AppLocalizations& tt = AppLocalizationScope::instance().current(sheet);
        for (const AudioRoute route : audio.routes) {
          const bool current = route == audio.current;
          const QColor tone = current ? GroupCallView::activeGreen : QColor(Qt::white);
          const QString label = AudioRouteL10n::localizedLabel(route, tt);
          auto* b = new GroupRoundButton(routeIcon(route), label, QColor(0, 0, 0, 0), sheet, tone);
          b->setObjectName(QStringLiteral("group-call-route-%1").arg(routeKey(route)));
          auto* line = new QHBoxLayout;
          line->addWidget(b);
          line->addWidget(plainLabel(label, 15, 600, tone, sheet), 1);
          if (current) {
            auto* check = new QLabel(sheet);
            check->setPixmap(HalvixGlyphs::cachedSvg(icon("check"), 20, GroupCallView::activeGreen, 1.0));
            line->addWidget(check);
          }
          QObject::connect(b, &QAbstractButton::clicked, sheet, [close, route] { close(int(route)); });
          column->addLayout(line);
        }
        auto* divider = new QFrame(sheet);
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,30);"));
        column->addWidget(divider);
        // The output mute redraws itself in place; the sheet stays.
        auto* muteRow = new QWidget(sheet);
        auto* line = new QHBoxLayout(muteRow);
        line->setContentsMargins(0, 0, 0, 0);
        auto* toggle = new GroupRoundButton(icon("speaker-off"), silence, QColor(0, 0, 0, 0), muteRow);
        toggle->setObjectName(QStringLiteral("group-call-output-mute"));
        auto* texts = new QVBoxLayout;
        auto* title = plainLabel(QString(), 15, 600, Qt::white, muteRow);
        title->setObjectName(QStringLiteral("group-call-output-mute-title"));
        texts->addWidget(title);
        texts->addWidget(plainLabel(silence, 12, 500, QColor(255, 255, 255, 150), muteRow));
        line->addWidget(toggle);
        line->addLayout(texts, 1);
        auto* check = new QLabel(muteRow);
        line->addWidget(check);
        const QPointer<GroupCallPort> port(call);
        const auto redraw = [port, title, check, muted, mute] {
          const bool on = port && port->audio().outputMuted;
          title->setText(on ? muted : mute);
          QPalette pal = title->palette();
          pal.setColor(QPalette::WindowText, on ? GroupCallView::removeRed : QColor(Qt::white));
          title->setPalette(pal);
          check->setPixmap(on ? HalvixGlyphs::cachedSvg(icon("check"), 20, GroupCallView::removeRed, 1.0) : QPixmap());
        };
        redraw();
        QObject::connect(toggle, &QAbstractButton::clicked, muteRow, [port, redraw] {
          if (port) port->toggleOutputMute();
          redraw();
        });
        column->addWidget(muteRow);
        return sheet;
      };
  const std::optional<QVariant> chosen = co_await darkSheet(&m_view, std::move(build));
  if (!self) co_return;
  if (chosen && chosen->isValid()) m_view.m_call->setAudioRoute(static_cast<AudioRoute>(chosen->toInt()));
  m_view.m_controls.schedule();
}

QCoro::Task<> GroupCallSheets::onScreenShareTap() {
  const QPointer<GroupCallView> self(&m_view);
  m_view.m_controls.schedule();
  if (m_view.m_call->screenSharing()) {
    m_view.m_call->stopScreenShare();
    co_return;
  }
  if (!m_view.m_call->canShareScreen()) {
    MessageService::show(texts(&m_view).text(tx::callUiShareUnavailable));
    co_return;
  }
  if (!m_view.m_pickers.screenSource) co_return;
  const bool sharing = m_view.m_call->screenSharing();
  QString title = sharing ? texts(&m_view).text(tx::callUiSwitchScreen) : texts(&m_view).text(tx::callUiChooseShare);
  const std::optional<QString> source = co_await m_view.m_pickers.screenSource(&m_view, std::nullopt, std::move(title));
  if (!self || !source) co_return;
  const QString chosen = *source;
  const bool switching = m_view.m_call->screenSharing();
  try {
    co_await m_view.m_call->startScreenShare(chosen, switching);
  } catch (const ScreenShareFailure& e) {
    const QString message = QString::fromUtf8(e.what());
    MessageService::show(message.isEmpty() ? texts(&m_view).text(tx::callUiShareFailed) : message);
  } catch (const std::exception&) {
    MessageService::show(texts(&m_view).text(tx::callUiShareFailed));
  }
}

QCoro::Task<> GroupCallSheets::openStickerPicker(std::optional<QString> toUserId) {
  const QPointer<GroupCallView> self(&m_view);
  m_view.m_controls.cancel();
  std::optional<QString> sticker;
  if (m_view.m_pickers.sticker) sticker = co_await m_view.m_pickers.sticker(&m_view);
  if (!self) co_return;
  if (sticker && !sticker->isEmpty()) m_view.m_call->sendReaction(*sticker, toUserId);
  m_view.m_controls.schedule();
}

QCoro::Task<> GroupCallSheets::onAssistantTap() {
  const QPointer<GroupCallView> self(&m_view);
  m_view.m_controls.schedule();
  const std::optional<QString> room = m_view.m_call->roomId();
  if (!room) co_return;
  GroupCallAssistant* assistant = m_view.m_assistant.get();
  const AppLocalizations& t = texts(&m_view);
  if (assistant->present()) {
    std::optional<GroupCallAssistant::Removal> removal;
    try {
      const QString roomId = *room;
      GroupCallAssistant::Removal done = co_await assistant->remove(roomId);
      removal = done;
    } catch (const std::exception& e) {
      qInfo("the AI assistant could not leave the call: %s", e.what());
    }
    if (!self) co_return;
    if (!removal) {
      MessageService::show(assistant->refusalText(QString()));
    } else if (!removal->ok || !(removal->removed || removal->alreadyGone)) {
      MessageService::show(assistant->refusalText(removal->reasonCode));
    } else {
      MessageService::show(removal->spendStopped() ? t.text(tx::aiCallsGroupAssistantRemoved)
                                                   : t.text(tx::aiCallsGroupAssistantRemovedStillStopping));
    }
    co_return;
  }
  const std::optional<GroupCallAssistant::JoinChoice> choice = co_await assistant->chooseJoin(&m_view);
  if (!self || !choice) co_return;
  std::optional<GroupCallAssistant::Result> result;
  try {
    const QString roomId = *room;
    const GroupCallAssistant::JoinChoice picked = *choice;
    GroupCallAssistant::Result done = co_await assistant->add(roomId, picked);
    result = done;
  } catch (const std::exception& e) {
    qInfo("the AI assistant could not join the call: %s", e.what());
  }
  if (!self) co_return;
  if (!result)
    MessageService::show(assistant->refusalText(QString()));
  else if (!result->ok)
    MessageService::show(assistant->refusalText(result->reasonCode));
}
