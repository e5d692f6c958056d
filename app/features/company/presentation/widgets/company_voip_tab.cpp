#include "features/company/presentation/widgets/company_voip_tab.h"

#include "features/company/presentation/controller/company_controller.h"
#include "features/company/presentation/screens/company_screen.h"
#include "features/company/presentation/widgets/company_call_labels.h"
#include "features/company/presentation/widgets/company_dial_now_section.h"
#include "features/company/presentation/widgets/company_text.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/design_system/widgets/halvix_phone_field.h"
#include "core/runtime/async.h"
#include "core/shared/services/message_service.h"
#include "l10n/keys/ext.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Out of the tab at once (a search of the tab no longer finds it), deleted
// when the event loop next turns.
void voipDiscard(QWidget* widget) {
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

QIcon voipIcon(const char* asset, const QColor& color, int size = 18) {
  return QIcon(HalvixGlyphs::svg(QStringLiteral("assets/icons/") + QString::fromLatin1(asset) + QStringLiteral(".svg"),
                                 size, color));
}

// Small, bold, spaced capitals in the muted colour.
QLabel* voipSectionLabel(const QString& text, const QColor& color) {
  auto* label = companyText(text, color, 11, true);
  QFont f = label->font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
  label->setFont(f);
  label->setContentsMargins(4, 16, 4, 8);
  return label;
}

// Text cut to `maxLines` lines at its width, the last one ending in "…".
class VoipElidedText : public QWidget {
public:
  VoipElidedText(QString text, int maxLines, const QColor& color, qreal points, bool bold = false)
      : m_text(std::move(text)), m_maxLines(maxLines), m_color(color) {
    QFont f = font();
    f.setPointSizeF(points);
    f.setBold(bold);
    setFont(f);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setProperty("fullText", m_text);
    setFixedHeight(lineCount() * fontMetrics().lineSpacing() + 2);
  }
  QSize sizeHint() const override { return {200, height()}; }
  QSize minimumSizeHint() const override { return {40, height()}; }

protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    const int h = lineCount() * fontMetrics().lineSpacing() + 2;
    if (h != height()) setFixedHeight(h);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(m_color);
    const QStringList lines = shownLines();
    const int step = fontMetrics().lineSpacing();
    const Qt::Alignment align = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    // A text written left to right (a title or message typed in English)
    // keeps its own order on a right-to-left page.
    const bool ltr = m_leftToRight || !m_text.isRightToLeft();
    const int flags = int(align | Qt::AlignVCenter) | (ltr ? int(Qt::TextForceLeftToRight) : 0);
    for (int i = 0; i < lines.size(); ++i) p.drawText(QRect(0, i * step, width(), step), flags, lines.at(i));
  }

private:
  int lineCount() const { return std::max<int>(1, int(shownLines().size())); }
  QStringList shownLines() const {
    const int w = std::max(1, width());
    const QFontMetrics fm = fontMetrics();
    QStringList out;
    QTextLayout layout(m_text, font());
    layout.beginLayout();
    for (;;) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(w);
      if (int(out.size()) == m_maxLines - 1) {
        out.append(fm.elidedText(m_text.mid(line.textStart()).simplified(), Qt::ElideRight, w));
        break;
      }
      out.append(m_text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return out;
  }

public:
  // Phone numbers read left to right on every page.
  void setLeftToRight(bool on) { m_leftToRight = on; }

private:
  QString m_text;
  int m_maxLines;
  QColor m_color;
  bool m_leftToRight = false;
};

// A request's status as a tinted pill.
class VoipStatusPill : public QWidget {
public:
  explicit VoipStatusPill(OutboundStatus status) : m_status(status) {
    QFont f = font();
    f.setPointSizeF(12);
    f.setBold(true);
    setFont(f);
    setProperty("status", CompanyWire::name(status));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QString text() const { return OutboundStatusText::label(m_status, AppLocalizations::of(this)); }
  QSize sizeHint() const override {
    const QFontMetrics fm = fontMetrics();
    return {fm.horizontalAdvance(text()) + 20, fm.height() + 10};
  }

protected:
  void paintEvent(QPaintEvent*) override {
    const QColor tone = OutboundStatusText::color(m_status, hv(this));
    QColor fill = tone;
    fill.setAlphaF(0.14);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(tone);
    p.drawText(rect(), Qt::AlignCenter, text());
  }

private:
  OutboundStatus m_status;
};

// One called number: a check or an error mark, the number, and how it went.
QWidget* voipResultRow(const CallResult& result, const HalvixColors& c) {
  const bool failed = result.state.compare(QLatin1String("failed"), Qt::CaseInsensitive) == 0;
  const QColor tone = failed ? c.alert : c.success;
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("company-outbound-result"));
  row->setProperty("failed", failed);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 2, 0, 2);
  line->setSpacing(8);
  auto* mark = new QLabel;
  mark->setObjectName(QStringLiteral("company-outbound-result-icon"));
  mark->setProperty("glyph", failed ? QStringLiteral("error") : QStringLiteral("check-circle"));
  mark->setPixmap(HalvixGlyphs::pixmap(failed ? HalvixGlyph::error : HalvixGlyph::checkCircle, 16, tone,
                                       row->devicePixelRatioF()));
  mark->setFixedSize(16, 16);
  line->addWidget(mark);
  auto* number = new VoipElidedText(result.number, 1, c.text, 12);
  number->setObjectName(QStringLiteral("company-outbound-result-number"));
  number->setLeftToRight(true);
  line->addWidget(number, 1);
  auto* how = companyText(result.disposition.value_or(result.state), tone, 12);
  how->setWordWrap(false);
  how->setObjectName(QStringLiteral("company-outbound-result-state"));
  how->setProperty("tone", tone);
  line->addWidget(how);
  return row;
}

