/*
 * Builds the permission dialog and carries the user's choice back to the awaiting caller. A button
 * runs the panel's `close` callback with two flags, which `showCallPermissionGuide` packs into the
 * overlay's result map and reads again after its `co_await`. The widgets are built once, in the
 * constructor. After that a language change replaces their texts and a theme change their fonts,
 * colours and icon pictures, each through its own callback holding pointers to those widgets.
 */
#include "features/calls/presentation/widgets/call_permission_guide.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "l10n/keys/call.h"
#include "l10n/keys/comm.h"
#include "platform/permission_adapter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

// Runs when the panel is built and again on a language change. For one value of `video` the number
// and order of rows must stay the same, because the panel matches new texts to its labels by
// index. A voice call gives one row, a video call two, the microphone first.
QList<CallPermissionRow> CallPermissionGuidePanel::rowsFor(bool video, QWidget* context) {
  const AppLocalizations& t = AppLocalizations::of(context);
  QList<CallPermissionRow> rows{{QStringLiteral("assets/icons/mic.svg"), t.text(tx::callPermMicrophone),
                                 video ? t.text(tx::callPermMicDescVideo) : t.text(tx::callPermMicDescVoice)}};
  if (video) rows.append({QStringLiteral("assets/icons/camera.svg"), t.text(tx::callPermCamera), t.text(tx::callPermCameraDesc)});
  return rows;
}

QString CallPermissionGuidePanel::titleFor(bool video, QWidget* context) {
  const AppLocalizations& t = AppLocalizations::of(context);
  return video ? t.text(tx::callPermTitleVideo) : t.text(tx::callPermTitleVoice);
}

