/*
 * Fills a settings page from a static table of sections and rows, and sends a tap on a row to the
 * page or model picker its key stands for. The constructor sets up the frame and its column, then
 * rebuild() fills the column, again whenever the QueuedRebuild callback runs. The row key links
 * the table to the widgets' object names, openRow() and categoryFor(), so a renamed row must be
 * changed in each place that compares it.
 */
#include "features/settings/presentation/screens/be_ai_provider_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_settings.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/page_opener.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/settings/presentation/widgets/settings_sub_page.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using BeText = tx::Key<>;

// One table row. `glyph` is the bare icon name: rebuild() appends "_outlined", so "mic" is looked
// up as "mic_outlined".
struct BeRowEntry {
  const char* key;
  const char* glyph;
  BeText title;     // null: the fixed English texts below
  BeText subtitle;
};

// The section key goes into the section's object name and nowhere else. It may equal a row key, as
// "llm" does, because the two names carry different prefixes.
struct BeSectionEntry {
  const char* key;
  BeText title;
  QList<BeRowEntry> rows;
};

// Built on the first call and shared from then on. The entries hold text keys, not translated
// strings, so the same table serves every language. Its order is the order on screen and in
// rowKeys().
const QList<BeSectionEntry>& beSections() {
  static const QList<BeSectionEntry> sections = {
      {"llm",
       tx::settingsLanguageModels,
       {{"llm", "devices", tx::settingsLanguageModels, tx::settingsLanguageModelsSubtitle},
        {"hf-search", "language", tx::settingsSearchHuggingFace,
         tx::settingsSearchHuggingFaceSubtitle},
        {"usage", "chart", tx::settingsUsageLimits, tx::settingsUsageLimitsSubtitle}}},
      {"voice",
       tx::settingsVoiceSection,
       {{"talk", "mic", nullptr, nullptr},
        {"stt", "mic", tx::settingsSttLabel, tx::settingsSttSubtitle},
        {"tts", "chat", tx::settingsTtsLabel, tx::settingsTtsSubtitle}}},
      {"vision",
       tx::settingsVisionSection,
       {{"pictures", "camera", tx::settingsVisionPictures, tx::settingsVisionPicturesSubtitle},
        {"face", "person", tx::settingsVisionFace, tx::settingsVisionFaceSubtitle},
        {"video", "video", tx::settingsVisionVideo, tx::settingsVisionVideoSubtitle}}},
      {"audio",
       tx::settingsAudioDetectionSection,
       {{"voice-detection", "water_drop", tx::settingsVoiceDetection,
         tx::settingsVoiceDetectionSubtitle}}},
  };
  return sections;
}

// Slots whose picker also lists the models of further tasks.
const QHash<QString, QList<ModelTask>>& extraTasksBySlot() {
  // Keyed by slot, not by row key: the "pictures" row gets here through its slot "askImage".
  static const QHash<QString, QList<ModelTask>> map = {
      {QStringLiteral("askImage"), {ModelTask::segmentation, ModelTask::imageTo3d}},
  };
  return map;
}

// Plain text keeps Qt from reading markup in a translation, and word wrap lets the intro run over
// several lines beside its icon.
QLabel* beLabel(const QString& text, const HalvixColors& c) {
  auto* label = new HalvixTextLabel;
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setText(text);
  label->setObjectName(QStringLiteral("be-provider-intro-text"));
  HalvixPaint::styleLabel(label, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), c.textMuted);
  return label;
}

void openBePage(QWidget* from, const char* screen, const QVariant& input = QVariant()) {
  const QString name = QString::fromLatin1(screen);
  PageOpener::screen(from, name, name, input);
}

}  // namespace

// A slot without an entry yields an empty list, so the face, object and voice detection slots add
// no tasks.
QList<ModelTask> OnDeviceCategory::extraTasks() const { return extraTasksBySlot().value(slot); }

// The "extraTasks" entry is present even when its list is empty. For "pictures", task and slot
// describe askImage and the list holds the keys of segmentation and imageTo3d, in that order.
QVariantMap OnDeviceCategory::pickerInput() const {
  QStringList extra;
  for (ModelTask t : extraTasks()) extra << ModelTaskKey::of(t);
  return {{QStringLiteral("task"), ModelTaskKey::of(task)},
          {QStringLiteral("slot"), slot},
          {QStringLiteral("extraTasks"), extra}};
}

BeAiProviderScreen::BeAiProviderScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("be-ai-provider-screen"));
  const settings_sub_page::Scrolling page =
      settings_sub_page::scrolling(this, AppLocalizations::of(this).text(tx::settingsBeProviderTitle), 16);
  // Must be set before rebuild(), which empties and refills this column.
  m_column = page.column;
  DashboardScaffold* frame = page.frame;
  rebuild();
  // The title sits in the frame, outside the column that rebuild() refills, so the callback has to
  // set it separately.
  new QueuedRebuild(this, [this, frame] {
    frame->setTitle(AppLocalizations::of(this).text(tx::settingsBeProviderTitle));
    rebuild();
  });
}

