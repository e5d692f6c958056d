/*
 * Draws a provider card's whole body from one MyComputersInput: hosts with their models, or an
 * empty state, then the action buttons. fill() empties the body and builds it again, and the small
 * predicates above it decide for each host and model what is reachable, loaded or in use. Nothing
 * is remembered between calls, so a change in the input shows only after another fill. The buttons
 * act through callbacks copied out of the input, which therefore need not outlive the call.
 */
#include "features/settings/presentation/widgets/my_computers_card.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "features/settings/presentation/widgets/use_ai_parts.h"
#include "features/settings/presentation/widgets/use_ai_provider_boxes.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// An empty thisDeviceId matches no host, not even one whose own id is empty, so an unknown
// identity never marks a host as this device.
bool my_computers::isThisDevice(const AiHost& host, const QString& thisDeviceId) {
  return !thisDeviceId.isEmpty() && thisDeviceId == host.deviceId;
}

// This computer counts as reachable even while its host record says offline.
bool my_computers::isReachable(const AiHost& host, const QString& thisDeviceId) {
  return host.online || isThisDevice(host, thisDeviceId);
}

// The colon is added before the prefix test, so a match can end only where a tag begins. A bare
// "m" matches both "m:7b" and "m:13b", but those two do not match each other, since neither starts
// with the other plus a colon.
bool my_computers::namesMatch(const QString& a, const QString& b) {
  return a == b || a.startsWith(b + u':') || b.startsWith(a + u':');
}

bool my_computers::isLoaded(const MyComputersInput& in, const AiHost& host, const QString& model) {
  // For this computer the live list alone decides. When it is empty, nothing here counts as
  // loaded, whatever the host record says; the record is asked only about other computers.
  if (isThisDevice(host, in.thisDeviceId)) {
    for (const QString& loaded : in.liveLoaded)
      if (namesMatch(loaded, model)) return true;
    return false;
  }
  return host.isModelLoaded(model);
}

bool my_computers::isModelInUse(const MyComputersInput& in, const AiHost& host, const QString& engine,
                                const QString& model) {
  if (!in.config || in.config->provider != u"local") return false;
  // An empty host or engine in the configuration matches any. With the model "m" and neither of
  // them set, "m" is marked in use under every engine of every host that lists it, so several rows
  // can carry the mark at once.
  if (!in.config->hostDeviceId.isEmpty() && in.config->hostDeviceId != host.deviceId) return false;
  if (!in.config->backend.isEmpty() && in.config->backend != engine) return false;
  return namesMatch(in.config->model, model);
}