// One request: title, mode and target count, status, message, results,
// and a launch button for a draft when the viewer may launch.
QWidget* voipOutboundCard(const OutboundRequest& request, bool canLaunch, const std::function<void()>& launch,
                          const AppLocalizations& t, const HalvixColors& c) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  auto* title = new VoipElidedText(request.title, 1, c.text, 14, true);
  title->setObjectName(QStringLiteral("company-outbound-title"));
  names->addWidget(title);
  auto* subtitle =
      companyText(t.text(tx::extCompanyOutboundTargets, request.targetCount(), CallModeText::label(request.mode, t)), c.textMuted, 12);
  subtitle->setObjectName(QStringLiteral("company-outbound-subtitle"));
  names->addWidget(subtitle);
  top->addLayout(names, 1);
  auto* pill = new VoipStatusPill(request.status);
  pill->setObjectName(QStringLiteral("company-outbound-status"));
  top->addWidget(pill, 0, Qt::AlignTop);
  column->addLayout(top);
  if (!request.message.isEmpty()) {
    auto* message = new VoipElidedText(request.message, 2, c.text, 13);
    message->setObjectName(QStringLiteral("company-outbound-message"));
    column->addWidget(message);
  }
  for (const CallResult& result : request.results) column->addWidget(voipResultRow(result, c));
  if (canLaunch && request.status == OutboundStatus::draft) {
    auto* button = new HalvixButton(t.text(tx::extCompanyLaunch), launch, HalvixButtonVariant::primary, HalvixButtonSize::sm);
    button->setIcon(voipIcon("call", c.onPrimary));
    button->setObjectName(QStringLiteral("company-outbound-launch-") + request.id);
    column->addWidget(button, 0, Qt::AlignLeading);
  }
  auto* card = new HvSurface(content);
  card->setObjectName(QStringLiteral("company-outbound-") + request.id);
  return card;
}