// Flattens the sections, so their borders are lost: "usage" is followed directly by "talk".
QStringList BeAiProviderScreen::rowKeys() {
  QStringList keys;
  for (const BeSectionEntry& section : beSections())
    for (const BeRowEntry& row : section.rows) keys << QString::fromLatin1(row.key);
  return keys;
}

// Three keys are matched and any other key falls through to voice detection, an unknown one
// included. From openRow() that last case is reached by "voice-detection".
OnDeviceCategory BeAiProviderScreen::categoryFor(const QString& rowKey) {
  if (rowKey == u"pictures") return {QStringLiteral("Pictures"), ModelTask::askImage, QStringLiteral("askImage")};
  if (rowKey == u"face") return {QStringLiteral("Face"), ModelTask::faceDetection, QStringLiteral("faceDetection")};
  if (rowKey == u"video")
    return {QStringLiteral("Video"), ModelTask::objectDetection, QStringLiteral("objectDetection")};
  return {QStringLiteral("Audio detection"), ModelTask::voiceDetection, QStringLiteral("voiceDetection")};
}

void BeAiProviderScreen::rebuild() {
  // takeAt() passes ownership of the layout item, which is deleted here, while its widget is a
  // separate object and goes through deleteLater(). Hiding it first keeps the old widgets from
  // showing beside the new ones until the event loop deletes them. The closing stretch is an item
  // without a widget, hence the check.
  while (QLayoutItem* item = m_column->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* intro = new QWidget;
  auto* introLine = new QHBoxLayout(intro);
  introLine->setContentsMargins(0, 0, 0, 0);
  introLine->setSpacing(12);
  auto* icon = new QLabel;
  icon->setPixmap(NavGlyphs::pixmap(QStringLiteral("wifi_tethering"), 20, c.primary, devicePixelRatioF()));
  introLine->addWidget(icon, 0, Qt::AlignTop);
  introLine->addWidget(beLabel(t.text(tx::settingsBeProviderInfo), c), 1);
  auto* panel = new HvSurface(intro);
  panel->setObjectName(QStringLiteral("be-provider-intro"));
  m_column->addWidget(panel);
  // Becomes null when the page is destroyed, so a row callback that outlives it does nothing.
  QPointer<BeAiProviderScreen> self(this);
  for (const BeSectionEntry& entry : beSections()) {
    auto* section = new HalvixSettingsSection(t.text(entry.title));
    section->setObjectName(QStringLiteral("be-provider-section:") + QString::fromLatin1(entry.key));
    for (const BeRowEntry& r : entry.rows) {
      // The talk priority row keeps its English texts in every language.
      const QString title = r.title ? t.text(r.title) : QStringLiteral("Talk to AI — provider priority");
      const QString subtitle =
          r.subtitle ? t.text(r.subtitle)
                     : QStringLiteral("Order which AI answers when you Talk to AI (Managed → your computer → hub → "
                                      "on-device); if one can't answer, the next takes over");
      auto* row = new HalvixSettingsRow(title, NavGlyphs::icon(QString::fromLatin1(r.glyph) + QStringLiteral("_outlined"),
                                                               20, c.primary));
      const QString key = QString::fromLatin1(r.key);
      row->setObjectName(QStringLiteral("be-provider-row:") + key);
      row->setSubtitle(subtitle);
      row->setShowChevron(true);
      row->setOnTap([self, key] {
        if (self) self->openRow(key);
      });
      section->addRow(row);
    }
    m_column->addWidget(section);
  }
  // Takes up the spare height, so the sections stay at the top when the page is taller than they
  // are.
  m_column->addStretch(1);
}

// Keys with a page of their own are matched first and the rest go to the picker: "face" opens it
// with the task and slot of faceDetection. A new row that opens a page needs its own branch here,
// or it ends up in the picker for voice detection.
void BeAiProviderScreen::openRow(const QString& key) {
  if (key == u"llm") {
    openBePage(this, "OnDeviceLlmHubScreen");
  } else if (key == u"hf-search") {
    openBePage(this, "HfModelSearchScreen");
  } else if (key == u"usage") {
    // The ledger of tokens served and used, not the managed AI's windows.
    openBePage(this, "AiUsageLedgerScreen");
  } else if (key == u"talk") {
    openBePage(this, "VoiceTalkPriorityScreen");
  } else if (key == u"stt") {
    openBePage(this, "VoiceEnginePriorityScreen");
  } else if (key == u"tts") {
    openBePage(this, "TtsVoicePickerScreen");
  } else {
    // The on-device model picker of the row's slot.
    openBePage(this, "OnDeviceModelPicker", categoryFor(key).pickerInput());
  }
}
