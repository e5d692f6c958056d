/*
 * Builds the privacy policy and the terms as plain data: a title, a date and an ordered list of
 * sections, which LegalDocumentView lays out from top to bottom. Both functions put together a
 * fresh document on each call and keep nothing, so settings and language are read at that moment
 * and a document already handed out does not follow later changes. Processor names pass through
 * LegalProcessors::fromSetting and are then written into the policy's sentences, while the terms
 * take only the contact address from the settings. The body is fixed English; only the title comes
 * from the translations.
 */
#include "features/misc/presentation/screens/legal_content.h"

#include "core/config/build_settings.h"
#include "l10n/keys/settings.h"

#include <iterator>

namespace {

// Shared by both documents, so the policy and the terms cannot name different contacts. The
// address goes into five sentences of the policy and two of the terms, and one changed setting
// reaches them all.
QString legalContact() {
  return BuildSettings::instance().string(QStringLiteral("legalContactEmail"), QStringLiteral("privacy@halvix.com"));
}

// Used once, in the policy's section on rights. The regulator's name in that sentence is fixed
// text, so the setting changes the address shown beside it and not the name.
QString legalRegulator() {
  return BuildSettings::instance().string(QStringLiteral("legalRegulatorUrl"), QStringLiteral("https://ico.org.uk"));
}

}  // namespace

// Reads the names by position, not by key. With "A||C" messaging becomes A, diagnostics keeps its
// default because the second place is blank, cloud becomes C, and the four roles after it keep
// their defaults because the list has ended.
LegalProcessors LegalProcessors::fromSetting(const QString& setting) {
  // These values fill the struct in the order its fields are declared. All seven are strings, so a
  // field moved or inserted in the header would shift the defaults to other roles without a
  // compile error. The names go into sentences as they stand, which is why one of them carries its
  // own article.
  LegalProcessors p{QStringLiteral("Google Firebase"), QStringLiteral("Sentry"),  QStringLiteral("Google Cloud"),
                    QStringLiteral("MongoDB Atlas"),   QStringLiteral("Stripe"),  QStringLiteral("the Apple App Store"),
                    QStringLiteral("Google Play")};
  // Ties each place in the setting to a role, so its order has to stay the one the header
  // documents; reordering it would give new roles to the names in settings already written. The
  // pointers lead into the local result and are used only within this call.
  QString* fields[] = {&p.messaging, &p.diagnostics, &p.cloud, &p.database, &p.payments, &p.appleStore, &p.googleStore};
  // The split keeps empty parts, and that holds the positions: if they were dropped, "A||C" would
  // give two names and C would land in diagnostics instead of cloud. A name cannot contain the
  // separator, as there is no way to escape it.
  const QStringList names = setting.split(QLatin1Char('|'));
  // Two bounds, for a list that is too short and one that is too long: with three names the last
  // four roles are not touched, and with nine the eighth and ninth are ignored instead of being
  // written past the table. The cast keeps the comparison between signed numbers.
  for (qsizetype i = 0; i < names.size() && i < qsizetype(std::size(fields)); ++i) {
    const QString name = names[i].trimmed();
    // Tested after trimming, so a place that holds only spaces counts as missing too. A role can
    // therefore be renamed but not emptied, and no sentence of the policy is left with a gap where
    // a name belongs.
    if (!name.isEmpty()) *fields[i] = name;
  }
  return p;
}