// A call mode to choose: the radio, the mode's name over what it does.
class VoipModeOption : public QWidget {
public:
  VoipModeOption(CallMode mode, CallMode selected, std::function<void(CallMode)> onSelect)
      : m_mode(mode), m_onSelect(std::move(onSelect)) {
    const AppLocalizations& t = AppLocalizations::of(this);
    const HalvixColors c = hv(this);
    setObjectName(QStringLiteral("company-voip-mode-") + CompanyWire::name(mode));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 6, 8, 6);
    row->setSpacing(10);
    m_radio = new HalvixRadio(int(mode), int(selected), [this](const QVariant&) { choose(); });
    m_radio->setLabel(CallModeText::label(mode, t));
    row->addWidget(m_radio, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = companyText(CallModeText::label(mode, t), c.text, 14);
    QFont f = name->font();
    f.setWeight(QFont::DemiBold);
    name->setFont(f);
    texts->addWidget(name);
    texts->addWidget(companyText(CallModeText::blurb(mode, t), c.textMuted, 12));
    row->addLayout(texts, 1);
  }
  void setSelected(CallMode selected) { m_radio->setGroupValue(int(selected)); }
  bool isSelected() const { return m_radio->isSelected(); }

protected:
  void mouseReleaseEvent(QMouseEvent*) override { choose(); }

private:
  void choose() {
    if (m_onSelect) m_onSelect(m_mode);
  }
  CallMode m_mode;
  std::function<void(CallMode)> m_onSelect;
  HalvixRadio* m_radio;
};

}  // namespace

// One person to call: the phone number with its country, a name and a
// context for the call, in a rounded box; a close button while there are
// other rows.
class VoipTargetEditor : public QWidget {
public:
  explicit VoipTargetEditor(std::function<void(VoipTargetEditor*)> onRemove) : m_onRemove(std::move(onRemove)) {
    const AppLocalizations& t = AppLocalizations::of(this);
    const HalvixColors c = hv(this);
    setObjectName(QStringLiteral("company-voip-target"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    m_number = new HalvixTextValue(QString(), this);
    HalvixPhoneField::Options phone;
    phone.mobileRequired = false;
    m_phone = new HalvixPhoneField(m_number, phone);
    m_phone->setObjectName(QStringLiteral("company-voip-target-number"));
    m_phone->nationalInput()->setProperty("autofillHints", QStringList{QStringLiteral("telephoneNumber")});
    top->addWidget(m_phone, 1);
    HalvixIconButtonOptions close;
    close.asset = QStringLiteral("assets/icons/close.svg");
    close.tooltip = t.text(tx::extCompanyRemove);
    close.size = 36;
    close.onPressed = [this] {
      if (m_onRemove) m_onRemove(this);
    };
    m_remove = new HalvixIconButton(close);
    m_remove->setObjectName(QStringLiteral("company-voip-target-remove"));
    top->addWidget(m_remove, 0, Qt::AlignTop);
    column->addLayout(top);
    HalvixTextField::Options name;
    name.hint = t.text(tx::extCompanyNameOptional);
    name.prefixIcon = voipIcon("person", c.textMuted);
    m_name = new HalvixTextField(name);
    m_name->setObjectName(QStringLiteral("company-voip-target-name"));
    column->addWidget(m_name);
    HalvixTextField::Options context;
    context.hint = t.text(tx::extCompanyContextOptional);
    context.prefixIcon = voipIcon("file", c.textMuted);
    m_context = new HalvixTextField(context);
    m_context->setObjectName(QStringLiteral("company-voip-target-context"));
    column->addWidget(m_context);
  }

  HalvixTextValue* number() const { return m_number; }
  CompanyVoipTab::RowTexts texts() const { return {m_number->value(), m_name->text(), m_context->text()}; }
  void setRemovable(bool removable) { m_remove->setVisible(removable); }
  bool isRemovable() const { return !m_remove->isHidden(); }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.border, 1));
    p.setBrush(c.surfaceAlt);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }

private:
  std::function<void(VoipTargetEditor*)> m_onRemove;
  HalvixTextValue* m_number;
  HalvixPhoneField* m_phone;
  HalvixIconButton* m_remove;
  HalvixTextField* m_name;
  HalvixTextField* m_context;
};

void CompanyVoipTab::install() {
  CompanyTabs::setBuilder(CompanyTab::voip, [](CompanyController* controller) -> QWidget* {
    return new CompanyVoipTab(controller);
  });
}

CompanyVoipTab::CompanyVoipTab(CompanyController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
  setObjectName(QStringLiteral("company-voip"));
  m_scroll = new QScrollArea;
  m_scroll->setObjectName(QStringLiteral("company-voip-list"));
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->viewport()->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scroll);
  if (controller) connect(controller, &ChangeNotifier::changed, this, [this] { refreshFromController(); });
  rebuild();
}

CompanyVoipTab::~CompanyVoipTab() = default;

