#pragma once

// The built-in legal documents: the privacy policy and the terms, in
// English in every language. The contact address, the regulator's site and
// the names of the processors are build settings ("legalContactEmail",
// "legalRegulatorUrl", "legalProcessors"), so a change of provider needs no
// change of code.

#include <QList>
#include <QString>
#include <QStringList>

struct LegalSection {
  QString title;
  // A paragraph that begins with "• " is a bullet item.
  QStringList paragraphs;
};

struct LegalDocument {
  QString title;
  QString lastUpdated;
  QList<LegalSection> sections;
};

// The processors the policy names, by role; read from "legalProcessors",
// names separated by "|" in this order. A missing name keeps its default.
struct LegalProcessors {
  QString messaging;    // push notifications and opt-in analytics
  QString diagnostics;  // crash diagnostics
  QString cloud;        // hosting, configuration and file storage
  QString database;     // database hosting
  QString payments;     // card payments
  QString appleStore;
  QString googleStore;

  static LegalProcessors fromSetting(const QString& setting);
};

namespace LegalContent {

inline const QString lastUpdated = QStringLiteral("28 July 2026");

LegalDocument privacyPolicy();
LegalDocument terms();

}  // namespace LegalContent
