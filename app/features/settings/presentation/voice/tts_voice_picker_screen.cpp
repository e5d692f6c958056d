/*
 * Builds the page on which the user picks, orders and tries text-to-speech voices for one language
 * at a time. load() asks the service for both voice lists, works out the languages and ends in
 * reloadChain(), which reads the chain back and calls render() to build the column of cards anew.
 * Edits to the chain are written to the service first and then pass through reloadChain(), so the
 * page shows what is stored and not what was asked for. renderVoiceCards() is the narrower path
 * that replaces just the voice cards. Robotic voices can be many, so their rows are made in steps
 * as the scroll position nears their end. The coroutines hold a QPointer to the page and check it
 * after an await, because the page and its service may be gone by then.
 */
#include "features/settings/presentation/voice/tts_voice_picker_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/design_system/widgets/halvix_reorderable_list.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/services/tts_voice_standard.h"
#include "core/voice_assist/tts/speech_events/tts_language.h"
#include "core/widgets/pages/page_opener.h"
#include "features/settings/presentation/voice/voice_page.h"
#include "features/settings/presentation/widgets/on_device_models_status.h"
#include "features/settings/presentation/widgets/use_ai_parts.h"
#include "l10n/keys/settings.h"
#include "l10n/keys/voice.h"

#include <QColor>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStaticText>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace {

// Waited after a voice's speakWith has returned, not counted from its start, so a long sentence
// does not eat into the gap between two voices.
constexpr Millis kTestAllPause{2200};

// The engines report a voice's gender as "Female" or "Male"; anything else
// is shown as the engine wrote it.
QString genderLabel(const QString& gender, const AppLocalizations& t) {
  // The match is exact, letter case included: "Female" is translated, while "female" would come
  // back untranslated.
  if (gender == QLatin1String("Female")) return t.text(tx::voiceTtsGenderFemale);
  if (gender == QLatin1String("Male")) return t.text(tx::voiceTtsGenderMale);
  return gender;
}

// A voice row: a press anywhere but its play button chooses the voice.
class TtsVoiceRowFrame final : public QWidget {
public:
  // The tap callback is handed over by move and may be empty; the release handler tests it before
  // calling.
  explicit TtsVoiceRowFrame(std::function<void()> onTap) : m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

protected:
  // The release has to land inside the frame, so a user who pressed by mistake can drag off and
  // let go without choosing. The callback runs last because choosing a voice rebuilds the page
  // this frame sits on.
  void mouseReleaseEvent(QMouseEvent* event) override {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
  }

private:
  std::function<void()> m_onTap;
};

}  // namespace

// What every voice row of one picture shares.
struct TtsVoiceRowLook {
  // voiceRow() fills one look for the first row it makes after render() has dropped the old one.
  // Rows hold it through a shared pointer to const, so a row still waiting for deletion keeps its
  // fonts and pixmaps after the page has moved on to a new look.
  QFont nameFont;
  QFont factFont;
  QFont pillFont;
  QColor nameColor;
  QColor factColor;
  QColor pillColor;
  QColor pillFill;
  // Drawn for the voice at the front of the chain; other rows get voiceMark. Both are made 20
  // pixels in size, which matches the kMark square that the row draws them into.
  QPixmap primaryMark;
  QPixmap voiceMark;
  QIcon play;
  QString playTip;
  // The text shown for a voice that is not natural. A natural voice's row stores an empty string
  // instead, and an empty fact is skipped in measuring and painting.
  QString robotic;
};

namespace {

// A voice as one row that draws its own texts: the engine's mark, the name,
// and under it the locale, the gender pill and the robotic mark; only the
// play button is a widget of its own. A long list of voices is made and laid
// out in the frame it opens in, so a row is one widget, not seven and four
// layouts. A press anywhere but the play button chooses the voice.
class TtsVoiceRow final : public QWidget {
public:

  // The parameter `look` has been moved from by the time m_robotic is set, so that initialiser
  // must read m_look. This works because m_look is declared ahead of the other members and is
  // therefore initialised first. `play` must not be null: it is reparented and measured right
  // here.
  TtsVoiceRow(std::shared_ptr<const TtsVoiceRowLook> look, const TtsVoice& voice, bool primary, const QString& gender, QToolButton* play,
              std::function<void()> onTap)
      : m_look(std::move(look)), m_name(voice.name), m_locale(voice.locale), m_gender(gender),
        m_robotic(voice.natural ? QString() : m_look->robotic), m_primary(primary), m_play(play), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Gives the row ownership of the button, so it is deleted with the row. No layout holds it;
    // resizeEvent() puts it in place.
    m_play->setParent(this);
    // The row paints its texts itself, so there are no labels for a screen reader to find. The
    // same facts are joined into the description instead, for example "en-US, Female" for a
    // natural voice.
    QStringList facts{m_locale};
    if (!m_gender.isEmpty()) facts << m_gender;
    if (!m_robotic.isEmpty()) facts << m_robotic;
    setAccessibleName(m_name);
    setAccessibleDescription(facts.join(QStringLiteral(", ")));
    // Comes last, since it reads the texts, the look and the play button set up above.
    measure();
  }

