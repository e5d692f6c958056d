#include "core/services/ai_platform/plan_names.h"

#include "l10n/keys/plan.h"

namespace PlanNames {

QString tier(const QString& key, const QString& name) {
  const QString s = (key + u' ' + name).toLower();
  for (const char* w : {"promax", "pro max", "pro-max", "pro_max"})
    if (s.contains(QLatin1String(w))) return QStringLiteral("promax");
  if (s.contains(u"pro")) return QStringLiteral("pro");
  for (const char* w : {"normal", "standard", "basic", "home"})
    if (s.contains(QLatin1String(w))) return QStringLiteral("normal");
  if (s.contains(u"free")) return QStringLiteral("free");
  return QString();
}

QString name(const AppLocalizations& t, const QString& key, const QString& backendName) {
  const QString found = tier(key, backendName);
  if (found == u"promax") return QStringLiteral("Pro Max");
  if (found == u"pro") return QStringLiteral("Pro");
  if (found == u"normal") return t.text(tx::planNameNormal);
  if (found == u"free") return t.text(tx::planNameFree);
  if (!backendName.trimmed().isEmpty()) return backendName.trimmed();
  // The company plans, which arrive as keys alone.
  const QString company = key.trimmed().toLower();
  if (company == u"starter") return t.text(tx::planNameStarter);
  if (company == u"business") return t.text(tx::planNameBusiness);
  if (company == u"enterprise") return t.text(tx::planNameEnterprise);
  QString words = key.trimmed();
  words.replace(u'_', u' ').replace(u'-', u' ');
  if (!words.isEmpty()) words[0] = words[0].toUpper();
  return words;
}

}  // namespace PlanNames