std::optional<CompanyCallTarget> CompanyVoipTab::targetOf(const RowTexts& row) {
  const QString number = row.number.trimmed();
  if (number.isEmpty()) return std::nullopt;
  CompanyCallTarget target;
  target.number = number;
  const QString name = row.name.trimmed();
  const QString context = row.context.trimmed();
  if (!name.isEmpty()) target.name = name;
  if (!context.isEmpty()) target.data = context;
  return target;
}

bool CompanyVoipTab::canManage() const {
  if (!m_controller || !m_controller->me()) return false;
  const CompanyRole top = m_controller->me()->myTopRole();
  return top == CompanyRole::owner || top == CompanyRole::admin || top == CompanyRole::operator_;
}

QList<CompanyCallTarget> CompanyVoipTab::targets() const {
  QList<CompanyCallTarget> out;
  for (const VoipTargetEditor* row : m_rows)
    if (const auto target = targetOf(row->texts())) out.append(*target);
  return out;
}

QList<Landline> CompanyVoipTab::offeredLines() const {
  if (!m_controller) return {};
  // Sample lines on a live page are not the company's: never offered, never sent.
  if (m_controller->source() == CompanyDataSource::live &&
      m_controller->sourceOf(CompanyPart::landlines) == CompanyDataSource::preview)
    return {};
  return m_controller->landlines();
}

void CompanyVoipTab::chooseFirstLine() {
  if (m_lineChosen || !m_controller || m_controller->loading()) return;
  const QList<Landline> lines = offeredLines();
  m_selectedLine = lines.isEmpty() ? std::nullopt : std::optional<QString>(lines.first().id);
  m_lineChosen = true;
}

void CompanyVoipTab::refreshFromController() {
  chooseFirstLine();
  if (!m_builtForManager || *m_builtForManager != canManage()) {
    rebuild();
    return;
  }
  if (canManage()) rebuildLinePicker();
  refreshCards();
}

void CompanyVoipTab::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const bool manager = canManage();
  m_builtForManager = manager;
  chooseFirstLine();

  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 16);
  column->setSpacing(0);

  auto* banner = new HalvixBanner(t.text(tx::extCompanyBannerMessage), HalvixTone::info, t.text(tx::extCompanyBannerTitle));
  banner->setObjectName(QStringLiteral("company-voip-banner"));
  banner->setIcon(QIcon(HalvixGlyphs::pixmap(HalvixGlyph::info, 20, c.info)));
  column->addWidget(banner);

  m_titleField = m_intentField = m_messageField = nullptr;
  m_modeOptions.clear();
  m_lineHolder = nullptr;
  m_validCount = nullptr;
  m_rowColumn = nullptr;
  m_rows.clear();
  m_saveDraft = m_launch = nullptr;
  if (manager) {
    column->addWidget(voipSectionLabel(t.text(tx::extCompanyCallAUser), c.textMuted));
    column->addWidget(buildEditor());
    column->addWidget(voipSectionLabel(t.text(tx::extCompanyDialUserLive), c.textMuted));
    column->addWidget(new CompanyDialNowSection);
  }

  m_recentLabel = voipSectionLabel(QString(), c.textMuted);
  m_recentLabel->setObjectName(QStringLiteral("company-voip-recent"));
  column->addWidget(m_recentLabel);
  auto* cards = new QWidget;
  cards->setObjectName(QStringLiteral("company-voip-cards"));
  m_cardColumn = new QVBoxLayout(cards);
  m_cardColumn->setContentsMargins(0, 0, 0, 0);
  m_cardColumn->setSpacing(10);
  column->addWidget(cards);
  column->addStretch(1);
  refreshCards();

  // The old content goes with the scroll area's widget.
  m_scroll->setWidget(content);
  content->setAutoFillBackground(false);
}

