#pragma once

// A legal document as a plain page: the app bar with its title, then the
// title, the date and the sections in a column of at most 680 pixels,
// centred at any window width.

#include "features/misc/presentation/screens/legal_content.h"

#include <QWidget>

class LegalText;
class QVBoxLayout;

class LegalDocumentView : public QWidget {
  Q_OBJECT
public:
  static constexpr int columnWidth = 680;

  explicit LegalDocumentView(LegalDocument document, QWidget* parent = nullptr);
  const LegalDocument& document() const { return m_document; }
  QWidget* column() const { return m_column; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  class SectionView;
  class Paragraph;

  void guessPastFirstScreen();
  void measureSome();

  LegalDocument m_document;
  QWidget* m_column = nullptr;
  // The texts top down, and the first not yet measured after the first frame.
  QList<LegalText*> m_texts;
  qsizetype m_unmeasured = 0;
  bool m_measuring = false;
};