  // Width needed to show the texts uncut: the mark's side, the wider of the name and the facts'
  // line, a gap, the button and the margin. With texts 120 wide and a button 26 wide this is 34 +
  // 120 + 10 + 26 + 4 = 194.
  QSize sizeHint() const override {
    const int texts = qMax(HalvixLabelSize::textBox(m_name, m_look->nameFont).width(), m_factsWidth);
    return {kLeft + texts + kGap + m_playSize.width() + kMargin, m_height};
  }
  // Leaves no room for text at all, so a long name cannot force the page wider; the name is elided
  // to whatever width the row gets. With a 26 pixel button this is 34 + 10 + 26 + 4 = 74.
  QSize minimumSizeHint() const override { return {kLeft + kGap + m_playSize.width() + kMargin, m_height}; }

protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // Reckoned as for left-to-right, at the right edge and centred in height; visualRect() then
    // mirrors it for a right-to-left layout.
    const QRect button(width() - kMargin - m_playSize.width(), (height() - m_playSize.height()) / 2, m_playSize.width(),
                       m_playSize.height());
    m_play->setGeometry(QStyle::visualRect(layoutDirection(), rect(), button));
    // Marks the elided name as stale. The eliding itself waits for the next paint, so several
    // resizes in a row cost one eliding and not several.
    m_nameWidth = -1;
  }
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
      m_nameWidth = -1;
      update();
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const Qt::LayoutDirection direction = layoutDirection();
    // Positions below are worked out left-to-right and mirrored here in one place. In a row 300
    // wide the mark at x = 4 with width 20 lands at x = 276 when the layout runs right-to-left.
    // Anything drawn without going through this would stay on the wrong side.
    const auto place = [&](const QRect& r) { return QStyle::visualRect(direction, rect(), r); };
    const QPixmap& mark = m_primary ? m_look->primaryMark : m_look->voiceMark;
    p.drawPixmap(place(QRect(kMargin, (height() - kMark) / 2, kMark, kMark)), mark);
    // What is left between the mark and the button. It is held at zero in a very narrow row, which
    // also keeps it from ever equalling the -1 that marks the name as stale.
    const int textWidth = qMax(0, width() - kLeft - kGap - m_playSize.width() - kMargin);
    const int top = (height() - m_textsHeight) / 2;
    // Eliding is done again just when the width differs from the one the kept line was made for,
    // so a repaint for other reasons reuses the QStaticText.
    if (m_nameWidth != textWidth) {
      m_nameWidth = textWidth;
      m_nameLine = HalvixLabelSize::elidedLine(m_name, m_look->nameFont, textWidth);
    }
    p.setFont(m_look->nameFont);
    p.setPen(m_look->nameColor);
    const QRect name = place(QRect(kLeft, top, textWidth, m_nameHeight));
    p.drawStaticText(direction == Qt::RightToLeft ? QPointF(name.right() + 1 - m_nameLine.size().width(), name.top())
                                                  : QPointF(name.topLeft()),
                     m_nameLine);
    // The facts' line, each part in the middle of its height.
    const int factsTop = top + m_nameHeight + kNameGap;
    // Runs along the line in left-to-right terms; place() mirrors the boxes, so the facts follow
    // the reading direction without a second branch.
    int x = kLeft;
    // Returns before moving x when the text is empty, so a missing fact leaves no double gap.
    const auto fact = [&](const QString& text) {
      if (text.isEmpty()) return;
      const QSize box = HalvixLabelSize::textBox(text, m_look->factFont);
      p.setFont(m_look->factFont);
      p.setPen(m_look->factColor);
      p.drawText(place(QRect(x, factsTop + (m_factsHeight - box.height()) / 2, box.width(), box.height())),
                 Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
      x += box.width() + kFactGap;
    };
    fact(m_locale);
    if (!m_gender.isEmpty()) {
      // The padding must stay the same as in measure(), which reserved the space for it. A text
      // box of 40 by 12 becomes a pill of 54 by 14.
      const QSize box = HalvixLabelSize::textBox(m_gender, m_look->pillFont) + QSize(2 * kPillSide, 2 * kPillTop);
      const QRect pill = place(QRect(x, factsTop + (m_factsHeight - box.height()) / 2, box.width(), box.height()));
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(m_look->pillFill);
      // Half of the shorter side gives fully round ends: a pill of 54 by 14 gets a radius of 7.
      const qreal radius = qMin(pill.width(), pill.height()) / 2.0;
      p.drawRoundedRect(QRectF(pill), radius, radius);
      // Smoothing was wanted for the pill's curve alone; it goes off again before the texts that
      // follow.
      p.setRenderHint(QPainter::Antialiasing, false);
      p.setFont(m_look->pillFont);
      p.setPen(m_look->pillColor);
      p.drawText(pill, Qt::AlignCenter | Qt::TextSingleLine, m_gender);
      x += box.width() + kFactGap;
    }
    fact(m_robotic);
  }

private:
  // These distances are shared by the size hints, the button's placing, measure() and the
  // painting. Changing one here keeps them in step, whereas a number written straight into one of
  // those methods would not.
  static constexpr int kMargin = 4;
  static constexpr int kTopBottom = 6;
  static constexpr int kMark = 20;
  static constexpr int kGap = 10;
  // The x where the texts begin: 4 + 20 + 10 = 34.
  static constexpr int kLeft = kMargin + kMark + kGap;
  static constexpr int kNameGap = 2;
  static constexpr int kFactGap = 6;
  static constexpr int kPillSide = 7;
  static constexpr int kPillTop = 1;

  // Runs once, from the constructor, so the row's height is settled before a layout asks for it.
  // The texts and fonts do not change afterwards; a new theme or language reaches the rows by
  // render() making new ones.
  void measure() {
    m_playSize = m_play->sizeHint();
    m_nameHeight = HalvixLabelSize::textBox(m_name, m_look->nameFont).height();
    int width = 0;
    int height = 0;
    // Adds a gap after each fact that is present, the pill below included, and takes the last one
    // off at the end. A locale 40 wide and a pill 54 wide give 46 + 60 - 6 = 100.
    for (const QString& text : {m_locale, m_robotic}) {
      if (text.isEmpty()) continue;
      const QSize box = HalvixLabelSize::textBox(text, m_look->factFont);
      width += box.width() + kFactGap;
      height = qMax(height, box.height());
    }
    if (!m_gender.isEmpty()) {
      const QSize box = HalvixLabelSize::textBox(m_gender, m_look->pillFont) + QSize(2 * kPillSide, 2 * kPillTop);
      width += box.width() + kFactGap;
      height = qMax(height, box.height());
    }
    // With no facts at all the width is 0 - 6, which is held at zero.
    m_factsWidth = qMax(0, width - kFactGap);
    m_factsHeight = height;
    m_textsHeight = m_nameHeight + kNameGap + m_factsHeight;
    // The tallest of texts, mark and button decides, plus 6 above and below. A name 18 high over
    // facts 14 high makes 18 + 2 + 14 = 34, so with a button of 26 the row is 46 high.
    m_height = 2 * kTopBottom + qMax(m_textsHeight, qMax(kMark, m_playSize.height()));
  }

  std::shared_ptr<const TtsVoiceRowLook> m_look;
  QString m_name;
  QString m_locale;
  QString m_gender;
  QString m_robotic;
  bool m_primary = false;
  // Owned through Qt's parent link, not by this pointer; valid for as long as the row lives.
  QToolButton* m_play;
  std::function<void()> m_onTap;
  QSize m_playSize;
  int m_nameHeight = 0;
  int m_factsWidth = 0;
  int m_factsHeight = 0;
  int m_textsHeight = 0;
  int m_height = 0;
  // The text width that m_nameLine was elided for; -1 means it must be made again at the next
  // paint.
  int m_nameWidth = -1;
  QStaticText m_nameLine;
};

