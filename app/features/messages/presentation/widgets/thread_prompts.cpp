#include "features/messages/presentation/widgets/thread_prompts.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "features/messages/data/dm_message_merge.h"
#include "features/messages/data/dm_row_values.h"
#include "l10n/app_localizations.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace ThreadPrompts {

namespace {

const AppLocalizations& promptTexts(const QWidget* w) { return AppLocalizations::of(w); }

// The design's dialog panel without its own button row: the content's
// buttons answer.
QWidget* optionsPanel(const QString& title, QWidget* content) {
  QWidget* panel = HalvixDialog::buildPanel(title, content, QString(), {}, [](bool) {});
  for (const char* name : {"halvix-dialog-cancel", "halvix-dialog-confirm"})
    if (auto* b = panel->findChild<QWidget*>(QLatin1String(name))) b->hide();
  return panel;
}

HalvixButton* answer(QWidget* parent, const QString& label, HalvixButtonVariant variant, const char* name,
                     std::function<void()> pressed) {
  auto* b = new HalvixButton(label, std::move(pressed), variant, HalvixButtonSize::md, parent);
  b->setObjectName(QLatin1String(name));
  return b;
}

QLabel* plain(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  return l;
}

}  // namespace

QString infoTime(const QDateTime& at) {
  return QLocale::c().toString(at.toLocalTime(), QStringLiteral("MMM d, yyyy • HH:mm"));
}

QCoro::Task<std::optional<DeleteScope>> chooseDeleteScope(QWidget* context, QString title) {
  HalvixOverlayPresenter::Request request;
  request.name = QStringLiteral("thread-delete-scope");
  request.build = [context, title](const HalvixOverlayPresenter::Close& close) {
    const AppLocalizations& t = promptTexts(context);
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(answer(box, t.msgDeleteForMe(), HalvixButtonVariant::secondary, "thread-delete-for-me",
                             [close] { close(QStringLiteral("me")); }));
    column->addWidget(answer(box, t.msgDeleteForEveryone(), HalvixButtonVariant::danger, "thread-delete-for-everyone",
                             [close] { close(QStringLiteral("everyone")); }));
    column->addWidget(answer(box, t.commonCancel(), HalvixButtonVariant::ghost, "thread-delete-cancel",
                             [close] { close(QVariant()); }));
    return optionsPanel(title, box);
  };
  const QVariant chosen = co_await HalvixOverlayPresenter::instance().present(context, std::move(request));
  if (chosen.toString() == QLatin1String("me")) co_return DeleteScope::forMe;
  if (chosen.toString() == QLatin1String("everyone")) co_return DeleteScope::forEveryone;
  co_return std::nullopt;
}

QCoro::Task<bool> confirmDeleteForMe(QWidget* context, int count) {
  const AppLocalizations& t = promptTexts(context);
  HalvixDialog::Options options;
  options.confirmVariant = HalvixButtonVariant::danger;
  const std::optional<bool> yes = co_await HalvixDialog::show<bool>(
      context, t.msgDeleteForMeTitle(count), plain(t.msgDeleteForMeBody(), nullptr), t.msgDeleteForMe(), options);
  co_return yes.value_or(false);
}

QWidget* buildMessageInfo(const QVariantMap& row) {
  const AppLocalizations& t = promptTexts(nullptr);
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("thread-message-info"));
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(10);
  const HalvixColors c = hv(nullptr);
  int line = 0;
  const auto add = [&](const char* name, const QString& label, const QString& value, std::optional<QColor> color) {
    QLabel* l = plain(label, box);
    QLabel* v = plain(value, box);
    v->setObjectName(QLatin1String(name));
    if (color) v->setStyleSheet(QStringLiteral("color: %1").arg(color->name()));
    grid->addWidget(l, line, 0);
    grid->addWidget(v, line, 1, Qt::AlignTrailing);
    ++line;
  };
  add("thread-info-sent", t.msgInfoSent(), infoTime(dmMessageTimestamp(row.value(QStringLiteral("timestamp")))),
      std::nullopt);
  const bool delivered = row.value(QStringLiteral("isDelivered")).toBool();
  const bool read = row.value(QStringLiteral("isRead")).toBool();
  add("thread-info-delivered", t.msgInfoDelivered(), delivered ? t.commonYes() : t.msgInfoNotYet(),
      delivered ? std::optional<QColor>(c.success) : std::nullopt);
  add("thread-info-read", t.msgInfoRead(), read ? t.commonYes() : t.msgInfoNotYet(),
      read ? std::optional<QColor>(QColor(80, 170, 255)) : std::nullopt);
  if (const auto edited = DmRow::parseIso(DmRow::text(row.value(QStringLiteral("editedAt")))))
    add("thread-info-edited", t.msgEdited(), infoTime(*edited), std::nullopt);
  return box;
}

QCoro::Task<> showMessageInfo(QWidget* context, QVariantMap row) {
  HalvixOverlayPresenter::Request request;
  request.name = QStringLiteral("thread-message-info");
  request.build = [context, row](const HalvixOverlayPresenter::Close& close) {
    const AppLocalizations& t = promptTexts(context);
    QWidget* panel = HalvixDialog::buildPanel(t.msgActionMessageInfo(), buildMessageInfo(row), t.msgClose(), {},
                                              [close](bool) { close(QVariant()); });
    if (auto* cancel = panel->findChild<QWidget*>(QStringLiteral("halvix-dialog-cancel"))) cancel->hide();
    return panel;
  };
  (void)co_await HalvixOverlayPresenter::instance().present(context, std::move(request));
}

QCoro::Task<std::optional<AttachmentSource>> chooseAttachmentSource(QWidget* context) {
  const std::optional<QVariant> picked = co_await HalvixBottomSheet::show<QVariant>(
      context,
      [context](const HalvixOverlayPresenter::Close& close) -> QWidget* {
        const AppLocalizations& t = promptTexts(context);
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("thread-attach-sources"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        const std::pair<AttachmentSource, QString> sources[] = {
            {AttachmentSource::gallery, t.msgAttachPhoto()}, {AttachmentSource::camera, t.msgAttachCamera()},
            {AttachmentSource::video, t.msgAttachVideo()},   {AttachmentSource::audio, t.msgAttachAudio()},
            {AttachmentSource::file, t.msgAttachFile()},
        };
        for (const auto& [source, label] : sources) {
          const int value = int(source);
          auto* b = new HalvixButton(label, [close, value] { close(value); }, HalvixButtonVariant::ghost,
                                     HalvixButtonSize::md, box);
          b->setObjectName(QStringLiteral("thread-attach-%1").arg(value));
          column->addWidget(b);
        }
        return box;
      },
      QString());
  if (!picked || !picked->isValid()) co_return std::nullopt;
  co_return AttachmentSource(picked->toInt());
}

}  // namespace ThreadPrompts
