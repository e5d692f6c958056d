#include "features/misc/presentation/screens/legal_document_view.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "features/misc/presentation/screens/legal_text.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kLegalBullet = QStringLiteral("\u2022 ");

LegalText* legalText(const QString& text, const char* name) {
  auto* t = new LegalText(text);
  t->setObjectName(QLatin1String(name));
  return t;
}

QFont legalFont(int weight, qreal size) { return HalvixPaint::font(QStringLiteral("Inter"), weight, size); }

}  // namespace

// A paragraph: a bullet row for text that begins with "• ", one text
// otherwise (also for a "•" without the blank after it).
class LegalDocumentView::Paragraph final : public QWidget {
public:
  explicit Paragraph(const QString& text, QWidget* parent = nullptr) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setSpacing(0);
    if (text.startsWith(kLegalBullet)) {
      setObjectName(QStringLiteral("legal-bullet-item"));
      m_mark = legalText(QStringLiteral("\u2022"), "legal-bullet");
      m_mark->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
      auto* markBox = new QVBoxLayout;
      markBox->setContentsMargins(0, 1, 8, 0);
      markBox->addWidget(m_mark);
      markBox->addStretch(1);
      row->addLayout(markBox);
      m_text = legalText(text.mid(2), "legal-paragraph-text");
      row->addWidget(m_text, 1);
      row->setContentsMargins(0, 0, 0, 10);
    } else {
      setObjectName(QStringLiteral("legal-paragraph"));
      m_text = legalText(text, "legal-paragraph-text");
      row->addWidget(m_text, 1);
      row->setContentsMargins(0, 0, 0, 12);
    }
  }
  void restyle(const HalvixColors& c) {
    m_text->setLook(legalFont(400, 15), c.text, 1.55);
    if (m_mark) {
      m_mark->setLook(legalFont(400, 15), c.text, 1.55);
      m_mark->setFixedSize(m_mark->sizeHint().boundedTo(QSize(16, 1000)).expandedTo(QSize(6, 0)));
    }
  }

  LegalText* text() const { return m_text; }

private:
  LegalText* m_text = nullptr;
  LegalText* m_mark = nullptr;
};

// One section: 24 pixels above, the title, 8 pixels, the paragraphs.
class LegalDocumentView::SectionView final : public QWidget {
public:
  explicit SectionView(const LegalSection& section, QWidget* parent = nullptr) : QWidget(parent) {
    setObjectName(QStringLiteral("legal-section"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 24, 0, 0);
    column->setSpacing(0);
    m_title = legalText(section.title, "legal-section-title");
    column->addWidget(m_title);
    column->addSpacing(8);
    for (const QString& p : section.paragraphs) {
      auto* paragraph = new Paragraph(p);
      m_paragraphs.append(paragraph);
      column->addWidget(paragraph);
    }
  }
  void restyle(const HalvixColors& c) {
    m_title->setLook(legalFont(600, 18), c.text, 1.3);
    for (Paragraph* p : m_paragraphs) p->restyle(c);
  }

  void collectTexts(QList<LegalText*>& into) const {
    into.append(m_title);
    for (const Paragraph* p : m_paragraphs) into.append(p->text());
  }

private:
  LegalText* m_title = nullptr;
  QList<Paragraph*> m_paragraphs;
};

LegalDocumentView::LegalDocumentView(LegalDocument document, QWidget* parent)
    : QWidget(parent), m_document(std::move(document)) {
  setObjectName(QStringLiteral("legal-document"));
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
  // Given to the area while it is empty: the area measures what it is given
  // at its own width, a hundred pixels before the page has its size, and
  // each paragraph would be broken into lines at that width.
  scroll->setWidget(content);
  auto* centre = new QHBoxLayout(content);
  centre->setContentsMargins(20, 20, 20, 40);
  centre->setSpacing(0);

  m_column = new QWidget;
  m_column->setObjectName(QStringLiteral("legal-column"));
  m_column->setMaximumWidth(columnWidth);
  QSizePolicy columnPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  columnPolicy.setHeightForWidth(true);
  m_column->setSizePolicy(columnPolicy);
  auto* column = new QVBoxLayout(m_column);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* title = legalText(m_document.title, "legal-title");
  column->addWidget(title);
  column->addSpacing(6);
  auto* date = legalText(QStringLiteral("Last updated: ") + m_document.lastUpdated, "legal-updated");
  column->addWidget(date);
  column->addSpacing(8);
  QList<SectionView*> sections;
  for (const LegalSection& s : m_document.sections) {
    auto* view = new SectionView(s);
    sections.append(view);
    column->addWidget(view);
  }
  column->addStretch(1);
  // The column takes the width up to its cap; past it the two sides share what is left.
  centre->addStretch(1);
  centre->addWidget(m_column, 1000);
  centre->addStretch(1);
  // The scroll area fills what it holds; the page paints the background.
  content->setAutoFillBackground(false);
  page->addWidget(scroll, 1);

  HalvixContext::onThemeChanged(this, [this, title, date, sections] {
    const HalvixColors c = hv(this);
    update();
    title->setLook(legalFont(700, 26), c.text, 1.2);
    date->setLook(legalFont(400, 13), c.textMuted, 1.0);
    for (SectionView* s : sections) s->restyle(c);
  });
  m_texts = {title, date};
  for (const SectionView* s : sections) s->collectTexts(m_texts);
  guessPastFirstScreen();
}

void LegalDocumentView::guessPastFirstScreen() {
  // What the tallest screen can show, with room to spare: each text there
  // is measured before the first frame. Lines as wide as the column can be
  // and no space between texts put each text higher than it stands, so no
  // text the first frame shows is left to a guess.
  int tallest = 0;
  for (const QScreen* screen : QGuiApplication::screens()) tallest = std::max(tallest, screen->geometry().height());
  const int firstScreen = std::max(1200, tallest + tallest / 4);
  int top = 0;
  for (LegalText* t : std::as_const(m_texts)) {
    if (top > firstScreen) t->setGuessed(true);
    top += t->guessedHeight(columnWidth);
  }
}

void LegalDocumentView::measureSome() {
  // A few milliseconds a turn, top down, so that input and frames go
  // between; the column takes the real heights as they come, below what
  // shows.
  QElapsedTimer took;
  took.start();
  for (; m_unmeasured < m_texts.size() && took.elapsed() < 4; ++m_unmeasured) {
    LegalText* t = m_texts[m_unmeasured];
    if (!t->guessed()) continue;
    t->setGuessed(false);
    if (t->width() > 0) (void)t->heightForWidth(t->width());
  }
  if (m_unmeasured < m_texts.size()) {
    QTimer::singleShot(0, this, [this] { measureSome(); });
    return;
  }
  m_measuring = false;
}

void LegalDocumentView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), hv(this).bg);
  // The first frame is on its way: what it does not show is measured after it.
  if (m_measuring || m_unmeasured >= m_texts.size()) return;
  m_measuring = true;
  QTimer::singleShot(0, this, [this] { measureSome(); });
}