// Makes a button without a parent; the layout it is added to gives it one. An icon has no text to
// read out, so the tooltip serves as the accessible name too.
QToolButton* ttsIconButton(const QString& glyph, const QColor& color, const QString& tooltip, const QString& name,
                           std::function<void()> onTap) {
  auto* button = new QToolButton;
  button->setAutoRaise(true);
  button->setIcon(use_ai_parts::buttonIcon(glyph, 18, color));
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->setObjectName(name);
  // The button is its own context object, so the connection and the callback stored in it go away
  // with the button.
  QObject::connect(button, &QToolButton::clicked, button, [onTap = std::move(onTap)] {
    if (onTap) onTap();
  });
  return button;
}

}  // namespace

// The page's frame and the chain list are made once here, while the cards are rebuilt by render().
// The first render() comes before load() so that the page has a picture while the voices are being
// fetched.
TtsVoicePickerScreen::TtsVoicePickerScreen(VoiceTtsService::EngineFactory engines, QWidget* parent)
    : QWidget(parent), m_service(std::make_unique<VoiceTtsService>(std::move(engines))) {
  setObjectName(QStringLiteral("tts-voice-picker-screen"));
  const voice_page::Frame frame = voice_page::build(this, AppLocalizations::of(this).text(tx::settingsTtsTitle));
  m_column = frame.column;
  m_scroll = frame.scroll;
  QScrollBar* bar = m_scroll->verticalScrollBar();
  // Both signals are needed. A changed value means the user scrolled; a changed range means the
  // content or the window changed size. Adding a step of rows makes the range grow, which asks
  // again, so rows keep coming until enough lie below the view.
  connect(bar, &QScrollBar::valueChanged, this, [this] { makeVoicesNearView(); });
  connect(bar, &QScrollBar::rangeChanged, this, [this] { makeVoicesNearView(); });
  // Kept for the page's whole life and moved into each new chain card, so its reorder connection
  // is made just once. It stays hidden until chainCard() gives it a place.
  m_chainList = new HalvixReorderableList(this);
  m_chainList->setObjectName(QStringLiteral("tts-chain-list"));
  m_chainList->hide();
  // The list reports the slot a row was dropped in, counted with the row still in its old place.
  // reorderChain() takes the entry out before inserting it, so it needs the index the entry ends
  // up at.
  connect(m_chainList, &HalvixReorderableList::reorderRequested, this, [this](int from, int slot) {
    reorderChain(from, HalvixReorderableList::finalIndex(from, slot));
  });
  render();
  fireAndForget(load(), QStringLiteral("tts_voice_picker.load"));
}

// The service goes with the page and releases every engine it built.
TtsVoicePickerScreen::~TtsVoicePickerScreen() = default;

// Runs when the page opens and again after the download page. The members are assigned only once
// both voice lists have arrived, so a fetch that throws leaves the earlier lists as they were.
QCoro::Task<> TtsVoicePickerScreen::load() {
  // Checked after both awaits and in the handler, since closing the page while an engine is still
  // listing its voices destroys `this`.
  const QPointer<TtsVoicePickerScreen> self(this);
  try {
    const QList<TtsVoice> neural = co_await m_service->voicesFor(TtsEngineKind::neural);
    if (!self) co_return;
    const QList<TtsVoice> system = co_await m_service->voicesFor(TtsEngineKind::system);
    if (!self) co_return;
    const TtsChains& chains = m_service->chains();
    const QString platform = foldTtsLanguage(VoiceTtsService::_platformLanguageTag());
    QStringList languages;
    // Drops empty codes and repeats. The codes are folded before they come here, so two locales
    // that fold to the same language give one entry.
    const auto add = [&languages](const QString& code) {
      if (!code.isEmpty() && !languages.contains(code)) languages << code;
    };
    for (const TtsVoice& v : system) add(foldTtsLanguage(v.locale));
    for (const TtsVoice& v : neural) add(foldTtsLanguage(v.locale));
    // Languages with a stored chain are listed even when no voice for them was found, so that such
    // a chain can still be reached and reset.
    for (const auto& [key, chain] : chains.entries()) add(foldTtsLanguage(key));
    add(platform);
    const QString appLanguage = foldTtsLanguage(AppLocalizations::of(this).localeName());
    add(appLanguage);
    // Sorting makes the order independent of which engine named a language first.
    std::sort(languages.begin(), languages.end());
    // A language already picked is kept, so loading again after a download does not throw the user
    // back to the default. The app's language was added just above, so the test for it fails only
    // when its code is empty; the computer's language is next, then the first in the list.
    if (m_language.isEmpty()) {
      // The app's own language first: a computer whose locale names no
      // language would otherwise open on the alphabet's first voice.
      if (languages.contains(appLanguage))
        m_language = appLanguage;
      else if (languages.contains(platform))
        m_language = platform;
      else if (!languages.isEmpty())
        m_language = languages.first();
    }
    m_neuralVoices = neural;
    m_systemVoices = system;
    m_languages = languages;
    m_loading = false;
    reloadChain();
  } catch (const std::exception&) {
    // Reported before the check on the page, as the report does not need it. The spinner must end
    // here too: without m_loading going false the page would wait for ever. It then shows the
    // voices it already had, if there were some.
    AppErrors::reportCaught(QStringLiteral("tts_voice_picker.load"));
    if (!self) co_return;
    m_loading = false;
    render();
  }
}

// Called after every edit, also one whose saving threw, which is how a failed change disappears
// from the page again. With no language there is no chain to ask for, so the old one stays and
// just the picture is renewed.
void TtsVoicePickerScreen::reloadChain() {
  if (!m_language.isEmpty()) {
    m_chain = m_service->chainFor(m_language);
    const QList<TtsChainEntry>* stored = m_service->chains().find(m_language);
    // chainFor() can give entries where nothing is stored, so its result cannot tell whether the
    // user made an order. This looks at the stored chains and counts an empty one as none; the
    // reset button depends on it.
    m_hasCustomChain = stored && !stored->isEmpty();
  }
  render();
}

// Changes what the page edits and tests; nothing is stored until the chain itself is changed.
void TtsVoicePickerScreen::setLanguage(const QString& language) {
  m_language = language;
  reloadChain();
}