namespace {

QString computerName(const AiHost& host) { return host.name.isEmpty() ? host.deviceId : host.name; }

QLabel* statusDot(bool on) {
  const HalvixColors c = hv();
  return use_ai_parts::icon(on ? QStringLiteral("circle") : QStringLiteral("circle_outlined"), 10,
                            on ? c.success : c.textMuted);
}

// One model's box. `name` is the prefix of the object names of its parts, so they stay distinct as
// long as callers pass a distinct name. The radio icon only shows the state; choosing goes through
// the button, and for a model already in use the `use` callback is dropped, as no button takes it.
QWidget* modelRow(const QString& model, const QString& engine, bool loaded, bool inUse, bool reachable,
                  std::function<void()> use, std::function<void()> test, const QString& name) {
  const HalvixColors c = hv();
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  auto* inner = new QWidget;
  auto* l = new QVBoxLayout(inner);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(4);
  QList<QWidget*> first{use_ai_parts::icon(inUse ? QStringLiteral("radio_button_checked") : QStringLiteral("radio_button_unchecked"),
                                           16, inUse ? c.primary : c.textMuted)};
  QLabel* title = use_ai_parts::text(model, 13, inUse ? 700 : 500, c.text, name + QStringLiteral("-name"));
  title->setWordWrap(false);
  first << title;
  if (loaded) {
    first << use_ai_parts::pill(t.text(tx::settingsUseAiLoaded), 11, 600, c.success, HalvixPaint::withAlpha(c.success, 0.14),
                                name + QStringLiteral("-loaded"));
  }
  QLabel* engineLabel = use_ai_parts::text(engine, 11, 400, c.textMuted, name + QStringLiteral("-engine"));
  engineLabel->setWordWrap(false);
  first << engineLabel;
  l->addWidget(use_ai_parts::row(first));
  auto* testButton = new HalvixButton(t.text(tx::settingsUseAiTest), std::move(test), HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  testButton->setIcon(use_ai_parts::buttonIcon(QStringLiteral("play_arrow"), 14, c.primary));
  testButton->setObjectName(name + QStringLiteral("-test"));
  QList<QWidget*> second{testButton};
  if (inUse) {
    second << use_ai_parts::icon(QStringLiteral("check_circle"), 14, c.success)
           << use_ai_parts::text(t.text(tx::settingsUseAiInUse), 12, 700, c.success, name + QStringLiteral("-in-use"));
  } else {
    // A model on an unreachable computer can still be chosen; only the wording changes, from using
    // it now to setting it as the default.
    auto* useButton = new HalvixButton(reachable ? t.text(tx::settingsUseAiUseThisModel) : t.text(tx::settingsUseAiSetAsDefault),
                                       std::move(use), HalvixButtonVariant::ghost, HalvixButtonSize::sm);
    useButton->setIcon(use_ai_parts::buttonIcon(QStringLiteral("bolt"), 14, c.primary));
    useButton->setObjectName(name + QStringLiteral("-use"));
    second << useButton;
  }
  l->addWidget(use_ai_parts::row(second));
  UseAiBox* box = use_ai_parts::box(inUse ? HalvixPaint::withAlpha(c.primary, 0.08) : c.surface, inUse ? c.primary : c.border,
                                    inUse ? 1.4 : 1.0, 10, name);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(10, 8, 10, 8);
  boxLayout->addWidget(inner);
  return box;
}

}  // namespace

// Must get a `testBox` that the caller keeps between fills, or null for none. Hosts are drawn in
// the order given.
void my_computers::fill(UseAiProviderCard* card, const MyComputersInput& in, QWidget* testBox) {
  const AppLocalizations& t = AppLocalizations::of(card);
  const HalvixColors c = hv(card);
  QVBoxLayout* body = card->body();
  // takeAt hands over the layout item but not its widget, so both are disposed of here. The widget
  // is hidden at once and deleted later, because a click on one of these very buttons may have led
  // to this fill. The test box is spared, as it goes back in at the end.
  while (QLayoutItem* item = body->takeAt(0)) {
    if (QWidget* w = item->widget(); w && w != testBox) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  card->setActive(in.active);
  // One reachable host is enough to drop the offline banner and to give the chip below its normal
  // wording.
  bool anyReachable = false;
  for (const AiHost& h : in.hosts) anyReachable = anyReachable || isReachable(h, in.thisDeviceId);
  // The banner belongs to the active provider only. While another one is active, offline computers
  // show just by their dots and badges.
  if (in.active && !in.hosts.isEmpty() && !anyReachable)
    body->addWidget(use_ai_parts::notice(QStringLiteral("cloud_off"), t.text(tx::settingsUseAiComputerOfflineBanner), c.warning,
                                         0.10, 0.35, QStringLiteral("use-ai-computers-offline"), c.text));
  if (in.hosts.isEmpty()) {
    auto* inner = new QWidget;
    auto* line = new QHBoxLayout(inner);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(use_ai_parts::icon(QStringLiteral("info"), 18, c.primary), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->addWidget(use_ai_parts::text(t.text(tx::settingsUseAiNoComputersConnected), 13, 700, c.text, QStringLiteral("use-ai-computers-empty-title")));
    texts->addWidget(use_ai_parts::text(t.text(tx::settingsUseAiNoComputersBlurb), 12.5, 400, c.textMuted, QStringLiteral("use-ai-computers-empty-text")));
    line->addLayout(texts, 1);
    body->addWidget(use_ai_parts::tinted(inner, c.primary, 0.10, 0.0, QStringLiteral("use-ai-computers-empty")));
  } else {
    body->addWidget(use_ai_parts::text(t.text(tx::settingsUseAiComputersOwnLabel), 12.5, 400, c.textMuted, QStringLiteral("use-ai-computers-label")));
    for (const AiHost& host : in.hosts) {
      const bool reachable = isReachable(host, in.thisDeviceId);
      const bool self = isThisDevice(host, in.thisDeviceId);
      QString line = computerName(host);
      if (!host.os.isEmpty()) line += QStringLiteral(" · ") + host.os;
      if (self) line += QStringLiteral(" · ") + t.text(tx::settingsUseAiThisDevice);
      QLabel* title = use_ai_parts::text(line, 13, 600, c.text, QStringLiteral("use-ai-computer-name:") + host.deviceId);
      title->setWordWrap(false);
      body->addWidget(use_ai_parts::row({statusDot(reachable), title,
                                         use_ai_badge::online(reachable, QStringLiteral("use-ai-computer-online:") + host.deviceId)},
                                        QStringLiteral("use-ai-computer:") + host.deviceId));
      for (const AiHostBackend& engine : host.backends) {
        // Backends of other kinds are left out together with their models.
        if (engine.kind != u"engine" && engine.kind != u"cli") continue;
        for (const QString& model : engine.models) {
          // Copies for the click handlers: a click comes after this loop and perhaps after `in`
          // and its hosts are gone, so references to them would dangle.
          const QString hostId = host.deviceId;
          const QString engineId = engine.id;
          const QString label = engineId + QStringLiteral(" · ") + computerName(host);
          auto useModel = in.useModel;
          auto test = in.test;
          // The three-argument arg() fills all places in one pass, so a percent sign and digit
          // inside a host, engine or model name is not taken for a place of its own.
          QWidget* row = modelRow(
              model, engineId, isLoaded(in, host, model), isModelInUse(in, host, engineId, model), reachable,
              [useModel, hostId, engineId, model] {
                if (useModel) useModel(hostId, engineId, model);
              },
              [test, engineId, label, model, hostId, self] {
                if (test) test(engineId, label, model, hostId, self);
              },
              QStringLiteral("use-ai-model:%1:%2:%3").arg(hostId, engineId, model));
          row->setContentsMargins(16, 0, 0, 0);
          body->addWidget(row);
        }
      }
    }
  }
  // Offered with or without hosts, since an empty list is when a user needs the way to set one up.
  auto* manage = new HalvixButton(t.text(tx::settingsUseAiSetupManageComputers), in.manage, HalvixButtonVariant::secondary,
                                  HalvixButtonSize::sm);
  manage->setIcon(use_ai_parts::buttonIcon(QStringLiteral("settings"), 16, c.text));
  manage->setObjectName(QStringLiteral("use-ai-computers-manage"));
  QList<QWidget*> buttons{manage};
  // With hosts the card shows either the in-use chip or the button that makes local AI active,
  // never both; without hosts it shows neither.
  if (!in.hosts.isEmpty()) {
    if (in.active) {
      const QString text = anyReachable ? t.text(tx::settingsUseAiInUse) : t.text(tx::settingsUseAiInUseOffline);
      QWidget* chip = use_ai_parts::row(
          {use_ai_parts::icon(anyReachable ? QStringLiteral("check_circle") : QStringLiteral("cloud_off"), 14,
                              anyReachable ? c.success : c.warning),
           use_ai_parts::text(text, 12, 600, c.text, QStringLiteral("use-ai-computers-in-use-text"))},
          QStringLiteral("use-ai-computers-in-use"));
      buttons << chip;
    } else {
      auto* use = new HalvixButton(t.text(tx::settingsUseAiUseMyComputer), in.use, HalvixButtonVariant::primary, HalvixButtonSize::sm);
      use->setObjectName(QStringLiteral("use-ai-use-local"));
      // While busy the button both shows progress and refuses clicks, so the switch cannot be
      // started twice from here.
      use->setLoading(in.busy);
      use->setEnabled(!in.busy);
      buttons << use;
    }
  }
  // The actions wrap onto a second line where their words run long (Arabic
  // in a narrow window).
  auto* actions = new QWidget;
  actions->setObjectName(QStringLiteral("use-ai-computers-actions"));
  auto* flow = new HalvixFlowLayout(8, 8, actions);
  flow->setContentsMargins(0, 0, 0, 0);
  for (QWidget* button : buttons) flow->addWidget(button);
  body->addWidget(actions);
  // The box left the layout when the body was emptied and returns as the same widget, so what it
  // holds survives the fill. Without hosts it stays in the body but hidden.
  if (testBox) {
    testBox->setVisible(!in.hosts.isEmpty());
    body->addWidget(testBox);
  }
}
