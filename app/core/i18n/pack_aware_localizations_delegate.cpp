/*
 * Resolves interface texts by key name from a language pack. load() settles the source once per
 * locale: built-in catalogue, then pack, then English. In a pack catalogue, getterText() and
 * methodText() turn a key id into a name and wrap it in an Invocation, and noSuchMethod() looks
 * that name up in the shared pack. Texts asked for with arguments go on through interpolate().
 */
#include "core/i18n/pack_aware_localizations_delegate.h"

#include "core/i18n/language_pack_service.h"
#include "core/i18n/message_format.h"

#include <QRegularExpression>

Invocation Invocation::getter(const QString& name) { return {QStringLiteral("Symbol(\"%1\")").arg(name), Kind::getter, {}}; }

Invocation Invocation::method(const QString& name, QVariantList positionalArguments) {
  return {QStringLiteral("Symbol(\"%1\")").arg(name), Kind::method, std::move(positionalArguments)};
}

Invocation Invocation::setter(const QString& name, QVariant value) {
  return {QStringLiteral("Symbol(\"%1=\")").arg(name), Kind::setter, {std::move(value)}};
}

// Undoes the quoting done by the three factories: Symbol("title") gives title, and a setter's
// symbol gives title= with the equals sign kept. A single quote makes first and last equal, so the
// whole symbol comes back.
QString Invocation::memberName() const {
  const qsizetype first = symbol.indexOf(u'"');
  const qsizetype last = symbol.lastIndexOf(u'"');
  if (first < 0 || last <= first) return symbol;
  return symbol.mid(first + 1, last - first - 1);
}

// A null pack becomes an empty one, so m_pack can be dereferenced everywhere without a check and
// each key answers with its own name.
PackAppLocalizations::PackAppLocalizations(QString localeName, std::shared_ptr<const LanguagePack> pack)
    : AppLocalizations(std::move(localeName)), m_pack(pack ? std::move(pack) : std::make_shared<const LanguagePack>()) {}

QString PackAppLocalizations::noSuchMethod(const Invocation& invocation) const {
  const QString name = invocation.memberName();
  switch (invocation.kind) {
    case Invocation::Kind::getter:
      return m_pack->value(name, name);
    case Invocation::Kind::method: {
      // The iterator tells a missing key from one stored with an empty text; the latter stays
      // empty instead of showing the key.
      const auto it = m_pack->constFind(name);
      if (it == m_pack->constEnd()) return name;
      return interpolate(*it, invocation.positionalArguments);
    }
    case Invocation::Kind::setter:
      break;
  }
  throw NoSuchMethodError("NoSuchMethodError: PackAppLocalizations has no member " + invocation.symbol.toStdString());
}

// Names inside the braces are ignored and only order counts: "{b} of {a}" with 3 and 5 gives "3 of
// 5". Placeholders beyond the last argument stay as written, and surplus arguments are dropped.
QString PackAppLocalizations::interpolate(const QString& text, const QVariantList& arguments) {
  if (arguments.isEmpty() || text.contains(QLatin1String(", plural,")) || text.contains(QLatin1String(", select,")) ||
      text.contains(QLatin1String(", gender,")))
    return text;
  static const QRegularExpression placeholder(QStringLiteral("\\{[^{}]+\\}"));
  QString out;
  qsizetype last = 0;
  qsizetype next = 0;
  auto it = placeholder.globalMatch(text);
  // Matching runs over the original text, so braces inside an inserted argument are not filled
  // again.
  while (it.hasNext() && next < arguments.size()) {
    const auto m = it.next();
    out += QStringView(text).mid(last, m.capturedStart() - last);
    out += MessageFormat::textForm(arguments[next++]);
    // For "Hi {n}!" the match spans 3 to 6: "Hi " and the argument are already out, and the tail
    // from 6 adds "!".
    last = m.capturedEnd();
  }
  out += QStringView(text).mid(last);
  return out;
}

QString PackAppLocalizations::getterText(int id) const { return noSuchMethod(Invocation::getter(keyName(id))); }

QString PackAppLocalizations::methodText(int id, const QVariantList& args) const {
  // The fixed arguments go into a copy, as args is const, and before the lookup, because
  // interpolate() sees only the forwarded list.
  QVariantList forwarded = args;
  applyFixedArguments(id, forwarded);
  return noSuchMethod(Invocation::method(keyName(id), std::move(forwarded)));
}

bool PackAwareAppLocalizationsDelegate::isSupported(const AppLocale& locale) {
  return AppLocalizationsDelegate::isSupported(locale) || LanguagePackService::instance().hasPackFor(locale);
}

QCoro::Task<std::unique_ptr<AppLocalizations>> PackAwareAppLocalizationsDelegate::load(AppLocale locale) {
  if (AppLocalizationsDelegate::isSupported(locale)) co_return lookupAppLocalizations(locale);
  auto pack = co_await LanguagePackService::instance().loadPack(locale);
  if (!pack) co_return std::make_unique<AppLocalizationsEn>();
  co_return std::make_unique<PackAppLocalizations>(canonicalizedLocale(locale.toString(u'_')), std::move(pack));
}

QList<AppLocale> packOnlyLocales() {
  QList<AppLocale> out;
  for (const QString& key : LanguagePackService::instance().availablePackKeys()) {
    const AppLocale locale = LanguagePackService::localeForPackKey(key);
    if (!AppLocalizationsDelegate::isSupported(locale)) out << locale;
  }
  return out;
}