// A missing voice id equals only another missing one. The device default row therefore passes
// std::nullopt and is marked when the front entry is the system engine without a voice; once a
// named system voice is in front, that voice's row is marked instead.
bool TtsVoicePickerScreen::isPrimary(TtsEngineKind kind, const std::optional<QString>& voiceId) const {
  return !m_chain.isEmpty() && m_chain.front().kind == kind && m_chain.front().voiceId == voiceId;
}

// Stores the voice at the front of the language's chain, sets it as the standard voice, redraws
// the page and then speaks it.
void TtsVoicePickerScreen::choose(const TtsVoice& voice, TtsEngineKind kind) {
  TtsChainEntry entry;
  entry.kind = kind;
  entry.voiceId = voice.id;
  // The locale is kept for system voices alone, and left unset when the voice reports none.
  if (kind == TtsEngineKind::system && !voice.locale.isEmpty()) entry.locale = voice.locale;
  // A failure is reported and the rest still runs: reloadChain() below shows the chain as the
  // service holds it.
  try {
    m_service->setPrimary(m_language, entry);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("tts_voice_picker.choose"));
  }
  if (kind == TtsEngineKind::neural)
    TtsVoiceStandard::setNeuralVoice(voice.id);
  else
    TtsVoiceStandard::setUserVoice(voice.name, voice.locale);
  reloadChain();
  // Started after the redraw, so the new primary mark does not wait for the speech to end. The
  // task is handed on and not awaited, as this method is called straight from a mouse release.
  QCoro::Task<bool> speech = testVoice(voice, kind);
  fireAndForget(voice_page::heard(std::move(speech)), QStringLiteral("tts_voice_picker.choose_test"));
}

// The entry has no voice id, which is what makes isPrimary() mark the device default row. Unlike
// choose(), this speaks nothing, and it clears the user's standard voice where choose() sets one.
void TtsVoicePickerScreen::chooseSystemDefault() {
  TtsChainEntry entry;
  entry.kind = TtsEngineKind::system;
  try {
    m_service->setPrimary(m_language, entry);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("tts_voice_picker.choose_default"));
  }
  TtsVoiceStandard::clearUserVoice();
  reloadChain();
}

// Takes the voice by value because the coroutine goes on after its caller has returned, and
// choosing a voice rebuilds the rows that held the original.
QCoro::Task<bool> TtsVoicePickerScreen::testVoice(TtsVoice voice, TtsEngineKind kind) {
  const QPointer<TtsVoicePickerScreen> self(this);
  // Ends what is being spoken before the next voice starts, so quick presses on several rows do
  // not pile up. The page is checked next, since m_service is destroyed with it.
  co_await m_service->stop();
  if (!self) co_return false;
  const QString text = utterance();
  const std::optional<QString> voiceId = voice.id;
  const QString locale = voice.locale;
  co_return co_await m_service->speakWith(kind, text, locale, voiceId);
}

// Indices refer to the chain as shown. Moving entry 0 of A, B, C to index 2 first takes A out,
// leaving B, C, and then inserts it at 2, giving B, C, A.
void TtsVoicePickerScreen::reorderChain(int oldIndex, int newIndex) {
  QList<TtsChainEntry> copy = m_chain;
  if (oldIndex < 0 || oldIndex >= copy.size()) return;
  const TtsChainEntry moved = copy.takeAt(oldIndex);
  // The upper bound is the size after the removal, so the end of the list is a valid target.
  copy.insert(std::clamp(newIndex, 0, int(copy.size())), moved);
  // The new order is drawn before it is saved, and the reload at the end replaces it with the
  // stored one. If saving threw, the rows go back to their old order there.
  m_chain = copy;
  render();
  try {
    m_service->setChain(m_language, copy);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("tts_voice_picker.reorder"));
  }
  reloadChain();
}

void TtsVoicePickerScreen::removeChainEntry(const TtsChainEntry& entry) {
  QList<TtsChainEntry> rest = m_chain;
  // Removes by equality, so identical entries go together, not just the one whose button was
  // pressed.
  rest.removeAll(entry);
  try {
    m_service->setChain(m_language, rest);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("tts_voice_picker.remove"));
  }
  reloadChain();
}

// Stores an empty chain. reloadChain() counts that as no order of the user's own, so the reset
// button goes away and the rows show what chainFor() gives in that case.
void TtsVoicePickerScreen::resetChain() {
  try {
    m_service->setChain(m_language, {});
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("tts_voice_picker.reset"));
  }
  reloadChain();
}

QString TtsVoicePickerScreen::engineLabel(TtsEngineKind kind) const {
  const AppLocalizations& t = AppLocalizations::of(this);
  // There is no default case, so a compiler can warn when a new engine kind is added without a
  // label. The empty string after the switch is for a value outside the enum.
  switch (kind) {
    case TtsEngineKind::system: return t.text(tx::settingsTtsEngineSystem);
    case TtsEngineKind::neural: return t.text(tx::settingsTtsEngineNeural);
    case TtsEngineKind::backend: return t.text(tx::settingsTtsEngineCloud);
  }
  return {};
}

// An entry without a voice is named after its engine's default. Otherwise the id is looked up in
// the loaded voices, and an id not found there, such as that of a voice since removed, is shown as
// it is so that the row still has a name to be told apart by.
QString TtsVoicePickerScreen::voiceNameFor(const TtsChainEntry& entry) const {
  const AppLocalizations& t = AppLocalizations::of(this);
  if (!entry.voiceId)
    return entry.kind == TtsEngineKind::system ? t.text(tx::settingsTtsSystemDefaultVoice)
                                               : t.text(tx::settingsTtsDefaultEngineVoice, engineLabel(entry.kind));
  const QList<TtsVoice>& voices = entry.kind == TtsEngineKind::neural ? m_neuralVoices : m_systemVoices;
  for (const TtsVoice& v : voices)
    if (v.id == *entry.voiceId) return v.name;
  return *entry.voiceId;
}

// A blank field, or one holding just spaces, falls back to a fixed word, so a test has something
// to say.
QString TtsVoicePickerScreen::utterance() const {
  const QString text = m_testText.trimmed();
  return text.isEmpty() ? QStringLiteral("Halvix") : text;
}

// Hands the service a language and leaves the engine and voice to it, whereas testVoice() names
// both. It is therefore the test of the chain as set up, not of a single voice.
QCoro::Task<bool> TtsVoicePickerScreen::testCurrentSetup() {
  const QPointer<TtsVoicePickerScreen> self(this);
  co_await m_service->stop();
  if (!self) co_return false;
  const QString text = utterance();
  const std::optional<QString> language = m_language;
  co_return co_await m_service->speakFor(text, language);
}

