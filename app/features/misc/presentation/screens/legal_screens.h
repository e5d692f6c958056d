#pragma once

// The privacy policy ("/privacy") and the terms ("/terms"), each one
// document page.

#include "features/misc/presentation/screens/legal_document_view.h"

class PrivacyScreen final : public LegalDocumentView {
  Q_OBJECT
public:
  static void registerRoute();
  explicit PrivacyScreen(QWidget* parent = nullptr);
};

class TermsScreen final : public LegalDocumentView {
  Q_OBJECT
public:
  static void registerRoute();
  explicit TermsScreen(QWidget* parent = nullptr);
};