CallPermissionGuidePanel::CallPermissionGuidePanel(bool video, std::function<void(bool, bool)> close, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("call-permission-guide"));
  setMinimumWidth(320);
  setMaximumWidth(480);
  const AppLocalizations& t = AppLocalizations::of(parent);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(22, 22, 22, 18);
  column->setSpacing(0);
  auto* title = new HalvixTextLabel(titleFor(video, parent), body);
  title->setObjectName(QStringLiteral("call-permission-guide-title"));
  title->setWordWrap(true);
  column->addWidget(title);
  column->addSpacing(12);
  auto* content = new QWidget(body);
  auto* rowsColumn = new QVBoxLayout(content);
  rowsColumn->setContentsMargins(0, 0, 0, 0);
  rowsColumn->setSpacing(0);
  auto* grant = new HalvixTextLabel(t.text(tx::callPermGrantBody), content);
  grant->setWordWrap(true);
  rowsColumn->addWidget(grant);
  rowsColumn->addSpacing(12);
  QList<QLabel*> icons;
  QList<HalvixTextLabel*> rowTitles, rowTexts;
  const QList<CallPermissionRow> rows = rowsFor(video, parent);
  for (const CallPermissionRow& r : rows) {
    auto* line = new QHBoxLayout;
    line->setSpacing(14);
    auto* icon = new QLabel(content);
    icon->setFixedSize(22, 22);
    // The path travels with the label because the theme callback, which draws the picture, is
    // handed the labels and not the rows.
    icon->setProperty("asset", r.iconAsset);
    icons.append(icon);
    line->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* rowTitle = new HalvixTextLabel(r.title, content);
    auto* rowText = new HalvixTextLabel(r.description, content);
    rowText->setWordWrap(true);
    rowTitles.append(rowTitle);
    rowTexts.append(rowText);
    texts->addWidget(rowTitle);
    texts->addWidget(rowText);
    line->addLayout(texts, 1);
    rowsColumn->addLayout(line);
    rowsColumn->addSpacing(6);
  }
  auto* scroll = new QScrollArea(body);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The rows lie on the dialog's own surface.
  scroll->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  // `QScrollArea::setWidget` turns the content's auto-fill on again, so the flag cleared above
  // does not last. The second selector is what keeps the content transparent: it is a child of the
  // viewport, which is a child of the scroll area.
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  scroll->setWidget(content);
  // Stretch 1 gives the rows the spare height. In a low window they shrink and scroll, while the
  // title and the buttons stay in view.
  column->addWidget(scroll, 1);
  column->addSpacing(18);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  actions->addStretch(1);
  auto* notNow = new HalvixButton(t.text(tx::commConnNotNow), [close] { close(false, false); }, HalvixButtonVariant::ghost,
                                  HalvixButtonSize::sm, body);
  notNow->setObjectName(QStringLiteral("call-permission-not-now"));
  // Opening the settings also counts as granted, so the caller gets true and goes on to check the
  // access itself.
  auto* settings = new HalvixButton(t.text(tx::callPermOpenSettings), [close] { close(true, true); },
                                    HalvixButtonVariant::secondary, HalvixButtonSize::sm, body);
  settings->setObjectName(QStringLiteral("call-permission-open-settings"));
  auto* grantAccess = new HalvixButton(t.text(tx::commPrivacyGrantAccess), [close] { close(true, false); },
                                       HalvixButtonVariant::primary, HalvixButtonSize::sm, body);
  grantAccess->setObjectName(QStringLiteral("call-permission-grant"));
  for (HalvixButton* b : {notNow, settings, grantAccess}) actions->addWidget(b);
  column->addLayout(actions);

  auto* surface = new HvSurface(body, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(surface);

  // The icons are not captured, as they carry no text. `video` is copied and does not change for a
  // panel, so the rows fetched here line up with the labels built above.
  const auto retranslate = [this, video, title, grant, rowTitles, rowTexts, notNow, settings, grantAccess] {
    const AppLocalizations& t = AppLocalizations::of(this);
    title->setText(titleFor(video, this));
    grant->setText(t.text(tx::callPermGrantBody));
    const QList<CallPermissionRow> rows = rowsFor(video, this);
    for (int i = 0; i < rows.size() && i < rowTitles.size(); ++i) {
      rowTitles[i]->setText(rows[i].title);
      rowTexts[i]->setText(rows[i].description);
    }
    notNow->setLabel(t.text(tx::commConnNotNow));
    settings->setLabel(t.text(tx::callPermOpenSettings));
    grantAccess->setLabel(t.text(tx::commPrivacyGrantAccess));
  };
  retranslate();
  // With `this` as the context object the connection ends with the panel, so the captured child
  // pointers are not used after their widgets are gone.
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, retranslate);

  HalvixContext::onThemeChanged(this, [this, title, grant, icons, rowTitles, rowTexts] {
    const HalvixColors c = hv(this);
    HalvixPaint::styleLabel(title, HalvixPaint::font(QStringLiteral("Inter"), 700, 18), c.text);
    HalvixPaint::styleLabel(grant, HalvixPaint::font(QStringLiteral("Inter"), 400, 14), c.textMuted);
    // The colour is drawn into the pixmap, so a new theme needs a new picture and not just a new
    // style. The device pixel ratio keeps it sharp on a scaled screen.
    for (QLabel* icon : icons)
      icon->setPixmap(HalvixGlyphs::cachedSvg(icon->property("asset").toString(), 22, c.primary, devicePixelRatioF()));
    for (HalvixTextLabel* l : rowTitles) HalvixPaint::styleLabel(l, HalvixPaint::font(QStringLiteral("Inter"), 600, 14), c.text);
    for (HalvixTextLabel* l : rowTexts)
      HalvixPaint::styleLabel(l, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), c.textMuted);
  });
}

QCoro::Task<bool> showCallPermissionGuide(QWidget* context, bool video) {
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::dialog;
  request.name = QStringLiteral("call-permission-guide");
  request.build = [video](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    return new CallPermissionGuidePanel(video, [close](bool granted, bool openSettings) {
      close(QVariantMap{{"granted", granted}, {"openSettings", openSettings}});
    });
  };
  const QVariant result = co_await HalvixOverlayPresenter::instance().present(context, std::move(request));
  // A result that holds no map, such as an invalid `QVariant`, becomes an empty map here. Both
  // flags then read as false: no settings page opens and the caller gets false.
  const QVariantMap choice = result.toMap();
  if (choice.value(QStringLiteral("openSettings")).toBool()) {
    // The settings page opens on its own task, so the caller has its answer without waiting for
    // it. The lambda must stay free of captures: it is a temporary, and a coroutine that outlives
    // its lambda would read captures that no longer exist.
    fireAndForget(
        []() -> QCoro::Task<> {
          try {
            co_await PermissionAdapter::instance().openAppSettings();
          } catch (...) {
            // No settings page to open on this platform.
          }
        }(),
        QStringLiteral("call.permission.settings"));
  }
  co_return choice.value(QStringLiteral("granted")).toBool();
}