// Tries one voice per engine, not the whole list: the first neural one and one system voice, so
// two at the most. With 3 neural and 40 system voices it still speaks twice.
QCoro::Task<> TtsVoicePickerScreen::testAllEngines() {
  const QPointer<TtsVoicePickerScreen> self(this);
  QList<std::pair<TtsVoice, TtsEngineKind>> candidates;
  if (!m_neuralVoices.isEmpty()) candidates.append({m_neuralVoices.first(), TtsEngineKind::neural});
  // A natural system voice is preferred; the first of the list stands in when none is natural.
  const auto natural = std::find_if(m_systemVoices.begin(), m_systemVoices.end(), [](const TtsVoice& v) { return v.natural; });
  if (natural != m_systemVoices.end())
    candidates.append({*natural, TtsEngineKind::system});
  else if (!m_systemVoices.isEmpty())
    candidates.append({m_systemVoices.first(), TtsEngineKind::system});
  if (candidates.isEmpty()) {
    HalvixSnackbar::show(this, AppLocalizations::of(this).text(tx::settingsTtsNoVoicesToTest));
    co_return;
  }
  // The check at the head of the loop covers the pause of the round before, so closing the page
  // during the pause ends the test. What speakWith() returns is dropped, so a voice that reports
  // false does not keep the next from being tried.
  for (const auto& [voice, kind] : candidates) {
    if (!self) co_return;
    co_await m_service->stop();
    if (!self) co_return;
    const QString text = utterance();
    const std::optional<QString> voiceId = voice.id;
    const QString locale = voice.locale;
    const TtsEngineKind engine = kind;
    (void)co_await m_service->speakWith(engine, text, locale, voiceId);
    if (!self) co_return;
    co_await delay(kTestAllPause);
  }
}

void TtsVoicePickerScreen::setShowAllSystemVoices(bool on) {
  m_showAllSystem = on;
  // m_systemBody is set only for a body that has the switch. Without one there is no place to add
  // or take away rows, so the cards are built from the new setting instead.
  if (m_loading || !m_systemBody) {
    renderVoiceCards();
    return;
  }
  // Only the robotic voices come or go, below the switch: the rest of the
  // open card stays as it is.
  if (m_showAllSwitch) m_showAllSwitch->setValue(on);
  if (on) {
    showRoboticVoices();
  } else if (QWidget* list = m_voiceList) {
    // Has to come before the list leaves the layout. Taking it out can change the scroll range,
    // which calls makeVoicesNearView(); with m_voiceList already null that returns at once and
    // makes no rows in a list about to be deleted. The local `list` was taken beforehand because
    // this clears the member.
    forgetVoiceRows();
    m_systemBody->layout()->removeWidget(list);
    // deleteLater() waits for the event loop, so the list is hidden now to be gone from the
    // picture at once.
    list->hide();
    list->deleteLater();
  }
}

// Sets both states and then rebuilds a single time.
void TtsVoicePickerScreen::setVoiceCardsOpen(bool neural, bool system) {
  m_neuralOpen = neural;
  m_systemOpen = system;
  renderVoiceCards();
}

// Opens the model page for speech voices and loads again when it returns, so voices added there
// show up. load() keeps the language already picked.
void TtsVoicePickerScreen::downloadMore() {
  const QPointer<TtsVoicePickerScreen> self(this);
  fireAndForget(
      [](QPointer<TtsVoicePickerScreen> screen) -> QCoro::Task<> {
        // Named locals live in the coroutine's frame across the await. The page is likewise passed
        // as a parameter and not captured: captures belong to the lambda object, a temporary that
        // is gone once this statement ends, while parameters are moved into the frame.
        const QString slot = QStringLiteral("tts");
        const QList<ModelTask> extra;
        const OnDeviceModelPicker picker;
        co_await openOnDeviceModels(screen, ModelTask::tts, slot, extra, picker);
        if (screen) co_await screen->load();
      }(self),
      QStringLiteral("tts_voice_picker.download"));
}

// To be called whenever the voice cards are taken down; these pointers would otherwise lead
// showRoboticVoices() and the scroll handlers to widgets on their way out.
void TtsVoicePickerScreen::forgetVoiceCards() {
  m_systemBody = nullptr;
  m_showAllSwitch = nullptr;
  forgetVoiceRows();
}

void TtsVoicePickerScreen::forgetVoiceRows() {
  // A new picture makes at least as many voices as the last one showed: the
  // place the page was scrolled to stays.
  m_voicesShown = qMax(m_voicesShown, m_voicesMade);
  // The count above had to be taken first, as the reset below sets it to zero. After 96 rows
  // m_voicesShown is 96, and the next list starts with 96 again where it has that many. Calling
  // this twice does no harm: the second time compares 96 with 0.
  m_voiceList = nullptr;
  m_voicesToMake.clear();
  m_voicesMade = 0;
}

void TtsVoicePickerScreen::renderVoiceCards() {
  // The position is read while the first card is still in the column, since the new cards must go
  // to the same place. Without a card there is no position, and the whole page is rendered.
  const int at = m_voiceCards.isEmpty() ? -1 : m_column->indexOf(m_voiceCards.first());
  if (m_loading || at < 0) {
    render();
    return;
  }
  // Only the voice cards change: the test and order cards above keep their
  // widgets, and the cards are made again in their order, so their controls
  // keep their place in the Tab order (the row below them takes no focus).
  for (const QPointer<QWidget>& card : std::as_const(m_voiceCards)) {
    if (!card) continue;
    // This can run from a callback of a control inside the card, such as its opening header.
    // Hiding and deleteLater() let that callback return before its widget is destroyed.
    m_column->removeWidget(card);
    card->hide();
    card->deleteLater();
  }
  m_voiceCards.clear();
  forgetVoiceCards();
  // Counts up from the old position: with the first card at index 4, the neural card goes to 4 and
  // the system card to 5. Without neural voices the system card takes 4 itself.
  int next = at;
  if (!m_neuralVoices.isEmpty()) {
    QWidget* neural = neuralCard();
    m_column->insertWidget(next++, neural);
    m_voiceCards << neural;
  }
  QWidget* system = systemCard();
  m_column->insertWidget(next, system);
  m_voiceCards << system;
}

void TtsVoicePickerScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // The chain list is named as the widget to keep, since it belongs to the page and chainCard()
  // uses it again.
  voice_page::clear(m_column, {m_chainList});
  // The next row builds a fresh look, which is how changed colours and texts reach the rows.
  // renderVoiceCards() leaves the look alone, as neither changes when a card opens.
  m_rowLook.reset();
  m_voiceCards.clear();
  // Done before new cards are added, so a scroll signal in the middle of the rebuild finds no list
  // to fill.
  forgetVoiceCards();
  if (m_loading) {
    voice_page::showSpinner(m_column, QStringLiteral("tts-loading"));
    return;
  }
  m_column->addWidget(testCard());
  m_column->addWidget(chainCard());
  const QPointer<TtsVoicePickerScreen> self(this);
  auto* download = new HalvixButton(t.text(tx::settingsTtsDownloadVoicesLanguages), [self] {
    if (self) self->downloadMore();
  }, HalvixButtonVariant::secondary);
  download->setObjectName(QStringLiteral("tts-download"));
  download->setIcon(use_ai_parts::buttonIcon(QStringLiteral("download"), 16, c.text));
  m_column->addWidget(download, 0, Qt::AlignLeft);
  m_column->addWidget(use_ai_parts::cardRow(QStringLiteral("forum"), t.text(tx::settingsVoiceNaturalSpeech),
                                            t.text(tx::settingsTtsNaturalSpeechSubtitle), [self] {
    if (self) PageOpener::screen(self, QStringLiteral("SpeechEventsSettingsScreen"), QStringLiteral("SpeechEventsSettingsScreen"));
  }, QStringLiteral("tts-speech-events")));
  // Left out when there are no neural voices, while the system card is made regardless because it
  // holds the device default. m_voiceCards keeps the order of the column: renderVoiceCards() takes
  // the first one's index as the place for both.
  if (!m_neuralVoices.isEmpty()) {
    QWidget* neural = neuralCard();
    m_column->addWidget(neural);
    m_voiceCards << neural;
  }
  QWidget* system = systemCard();
  m_column->addWidget(system);
  m_voiceCards << system;
  m_column->addWidget(cloudRow());
  // Takes up the spare height, so a short page keeps its cards at the top.
  m_column->addStretch(1);
}

QWidget* TtsVoicePickerScreen::testCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* inner = new QWidget;
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  col->addWidget(use_ai_parts::text(t.text(tx::settingsVoiceTestHeader), 12, 700, c.textMuted, QStringLiteral("tts-test-header")));
  HalvixTextFieldOptions options;
  options.label = t.text(tx::settingsTtsTestTextLabel);
  options.hint = t.text(tx::settingsTtsTestTextHint);
  options.maxLines = 2;
  auto* field = new HalvixTextField(options);
  field->setObjectName(QStringLiteral("tts-test-text"));
  // The text lives in m_testText because this field is thrown away by each render(). It is filled
  // in before the change handler is set, so that filling does not come back as an edit.
  field->setText(m_testText);
  const QPointer<TtsVoicePickerScreen> self(this);
  field->setOnChanged([self](const QString& text) {
    if (self) self->m_testText = text;
  });
  col->addWidget(field);
  voice_page::TestRow row;
  row.codes = m_languages;
  row.current = m_language;
  row.pick = [self](const QString& code) { self->setLanguage(code); };
  row.test = [self] { return self->testCurrentSetup(); };
  row.languageName = QStringLiteral("tts-language");
  row.testName = QStringLiteral("tts-test");
  row.task = QStringLiteral("tts_voice_picker.test");
  // Without a language there is no chain to test, as after a first load that failed.
  row.testEnabled = !m_language.isEmpty();
  QHBoxLayout* line = voice_page::testRow(this, std::move(row));
  col->addLayout(line);
  auto* all = new HalvixButton(t.text(tx::settingsTtsTestAllVoices), [self] {
    if (self) fireAndForget(self->testAllEngines(), QStringLiteral("tts_voice_picker.test_all"));
  }, HalvixButtonVariant::secondary);
  all->setObjectName(QStringLiteral("tts-test-all"));
  all->setIcon(use_ai_parts::buttonIcon(QStringLiteral("playlist_play"), 16, c.text));
  col->addWidget(all, 0, Qt::AlignLeft);
  col->addWidget(voice_page::label(t.text(tx::settingsTtsTestHelp), 12, 400, c.textMuted, QStringLiteral("tts-test-help")));
  return voice_page::card(inner, QStringLiteral("tts-test-card"));
}

QWidget* TtsVoicePickerScreen::chainCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QString upper = m_language.toUpper();
  auto* inner = new QWidget;
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  auto* head = new QHBoxLayout;
  head->addWidget(use_ai_parts::text(t.text(tx::settingsTtsVoiceOrderLabel, upper), 12, 700, c.textMuted,
                                     QStringLiteral("tts-chain-header")), 1);
  const QPointer<TtsVoicePickerScreen> self(this);
  // Offered only when a chain is stored for this language; otherwise there is nothing to go back
  // from.
  if (m_hasCustomChain) {
    auto* reset = new HalvixButton(t.text(tx::settingsTtsReset), [self] {
      if (self) self->resetChain();
    }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
    reset->setObjectName(QStringLiteral("tts-chain-reset"));
    head->addWidget(reset);
  }
  col->addLayout(head);
  col->addWidget(voice_page::label(t.text(tx::settingsTtsVoiceOrderHelp, upper), 12, 400, c.textMuted,
                                   QStringLiteral("tts-chain-help")));
  QList<HalvixReorderableList::Row> rows;
  for (int i = 0; i < m_chain.size(); ++i) {
    // A copy, because the remove button's callback keeps it for later, when m_chain may have been
    // replaced by a reload.
    const TtsChainEntry entry = m_chain[i];
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 6, 4, 6);
    line->setSpacing(8);
    auto* handle = new HalvixDragHandle;
    const QString name = voiceNameFor(entry);
    handle->setRowLabel(name);
    line->addWidget(handle);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = use_ai_parts::text(name, 13.5, 600, c.text, QStringLiteral("tts-chain-name"));
    title->setWordWrap(false);
    texts->addWidget(title);
    // The index doubles as the fallback's number: entry 0 is the primary one, entry 1 is fallback
    // 1, entry 2 is fallback 2.
    texts->addWidget(use_ai_parts::text(i == 0 ? t.text(tx::settingsTtsChainPrimary, engineLabel(entry.kind))
                                               : t.text(tx::settingsTtsChainFallback, engineLabel(entry.kind), i),
                                        11.5, 400, c.textMuted, QStringLiteral("tts-chain-role")));
    line->addLayout(texts, 1);
    // The last remaining entry gets no remove button, so the buttons cannot empty a chain down
    // from one entry.
    if (m_chain.size() >= 2)
      line->addWidget(ttsIconButton(QStringLiteral("close"), c.textMuted, t.text(tx::settingsTtsRemoveFromLanguage),
                                    QStringLiteral("tts-chain-remove"), [self, entry] {
        if (self) self->removeChainEntry(entry);
      }));
    // Begins with the position, so two equal entries still get different keys. An entry without a
    // voice id simply ends in the slash.
    const QString key = QString::number(i) + u'/' + TtsEngineKinds::name(entry.kind) + u'/' + entry.voiceId.value_or(QString());
    rows.append({key, row, handle});
  }
  // Adding the list to this layout moves it from the page, or from the card before, into the new
  // one. It has to be shown explicitly because the constructor hid it.
  col->addWidget(m_chainList);
  m_chainList->show();
  m_chainList->setRows(rows);
  return voice_page::card(inner, QStringLiteral("tts-chain-card"));
}