QWidget* CompanyVoipTab::buildEditor() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QPointer<CompanyVoipTab> self(this);
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  HalvixTextField::Options title;
  title.label = t.text(tx::extCompanyCallTitle);
  title.hint = t.text(tx::extCompanyCallTitleHint);
  title.prefixIcon = voipIcon("pencil", c.textMuted);
  auto* titleField = new HalvixTextField(title);
  titleField->setObjectName(QStringLiteral("company-voip-title"));
  m_titleField = titleField;
  column->addWidget(titleField);

  HalvixTextField::Options intent;
  intent.label = t.text(tx::extCompanyIntent);
  intent.hint = t.text(tx::extCompanyIntentHint);
  intent.caption = t.text(tx::extCompanyIntentHelper);
  intent.prefixIcon = voipIcon("ticket", c.textMuted);
  auto* intentField = new HalvixTextField(intent);
  intentField->setObjectName(QStringLiteral("company-voip-intent"));
  m_intentField = intentField;
  column->addWidget(intentField);

  HalvixTextField::Options message;
  message.label = t.text(tx::extCompanyMessage);
  message.hint = t.text(tx::extCompanyMessageHint);
  message.prefixIcon = voipIcon("message", c.textMuted);
  message.maxLines = 3;
  auto* messageField = new HalvixTextField(message);
  messageField->setObjectName(QStringLiteral("company-voip-message"));
  m_messageField = messageField;
  column->addWidget(messageField);

  column->addWidget(companyText(t.text(tx::extCompanyMode), c.text, 14, true));
  auto* modes = new QVBoxLayout;
  modes->setSpacing(2);
  for (CallMode mode : {CallMode::announcement, CallMode::conversational}) {
    auto* option = new VoipModeOption(mode, m_mode, [self](CallMode chosen) {
      if (self) self->setMode(chosen);
    });
    m_modeOptions.append(option);
    modes->addWidget(option);
  }
  column->addLayout(modes);

  m_lineHolder = new QVBoxLayout;
  m_lineHolder->setContentsMargins(0, 0, 0, 0);
  column->addLayout(m_lineHolder);
  rebuildLinePicker();

  auto* who = new QHBoxLayout;
  who->addWidget(companyText(t.text(tx::extCompanyWhoToCall), c.text, 14, true), 1);
  m_validCount = companyText(QString(), c.textMuted, 12);
  m_validCount->setWordWrap(false);
  m_validCount->setObjectName(QStringLiteral("company-voip-valid-count"));
  who->addWidget(m_validCount);
  column->addLayout(who);

  auto* rows = new QWidget;
  rows->setObjectName(QStringLiteral("company-voip-targets"));
  m_rowColumn = new QVBoxLayout(rows);
  m_rowColumn->setContentsMargins(0, 0, 0, 0);
  m_rowColumn->setSpacing(8);
  column->addWidget(rows);
  addRow();

  auto* add = new HalvixButton(t.text(tx::extCompanyAddNumber), [self] {
    if (self) self->addRow();
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  add->setIcon(voipIcon("plus", c.primary));
  add->setObjectName(QStringLiteral("company-voip-add-number"));
  column->addWidget(add, 0, Qt::AlignLeading);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(12);
  m_saveDraft = new HalvixButton(t.text(tx::extCompanySaveDraft), [self] {
    if (self) fireAndForget(self->save(false), QStringLiteral("company.voip_save"));
  }, HalvixButtonVariant::secondary);
  m_saveDraft->setIcon(voipIcon("download", c.text));
  m_saveDraft->setFullWidth(true);
  m_saveDraft->setObjectName(QStringLiteral("company-voip-save-draft"));
  actions->addWidget(m_saveDraft, 1);
  m_launch = new HalvixButton(t.text(tx::extCompanyLaunch), [self] {
    if (self) fireAndForget(self->save(true), QStringLiteral("company.voip_launch"));
  }, HalvixButtonVariant::primary);
  m_launch->setIcon(voipIcon("call", c.onPrimary));
  m_launch->setFullWidth(true);
  m_launch->setObjectName(QStringLiteral("company-voip-launch"));
  actions->addWidget(m_launch, 1);
  column->addLayout(actions);
  refreshBusy();

  auto* panel = new HvSurface(inner);
  panel->setObjectName(QStringLiteral("company-voip-editor"));
  return panel;
}

void CompanyVoipTab::rebuildLinePicker() {
  if (!m_lineHolder) return;
  while (m_lineHolder->count() > 0) {
    QLayoutItem* item = m_lineHolder->takeAt(0);
    if (QWidget* old = item->widget()) voipDiscard(old);
    delete item;
  }
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QList<Landline> lines = offeredLines();
  if (lines.isEmpty()) {
    auto* none = companyText(t.text(tx::extCompanyNoLines), c.textMuted, 12);
    none->setObjectName(QStringLiteral("company-voip-no-lines"));
    m_lineHolder->addWidget(none);
    return;
  }
  QStringList labels;
  int selected = 0;
  for (int i = 0; i < lines.size(); ++i) {
    labels.append(lines.at(i).label + QStringLiteral(" · ") + LandlineText::localizedSubtitle(lines.at(i), t));
    if (m_selectedLine && lines.at(i).id == *m_selectedLine) selected = i;
  }
  QPointer<CompanyVoipTab> self(this);
  auto* picker = new HalvixDropdown(labels, selected, [self, lines](int index) {
    if (self && index >= 0 && index < lines.size()) self->selectLine(lines.at(index).id);
  }, t.text(tx::extCompanyFromLine));
  picker->setObjectName(QStringLiteral("company-voip-from-line"));
  m_lineHolder->addWidget(picker);
}

void CompanyVoipTab::addRow() {
  if (!m_rowColumn) return;
  QPointer<CompanyVoipTab> self(this);
  auto* row = new VoipTargetEditor([self](VoipTargetEditor* editor) {
    if (!self) return;
    const auto at = std::find(self->m_rows.begin(), self->m_rows.end(), editor);
    if (at != self->m_rows.end()) self->removeRow(int(at - self->m_rows.begin()));
  });
  connect(row->number(), &ChangeNotifier::changed, this, [this] { refreshValidCount(); });
  m_rows.push_back(row);
  m_rowColumn->addWidget(row);
  refreshRows();
}

void CompanyVoipTab::removeRow(int index) {
  if (m_rows.size() <= 1 || index < 0 || index >= int(m_rows.size())) return;
  VoipTargetEditor* row = m_rows[std::size_t(index)];
  m_rows.erase(m_rows.begin() + index);
  voipDiscard(row);
  refreshRows();
}

void CompanyVoipTab::refreshRows() {
  const bool removable = m_rows.size() > 1;
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    m_rows[i]->setObjectName(QStringLiteral("company-voip-target-%1").arg(i));
    m_rows[i]->setRemovable(removable);
  }
  refreshValidCount();
}

