// libFuzzer over the rule document reader: any bytes under any of three
// names give a result that is either a reason or a list of usable rules.

#include "features/qov_agent/domain/rule_document_importer.h"

#include <cstdint>
#include <cstdlib>

using qov_agent::ImportedRules;
using qov_agent::RuleDocumentImporter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const names[] = {"rules.pdf", "rules.md", "rules"};
  const char* name = names[data[0] % 3];
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  const ImportedRules result = RuleDocumentImporter::parse(bytes, QString::fromLatin1(name));
  if (result.error.has_value() != result.rules.isEmpty()) std::abort();
  if (result.rules.size() > RuleDocumentImporter::maxRules) std::abort();
  for (const QString& rule : result.rules) {
    if (rule.isEmpty() || rule.size() > RuleDocumentImporter::maxRuleLength + 1) std::abort();
    if (RuleDocumentImporter::trimmed(rule) != rule) std::abort();
    for (qsizetype i = 0; i + 1 < rule.size(); ++i)
      if (rule[i].isHighSurrogate() && !rule[i + 1].isLowSurrogate()) std::abort();
  }
  return 0;
}