QWidget* TtsVoicePickerScreen::voiceRow(const TtsVoice& voice, TtsEngineKind kind) {
  const AppLocalizations& t = AppLocalizations::of(this);
  // Fonts, tinted glyphs and translated texts are made for the first row and shared by those after
  // it, so a long list does not load the same icon once per voice.
  if (!m_rowLook) {
    const HalvixColors c = hv(this);
    auto look = std::make_shared<TtsVoiceRowLook>();
    look->nameFont = HalvixPaint::font(QStringLiteral("Inter"), 600, 13.5);
    look->factFont = HalvixPaint::font(QStringLiteral("Inter"), 400, 11.5);
    look->pillFont = HalvixPaint::font(QStringLiteral("Inter"), 700, 10.5);
    look->nameColor = c.text;
    look->factColor = c.textMuted;
    look->pillColor = c.accent;
    look->pillFill = voice_page::tint(c.accent, 0.14);
    look->primaryMark = use_ai_parts::glyph(QStringLiteral("check_circle"), 20, c.success);
    look->voiceMark = use_ai_parts::glyph(QStringLiteral("record_voice_over"), 20, c.accent);
    look->play = use_ai_parts::buttonIcon(QStringLiteral("play_arrow"), 18, c.primary);
    look->playTip = t.text(tx::settingsTtsTestThisVoice);
    look->robotic = t.text(tx::settingsTtsRobotic);
    m_rowLook = std::move(look);
  }
  const QPointer<TtsVoicePickerScreen> self(this);
  auto* play = new QToolButton;
  play->setAutoRaise(true);
  play->setIcon(m_rowLook->play);
  play->setToolTip(m_rowLook->playTip);
  play->setAccessibleName(m_rowLook->playTip);
  play->setObjectName(QStringLiteral("tts-voice-play"));
  // The voice is captured by value, since the lists it came from are replaced by load(). The
  // button accepts its own mouse events, so pressing it does not reach the row and choose the
  // voice.
  connect(play, &QToolButton::clicked, play, [self, voice, kind] {
    if (!self) return;
    QCoro::Task<bool> speech = self->testVoice(voice, kind);
    fireAndForget(voice_page::heard(std::move(speech)), QStringLiteral("tts_voice_picker.test_voice"));
  });
  // Whether the voice is primary is settled when the row is made. The mark moves to another row
  // because choose() ends in a full render(). A voice without a gender passes an empty string,
  // which leaves the pill out.
  auto* row = new TtsVoiceRow(m_rowLook, voice, isPrimary(kind, voice.id), voice.gender ? genderLabel(*voice.gender, t) : QString(),
                              play, [self, voice, kind] {
                                if (self) self->choose(voice, kind);
                              });
  // The engine is part of the name, so a neural and a system voice with the same id remain
  // distinct.
  row->setObjectName(QStringLiteral("tts-voice:") + TtsEngineKinds::name(kind) + u':' + voice.id);
  return row;
}

QWidget* TtsVoicePickerScreen::neuralCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const QPointer<TtsVoicePickerScreen> self(this);
  return voice_page::collapsible(
      t.text(tx::settingsTtsNeuralVoicesTitle), t.text(tx::settingsTtsNeuralDownloaded, m_neuralVoices.size()),
      [this] {
        auto* body = new QWidget;
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(2);
        for (const TtsVoice& v : m_neuralVoices) col->addWidget(voiceRow(v, TtsEngineKind::neural));
        return body;
      },
      QStringLiteral("tts-neural-card"), m_neuralOpen, [self](bool open) {
        // The open state is kept in the page, not in the card, because the card is replaced right
        // here and its successor is built from that member.
        if (!self) return;
        self->m_neuralOpen = open;
        self->renderVoiceCards();
      });
}