namespace LegalContent {

// A marker such as %1 is filled by the arg call on its own paragraph, not once for the whole
// document, so a new paragraph with a marker needs its own call or the reader sees the raw marker.
// The two app stores go in through one call with two values, which replaces both markers in a
// single pass; with chained calls, a marker-like text inside the first name could catch the second
// value.
LegalDocument privacyPolicy() {
  const QString mail = legalContact();
  // No fallback is passed here, unlike for the contact and the regulator: the defaults live in
  // fromSetting, one for each role, so a setting that names only some processors still gives a
  // complete list.
  const LegalProcessors p =
      LegalProcessors::fromSetting(BuildSettings::instance().string(QStringLiteral("legalProcessors")));
  LegalDocument d;
  // The document is the English original; its name is the reader's.
  d.title = AppLocalizations::of(nullptr).text(tx::settingsPrivacyPolicyLabel);
  // One constant dates both documents, so changing it for one also moves the date shown on the
  // other. The policy and the terms both promise a new date after a revision, so an edit to either
  // text goes together with an edit to that constant.
  d.lastUpdated = lastUpdated;
  // Sections and paragraphs appear in the order written here. A bullet needs the dot and one blank
  // at the very start: the view tests for those two characters, cuts them off and draws its own
  // mark, and a dot without the blank stays ordinary text. Several promises recur, such as not
  // selling data, opt-in analytics and what local mode keeps at home, so rewording one means
  // checking the other sections. The paths through Settings are fixed text as well and do not
  // follow a renamed menu.
  d.sections = {
      {QStringLiteral("Our privacy-first promise"),
       {QStringLiteral("Halvix is built to keep your devices and your data on your own network wherever that is "
                       "possible. We do not sell your personal data, we do not use it for anyone else's advertising, "
                       "and you never need a paid subscription to control the devices you own."),
        QStringLiteral("This policy explains what we collect, why we collect it, how long we keep it and the choices "
                       "you have. It covers the Halvix apps, the Halvix hub, Halvix devices, our websites and the "
                       "services we run behind them (together \"the Service\").")}},
      {QStringLiteral("Who we are (data controller)"),
       {QStringLiteral("The Service is provided by Halvix, which is the data controller for your personal data under "
                       "the UK General Data Protection Regulation (UK-GDPR) and the EU General Data Protection "
                       "Regulation (EU-GDPR)."),
        QStringLiteral("Questions about privacy can be sent to %1 at any time.").arg(mail)}},
      {QStringLiteral("Information we collect"),
       {QStringLiteral("Depending on the features you use, we collect:"),
        QStringLiteral("• Account and contact data: your name, e-mail address, phone number and password (stored only "
                       "as a salted hash)."),
        QStringLiteral("• Device and home data: the devices, rooms, schedules and automations you set up. In local or "
                       "offline mode this stays on your home network."),
        QStringLiteral("• Messages and content you create: chats, voice notes, pictures and reminders."),
        QStringLiteral("• Precise location, only when you enable a location feature such as the location map or "
                       "location sharing."),
        QStringLiteral("• Contacts you import from Google Contacts. We never read your phone's address book."),
        QStringLiteral("• Data of connected services (Gmail, Google Calendar, Google Drive, GitHub, Slack, Notion), "
                       "with the least access each feature needs and only as far as you authorise it."),
        QStringLiteral("• Purchases: what you bought and when. Card details stay with our payment processor (%1) and "
                       "never reach us.").arg(p.payments),
        QStringLiteral("• Usage and diagnostics: analytics are off by default and only collected if you opt in."),
        QStringLiteral("• Identifiers: your user id and the ids of your devices.")}},
      {QStringLiteral("How we use your data and our legal bases"),
       {QStringLiteral("(a) To run the Service you asked for: performance of our contract with you. (b) To keep the "
                       "Service secure and prevent abuse: our legitimate interests and our legal obligations. (c) To "
                       "send the notifications you enabled: contract or your consent. (d) For opt-in analytics and "
                       "crash reporting: your consent, which you can withdraw at any time. (e) To meet legal, tax and "
                       "safety duties: legal obligation."),
        QStringLiteral("We do not sell your data, we do not use it for advertising by others, and we do not use it "
                       "for profiling that affects you.")}},
      {QStringLiteral("Voice & AI features"),
       {QStringLiteral("Voice control and the AI assistants are optional. You can switch them off for each device and "
                       "in Settings."),
        QStringLiteral("Wherever possible speech recognition and AI run on your device or on your own hub. When you "
                       "choose a cloud option, only the content needed to answer your request is sent to the "
                       "provider you chose.")}},
      {QStringLiteral("Connected services & Google user data"),
       {QStringLiteral("Data we receive from Google APIs is used and transferred in line with the Google API Services "
                       "User Data Policy, including its Limited Use requirements."),
        QStringLiteral("You can disconnect any connected service in Settings; doing so revokes our access to it.")}},
      {QStringLiteral("Who we share data with (processors)"),
       {QStringLiteral("We share personal data only with processors that work on our behalf under written contracts, "
                       "and only as far as each of them needs:"),
        QStringLiteral("• %1: push notifications and, if you opt in, analytics.").arg(p.messaging),
        QStringLiteral("• %1: crash diagnostics, when you have enabled diagnostics.").arg(p.diagnostics),
        QStringLiteral("• %1: hosting, configuration and file storage.").arg(p.cloud),
        QStringLiteral("• %1: database hosting.").arg(p.database),
        QStringLiteral("• %1: payment processing.").arg(p.payments),
        QStringLiteral("• %1 and %2: app distribution and in-app purchases.").arg(p.appleStore, p.googleStore),
        QStringLiteral("We hand data to authorities only where the law requires it. If Halvix is ever sold or merged, "
                       "the successor must keep honouring this policy.")}},
      {QStringLiteral("International data transfers"),
       {QStringLiteral("When personal data leaves the UK or the European Economic Area, the transfer relies on the UK "
                       "International Data Transfer Agreement or the EU Standard Contractual Clauses, with further "
                       "safeguards where they are needed.")}},
      {QStringLiteral("How long we keep your data"),
       {QStringLiteral("We keep personal data only as long as we need it for the purposes above or as long as the law "
                       "requires. When you delete your account we erase or anonymise your data, apart from records we "
                       "must keep by law."),
        QStringLiteral("You can export or delete your data in Settings ▸ Account. Data kept in local mode stays under "
                       "your control on your own network.")}},
      {QStringLiteral("Security"),
       {QStringLiteral("We encrypt data in transit, encrypt secrets at rest, give connected hardware its own identity "
                       "through mutual TLS and limit access to staff who need to know. Please use a strong password "
                       "that you do not use anywhere else.")}},
      {QStringLiteral("Your rights (UK-GDPR / EU-GDPR)"),
       {QStringLiteral("You have the right to access, correct and erase your data, to restrict or object to its use, "
                       "to take it with you and to withdraw your consent. Use Settings ▸ Account or write to %1; we "
                       "answer within one month.").arg(mail),
        QStringLiteral("You can also complain to the UK Information Commissioner's Office (%1) or to your local data "
                       "protection authority in the EEA.").arg(legalRegulator())}},
      {QStringLiteral("California privacy rights (CCPA/CPRA)"),
       {QStringLiteral("California residents have the right to know, access, delete and correct their personal "
                       "information and not to be discriminated against for using these rights. We do not sell or "
                       "share personal information. Send requests to %1.").arg(mail)}},
      {QStringLiteral("Children's privacy"),
       {QStringLiteral("The Service is meant for people aged 16 and over, or the minimum age where you live. If you "
                       "believe a child has given us personal data, tell us at %1 and we will delete it.").arg(mail)}},
      {QStringLiteral("Cookies & similar technologies"),
       {QStringLiteral("The apps store only what keeps you signed in and your settings. Our websites use essential "
                       "cookies and, with your consent, limited analytics.")}},
      {QStringLiteral("What leaves my home"),
       {QStringLiteral("In local or offline mode nothing is sent to the cloud. Cloud features send only the data they "
                       "need. The live view of what each feature sends is in Settings ▸ Privacy ▸ \"What leaves my "
                       "home\".")}},
      {QStringLiteral("Changes to this policy"),
       {QStringLiteral("When we revise this policy the new date is shown at the top. We announce material changes in "
                       "the app before they take effect.")}},
      {QStringLiteral("Contact us"),
       {QStringLiteral("Privacy questions, requests and complaints: %1.").arg(mail)}},
  };
  return d;
}

// Takes no names from the processor setting. The payment provider is mentioned without a name and
// the app stores are named in fixed wording, so a new payment provider needs no edit here but a
// new store does.
LegalDocument terms() {
  const QString mail = legalContact();
  LegalDocument d;
  // There is no widget at this point to take the language from, hence the null argument. The view
  // uses this title twice, in the app bar and as the heading above the date, so a translated title
  // stands over an English body.
  d.title = AppLocalizations::of(nullptr).text(tx::settingsTermsLabel);
  d.lastUpdated = lastUpdated;
  // Built by the same rules for bullets and markers as the policy. The minimum age of 16 is
  // written here and again in the policy's section on children, and the two have to change
  // together. The first section makes the policy part of these terms, so a contradiction between
  // the two texts would be one within the agreement itself.
  d.sections = {
      {QStringLiteral("Agreement to these terms"),
       {QStringLiteral("These terms govern your use of the Halvix apps, hub, devices, websites and services (\"the "
                       "Service\"). Our Privacy Policy is part of these terms. If you do not agree with them, please "
                       "do not use the Service.")}},
      {QStringLiteral("Eligibility"),
       {QStringLiteral("You must be at least 16 years old, or the minimum age where you live, and able to form a "
                       "binding contract.")}},
      {QStringLiteral("Your account"),
       {QStringLiteral("Keep your sign-in details secure and the information in your account accurate. If you "
                       "believe your account has been compromised, tell us at once at %1.").arg(mail)}},
      {QStringLiteral("Acceptable use"),
       {QStringLiteral("When you use the Service you agree:"),
        QStringLiteral("• to use it lawfully, for your own home and devices or devices you are allowed to control;"),
        QStringLiteral("• not to disrupt it, gain unauthorised access to it or reverse engineer it for harmful ends;"),
        QStringLiteral("• not to harass anyone, infringe anyone's rights or share unlawful content;"),
        QStringLiteral("• not to use it in any way that puts people at risk, especially with mains-powered devices.")}},
      {QStringLiteral("Devices, local operation & safety"),
       {QStringLiteral("Halvix is designed to keep working on your local network. Install and use hardware as its "
                       "documentation and the safety rules describe. Cloud features depend on connectivity and on "
                       "third parties and may change.")}},
      {QStringLiteral("Purchases, subscriptions & payments"),
       {QStringLiteral("Core local control never needs a paid subscription. Optional plans, credits, wallet top-ups "
                       "and add-ons are described before you buy them."),
        QStringLiteral("Payments go through our payment provider or the app store; in-app purchases are also governed "
                       "by Apple's or Google's terms. Prices, taxes and renewal terms are shown at checkout, and "
                       "statutory cancellation rights may apply.")}},
      {QStringLiteral("Intellectual property"),
       {QStringLiteral("The Service belongs to Halvix or its licensors. We give you a limited, personal, "
                       "non-exclusive, non-transferable licence to use it. Content you create remains yours.")}},
      {QStringLiteral("Third-party services"),
       {QStringLiteral("Integrations with outside platforms such as Google, GitHub, Slack, Notion and the app stores "
                       "are governed by those platforms' own terms.")}},
      {QStringLiteral("Service availability & changes"),
       {QStringLiteral("We provide the Service on a reasonable-efforts basis. Features may change; we give reasonable "
                       "notice of material changes.")}},
      {QStringLiteral("Disclaimers & consumer rights"),
       {QStringLiteral("Except as the law requires, the Service is provided \"as is\". Nothing in these terms limits "
                       "your statutory consumer rights, in the UK including those under the Consumer Rights Act "
                       "2015.")}},
      {QStringLiteral("Limitation of liability"),
       {QStringLiteral("We are not liable for indirect, incidental or unforeseeable losses, or for events beyond our "
                       "reasonable control. Liability that the law does not allow us to exclude remains.")}},
      {QStringLiteral("Termination"),
       {QStringLiteral("You may stop using the Service and delete your account at any time. We may suspend or end "
                       "access for a material breach of these terms or to protect the Service or other users.")}},
      {QStringLiteral("Governing law"),
       {QStringLiteral("These terms are governed by the laws of England and Wales, and its courts have jurisdiction, "
                       "unless mandatory consumer law where you live provides otherwise.")}},
      {QStringLiteral("Changes & contact"),
       {QStringLiteral("When we revise these terms the new date is shown at the top. Questions: %1.").arg(mail)}},
  };
  return d;
}

}  // namespace LegalContent