void CompanyVoipTab::refreshValidCount() {
  if (m_validCount) m_validCount->setText(AppLocalizations::of(this).text(tx::extCompanyValidCount, targets().size()));
}

void CompanyVoipTab::setMode(CallMode mode) {
  m_mode = mode;
  for (QWidget* option : m_modeOptions) static_cast<VoipModeOption*>(option)->setSelected(mode);
}

void CompanyVoipTab::selectLine(const std::optional<QString>& lineId) {
  m_selectedLine = lineId;
  m_lineChosen = true;
}

void CompanyVoipTab::refreshBusy() {
  for (HalvixButton* button : {m_saveDraft, m_launch})
    if (button) button->setLoading(m_busy);
}

void CompanyVoipTab::resetEditor() {
  for (QWidget* field : {m_titleField, m_intentField, m_messageField})
    if (field) static_cast<HalvixTextField*>(field)->setText(QString());
  for (VoipTargetEditor* row : m_rows) voipDiscard(row);
  m_rows.clear();
  addRow();
  setMode(CallMode::announcement);
}

void CompanyVoipTab::refreshCards() {
  if (!m_cardColumn) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  while (m_cardColumn->count() > 0) {
    QLayoutItem* item = m_cardColumn->takeAt(0);
    if (QWidget* old = item->widget()) voipDiscard(old);
    delete item;
  }
  const QList<OutboundRequest> requests = m_controller ? m_controller->outbound() : QList<OutboundRequest>{};
  m_recentLabel->setText(t.text(tx::extCompanyRecentCalls, requests.size()));
  if (requests.isEmpty()) {
    auto* empty = new HalvixEmptyState(t.text(tx::extCompanyNoCallsTitle), t.text(tx::extCompanyNoCallsMessage),
                                       voipIcon("call", c.textMuted, 40));
    empty->setObjectName(QStringLiteral("company-voip-no-calls"));
    m_cardColumn->addWidget(empty);
    return;
  }
  const bool manager = canManage();
  QPointer<CompanyVoipTab> self(this);
  for (const OutboundRequest& request : requests) {
    const QString id = request.id;
    m_cardColumn->addWidget(voipOutboundCard(request, manager, [self, id] {
      if (self) fireAndForget(self->launchCard(id), QStringLiteral("company.voip_card_launch"));
    }, t, c));
  }
}