QWidget* TtsVoicePickerScreen::systemCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  // Splits the voices for the subtitle: of 40 with 12 natural ones, 28 are counted as more. The
  // second part is added only when there are such voices, and the same number decides below
  // whether the switch appears.
  const qsizetype natural = std::count_if(m_systemVoices.begin(), m_systemVoices.end(), [](const TtsVoice& v) { return v.natural; });
  const qsizetype others = m_systemVoices.size() - natural;
  QString subtitle = t.text(tx::settingsTtsSystemNaturalCount, natural);
  if (others > 0) subtitle += t.text(tx::settingsTtsSystemMoreCount, others);
  const QPointer<TtsVoicePickerScreen> self(this);
  return voice_page::collapsible(
      t.text(tx::settingsTtsSystemVoicesTitle), subtitle,
      [this, others] {
        const AppLocalizations& tt = AppLocalizations::of(this);
        const HalvixColors c = hv(this);
        const QPointer<TtsVoicePickerScreen> me(this);
        auto* body = new QWidget;
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(2);
        const bool primary = isPrimary(TtsEngineKind::system, std::nullopt);
        // The device default is a row made of labels in a frame, not a TtsVoiceRow, as it has no
        // voice behind it and no play button.
        auto* deviceDefault = new TtsVoiceRowFrame([me] {
          if (me) me->chooseSystemDefault();
        });
        deviceDefault->setObjectName(QStringLiteral("tts-system-default"));
        auto* line = new QHBoxLayout(deviceDefault);
        line->setContentsMargins(4, 6, 4, 6);
        line->setSpacing(10);
        line->addWidget(use_ai_parts::icon(primary ? QStringLiteral("check_circle") : QStringLiteral("star"), 20,
                                           primary ? c.success : c.accent));
        auto* texts = new QVBoxLayout;
        texts->addWidget(use_ai_parts::text(tt.text(tx::settingsTtsSystemDeviceDefault), 13.5, 600, c.text));
        texts->addWidget(use_ai_parts::text(tt.text(tx::settingsTtsSystemDeviceDefaultSubtitle), 11.5, 400, c.textMuted));
        line->addLayout(texts, 1);
        col->addWidget(deviceDefault);
        // Leaves before the switch is made, so m_systemBody stays unset and there is nothing for
        // showRoboticVoices() to fill.
        if (m_systemVoices.isEmpty()) {
          col->addWidget(voice_page::label(tt.text(tx::settingsTtsNoExtraVoices), 12, 400, c.textMuted,
                                           QStringLiteral("tts-no-system-voices")));
          return body;
        }
        for (const TtsVoice& v : m_systemVoices)
          if (v.natural) col->addWidget(voiceRow(v, TtsEngineKind::system));
        if (others > 0) {
          auto* switchRow = new QWidget;
          auto* sl = new QHBoxLayout(switchRow);
          sl->setContentsMargins(4, 6, 4, 6);
          auto* st = new QVBoxLayout;
          st->addWidget(use_ai_parts::text(tt.text(tx::settingsTtsShowAllSystemVoices), 13.5, 600, c.text));
          st->addWidget(use_ai_parts::text(tt.text(tx::settingsTtsRoboticCount, others), 11.5, 400, c.textMuted,
                                           QStringLiteral("tts-robotic-count")));
          sl->addLayout(st, 1);
          auto* toggle = new HalvixSwitch(m_showAllSystem, [me](bool on) {
            if (me) me->setShowAllSystemVoices(on);
          });
          toggle->setObjectName(QStringLiteral("tts-show-all-system"));
          toggle->setAccessibleName(tt.text(tx::settingsTtsShowAllSystemVoices));
          sl->addWidget(toggle);
          col->addWidget(switchRow);
          // Both must be set before showRoboticVoices(), which gives up without a body. The
          // switch's row is already in the layout at this point, so the list added next comes
          // below it.
          m_systemBody = body;
          m_showAllSwitch = toggle;
          if (m_showAllSystem) showRoboticVoices();
        }
        return body;
      },
      QStringLiteral("tts-system-card"), m_systemOpen, [self](bool open) {
        if (!self) return;
        self->m_systemOpen = open;
        self->renderVoiceCards();
      });
}

void TtsVoicePickerScreen::showRoboticVoices() {
  // A second call while the list exists does nothing, so the voices are not queued twice.
  if (!m_systemBody || m_voiceList) return;
  auto* list = new QWidget(m_systemBody);
  list->setObjectName(QStringLiteral("tts-robotic-voices"));
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(2);
  m_systemBody->layout()->addWidget(list);
  for (const TtsVoice& v : m_systemVoices)
    if (!v.natural) m_voicesToMake.append(v);
  // Set before the first step, as makeVoiceStep() returns without a list. One step is made
  // whatever m_voicesShown says; the loop then catches up with the earlier picture. For 100 voices
  // with 96 shown before, that is three steps of 32.
  m_voiceList = list;
  makeVoiceStep();
  while (m_voicesMade < qMin(m_voicesShown, m_voicesToMake.size())) makeVoiceStep();
  // Shown with its rows at once, in the frame the switch turns in.
  if (m_systemBody->isVisible()) list->show();
}

void TtsVoicePickerScreen::makeVoiceStep() {
  // About two screens of rows at the window's usual height.
  constexpr qsizetype step = 32;
  if (!m_voiceList) return;
  auto* rows = static_cast<QVBoxLayout*>(m_voiceList->layout());
  // The last step is shorter: with 64 of 70 rows made it ends at 70 and adds 6. m_voicesMade is
  // both the count and the index of the next voice, so a later call goes on where this one
  // stopped.
  const qsizetype end = qMin(m_voicesToMake.size(), m_voicesMade + step);
  for (; m_voicesMade < end; ++m_voicesMade) rows->addWidget(voiceRow(m_voicesToMake[m_voicesMade], TtsEngineKind::system));
}

void TtsVoicePickerScreen::makeVoicesNearView() {
  if (!m_voiceList || m_voicesMade >= m_voicesToMake.size()) return;
  const QWidget* viewport = m_scroll->viewport();
  // The list's lower edge as seen from the viewport, so it shrinks as the user scrolls down. With
  // a viewport 800 high, a step is made once the edge is above 1200, half a view before the user
  // would reach the end.
  const int listEnd = m_voiceList->mapTo(viewport, QPoint(0, m_voiceList->height())).y();
  if (listEnd < viewport->height() * 3 / 2) makeVoiceStep();
}

QWidget* TtsVoicePickerScreen::cloudRow() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QString title;
  QString note;
  // Takes title and note from the engine's own description, with the general description standing
  // in for a missing note. Both texts stay empty if no such engine is described.
  for (const TtsEngineDescriptor& d : describeAllTtsEngines())
    if (d.kind == TtsEngineKind::backend) {
      title = d.title;
      note = d.note.value_or(d.description);
    }
  auto* inner = new QWidget;
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  col->addWidget(use_ai_parts::text(t.text(tx::settingsTtsCloudHeader), 12, 700, c.textMuted, QStringLiteral("tts-cloud-header")));
  auto* line = new QHBoxLayout;
  line->addWidget(use_ai_parts::icon(QStringLiteral("cloud"), 20, c.textMuted), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->addWidget(voice_page::label(title, 13.5, 600, c.textMuted, QStringLiteral("tts-cloud-title")));
  texts->addWidget(voice_page::label(note, 12, 400, c.textMuted, QStringLiteral("tts-cloud-note")));
  line->addLayout(texts, 1);
  col->addLayout(line);
  QWidget* card = voice_page::card(inner, QStringLiteral("tts-cloud-row"));
  // The card just informs: disabling it greys it and keeps it, with everything in it, out of the
  // Tab order.
  card->setEnabled(false);
  return card;
}
