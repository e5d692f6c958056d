#pragma once

// Makes a local model's reply fit to show: tool-call JSON (fenced or bare),
// function-call tags, internal addresses and API versions go, the white
// space they leave is tidied, and what went is reported so the caller can
// say something fitting when nothing is left. Pure.

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

struct SanitizedReply {
  QString text;
  bool strippedToolJson = false;
  QStringList toolNames;  // first found first, no repeats
  bool redactedInternal = false;
};

class ToolJsonSanitizer {
public:
  static SanitizedReply sanitize(const QString& text);
  // One text to show for a turn that had no tools.
  static QString sanitizePlain(const QString& text);

  // Internal addresses and API versions removed: (something removed, text).
  static std::pair<bool, QString> redactInternalLeaks(const QString& text);
  // The top-level brace objects of `text`, as [start, end) in text order.
  static QList<std::pair<qsizetype, qsizetype>> objectSpans(const QString& text);
};