QCoro::Task<bool> CompanyVoipTab::confirmLaunch(QList<CompanyCallTarget> targets) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const int count = int(targets.size());
  const QString body = count > 0 ? t.text(tx::extCompanyLaunchConfirm, count, CallModeText::label(m_mode, t).toLower())
                                  : t.text(tx::extCompanyAddNumberFirst);
  const QString title = t.text(tx::extCompanyLaunchTitle);
  const QString launchLabel = t.text(tx::extCompanyLaunch);
  const QString noPstn = t.text(tx::extCompanyNoPstn);
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::dialog;
  request.name = QStringLiteral("HalvixDialog");
  request.build = [=](const HalvixOverlayPresenter::Close& close) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("company-voip-confirm"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* text = companyText(body, c.text, 14);
    text->setObjectName(QStringLiteral("company-voip-confirm-body"));
    column->addWidget(text);
    auto* note = companyText(noPstn, c.textMuted, 12);
    note->setObjectName(QStringLiteral("company-voip-confirm-note"));
    column->addWidget(note);
    QWidget* panel = HalvixDialog::buildPanel(title, content, launchLabel, HalvixDialog::Options(),
                                              [close](bool yes) { close(QVariant(yes)); });
    // Nothing to launch without a number.
    if (count == 0)
      if (auto* confirm = panel->findChild<HalvixButton*>(QStringLiteral("halvix-dialog-confirm")))
        confirm->setEnabled(false);
    return panel;
  };
  const QVariant answer = co_await HalvixOverlayPresenter::instance().present(this, std::move(request));
  co_return answer.isValid() && answer.toBool();
}

QCoro::Task<> CompanyVoipTab::save(bool launch) {
  if (m_busy || !m_controller) co_return;
  QPointer<CompanyVoipTab> self(this);
  const QList<CompanyCallTarget> chosen = targets();
  auto field = [](QWidget* w) { return w ? static_cast<HalvixTextField*>(w)->text() : QString(); };
  // The form is checked before anyone is asked to launch it.
  if (const std::optional<QString> missing =
          CompanyController::outboundTextMissing(field(m_titleField), field(m_messageField));
      launch && missing) {
    MessageService::show(*missing);
    co_return;
  }
  if (launch) {
    const bool yes = co_await confirmLaunch(chosen);
    if (!self || !yes) co_return;
  }
  m_busy = true;
  refreshBusy();
  const QString title = field(m_titleField);
  const QString intent = field(m_intentField);
  const QString message = field(m_messageField);
  const CallMode mode = m_mode;
  const std::optional<QString> line = m_selectedLine;
  QPointer<CompanyController> controller = m_controller;
  const std::optional<QString> sentence =
      co_await controller->createOutbound(title, intent, message, mode, chosen, line, launch);
  if (!self) co_return;
  m_busy = false;
  refreshBusy();
  const AppLocalizations& t = AppLocalizations::of(this);
  if (!sentence) {
    resetEditor();
    if (!launch)
      MessageService::show(t.text(tx::extCompanyDraftSaved));
    else
      MessageService::show(controller && !controller->placesCalls() ? CompanyController::sampleCallNotPlaced()
                                                                    : t.text(tx::extCompanyCallLaunched));
    co_return;
  }
  MessageService::show(*sentence);
}

QCoro::Task<> CompanyVoipTab::launchCard(QString requestId) {
  if (!m_controller) co_return;
  QPointer<CompanyVoipTab> self(this);
  QPointer<CompanyController> controller = m_controller;
  const std::optional<QString> sentence = co_await controller->launchOutbound(requestId);
  if (!self) co_return;
  MessageService::show(sentence.value_or(AppLocalizations::of(this).text(tx::extCompanyCallLaunched)));
}
