#include "features/misc/presentation/screens/legal_document_view.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_navigation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kLegalBullet = QStringLiteral("\u2022 ");

QLabel* legalLabel(const QString& text, const char* name) {
  auto* l = new QLabel(text);
  l->setObjectName(QLatin1String(name));
  // The documents are fixed texts, shown as they are written.
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return l;
}

// Type with a line height: the label's line spacing follows the font's
// height times `lineHeight` through the style sheet.
void legalStyle(QLabel* label, int weight, qreal size, qreal lineHeight, const QColor& color) {
  const QFont font = HalvixPaint::font(QStringLiteral("Inter"), weight, size);
  HalvixPaint::styleLabel(label, font, color);
  const int lead = std::max(0, int(size * (lineHeight - 1.0) / 2.0));
  label->setContentsMargins(0, lead, 0, lead);
}

}  // namespace

// A paragraph: a bullet row for text that begins with "• ", one text
// otherwise (also for a "•" without the blank after it).
class LegalDocumentView::Paragraph final : public QWidget {
public:
  explicit Paragraph(const QString& text, QWidget* parent = nullptr) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (text.startsWith(kLegalBullet)) {
      setObjectName(QStringLiteral("legal-bullet-item"));
      auto* mark = legalLabel(QStringLiteral("\u2022"), "legal-bullet");
      mark->setWordWrap(false);
      auto* markBox = new QVBoxLayout;
      markBox->setContentsMargins(0, 1, 8, 0);
      markBox->addWidget(mark);
      markBox->addStretch(1);
      row->addLayout(markBox);
      m_text = legalLabel(text.mid(2), "legal-paragraph-text");
      row->addWidget(m_text, 1);
      m_mark = mark;
      row->setContentsMargins(0, 0, 0, 10);
    } else {
      setObjectName(QStringLiteral("legal-paragraph"));
      m_text = legalLabel(text, "legal-paragraph-text");
      row->addWidget(m_text, 1);
      row->setContentsMargins(0, 0, 0, 12);
    }
  }
  void restyle(const HalvixColors& c) {
    legalStyle(m_text, 400, 15, 1.55, c.text);
    if (m_mark) legalStyle(m_mark, 400, 15, 1.55, c.text);
  }

private:
  QLabel* m_text = nullptr;
  QLabel* m_mark = nullptr;
};

// One section: 24 pixels above, the title, 8 pixels, the paragraphs.
class LegalDocumentView::SectionView final : public QWidget {
public:
  explicit SectionView(const LegalSection& section, QWidget* parent = nullptr) : QWidget(parent) {
    setObjectName(QStringLiteral("legal-section"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 24, 0, 0);
    column->setSpacing(0);
    m_title = legalLabel(section.title, "legal-section-title");
    column->addWidget(m_title);
    column->addSpacing(8);
    for (const QString& p : section.paragraphs) {
      auto* paragraph = new Paragraph(p);
      m_paragraphs.append(paragraph);
      column->addWidget(paragraph);
    }
  }
  void restyle(const HalvixColors& c) {
    legalStyle(m_title, 600, 18, 1.3, c.text);
    for (Paragraph* p : m_paragraphs) p->restyle(c);
  }

private:
  QLabel* m_title = nullptr;
  QList<Paragraph*> m_paragraphs;
};

LegalDocumentView::LegalDocumentView(LegalDocument document, QWidget* parent)
    : QWidget(parent), m_document(std::move(document)) {
  setObjectName(QStringLiteral("legal-document"));
  setAutoFillBackground(true);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  auto* bar = new HalvixAppBar(m_document.title);
  bar->setObjectName(QStringLiteral("legal-app-bar"));
  page->addWidget(bar);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("legal-scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* centre = new QHBoxLayout(content);
  centre->setContentsMargins(20, 20, 20, 40);
  centre->setSpacing(0);

  m_column = new QWidget;
  m_column->setObjectName(QStringLiteral("legal-column"));
  m_column->setMaximumWidth(columnWidth);
  m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(m_column);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* title = legalLabel(m_document.title, "legal-title");
  column->addWidget(title);
  column->addSpacing(6);
  auto* date = legalLabel(QStringLiteral("Last updated: ") + m_document.lastUpdated, "legal-updated");
  column->addWidget(date);
  column->addSpacing(8);
  QList<SectionView*> sections;
  for (const LegalSection& s : m_document.sections) {
    auto* view = new SectionView(s);
    sections.append(view);
    column->addWidget(view);
  }
  column->addStretch(1);
  centre->addStretch(1);
  centre->addWidget(m_column, 1000);
  centre->addStretch(1);
  scroll->setWidget(content);
  page->addWidget(scroll, 1);

  HalvixContext::onThemeChanged(this, [this, title, date, sections] {
    const HalvixColors c = hv(this);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, c.bg);
    setPalette(pal);
    legalStyle(title, 700, 26, 1.2, c.text);
    HalvixPaint::styleLabel(date, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), c.textMuted);
    for (SectionView* s : sections) s->restyle(c);
  });
}
