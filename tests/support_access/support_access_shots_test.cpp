// Pictures of the member's support access pages in light, dark and Arabic:
// the code page with an in-app code counting down and with an e-mailed
// code, and the support access page with live access, a partial banner and
// a company card with its disclosures.

#include "support_access_world.h"

#include "support/look_shots.h"

#include "features/support/presentation/screens/support_access_code_screen.h"
#include "features/support_consent/presentation/screens/member_support_access_screen.h"
#include "features/support_consent/presentation/widgets/my_support_access_section.h"

namespace {

using SupportAccessShotsTest = SupportAccessWorld;

// Scripts the backend, builds each page inside a callback and hands it to LookShots with the names
// of the parts the picture has to contain. The routes are changed between pictures, so the order
// of the steps matters: a page reads whatever answer is set when it loads. Each callback drives
// the event loop until loading has ended, as otherwise the picture could show the loading state.
TEST_F(SupportAccessShotsTest, Pictures) {
  LookShots shots(clock);
  // Six digits show the grouped form, and 547 seconds start the countdown at 9:07.
  pending(QJsonArray{request("g1", "482913", 547)});
  shots.take("support_access", "code_page", [this]() -> QWidget* {
    auto* page = new SupportAccessCodeScreen;
    (void)drive([page] { return !page->controller()->isLoading(); });
    return page;
  }, QSize(480, 860), {.parts = {"support-code-requested", "support-code-value", "support-code-expiry", "support-code-copy",
                                 "support-code-deny", "support-code-reason"}});
  shots.take("support_access", "code_page_emailed", [this]() -> QWidget* {
    // The answer is replaced inside the callback, so it is in place whenever this page is built.
    // The null code with delivery "email" gives a page without a code value, and the list of parts
    // asks for the delivery sentence instead.
    pending(QJsonArray{request("g2", QJsonValue(), 300, "email")});
    auto* page = new SupportAccessCodeScreen;
    (void)drive([page] { return !page->controller()->isLoading(); });
    return page;
  }, QSize(480, 860), {.parts = {"support-code-requested", "support-code-delivery", "support-code-expiry", "support-code-deny"}});

  // No request is pending here, so the page shows only the live session, which has 25 minutes
  // left.
  pending(QJsonArray{});
  live(QJsonArray{session("l1", 25 * 60 * 1000)});
  // The space and the grant share the tenantRootId "t1", which ties the name "Northwind Clinics"
  // to the grant.
  backend.on("GET", "/spaces", ok(QJsonArray{QJsonObject{{"id", "t1"}, {"kind", "org"}, {"tenantRootId", "t1"}, {"name", "Northwind Clinics"}}}));
  // Both times are counted from the test clock, so the grant is two days old and has five days
  // left on whatever date the clock stands. "routing.read" comes with a disclosure that holds
  // nothing but its key, which leaves one described and one undescribed permission on the same
  // card.
  QJsonObject grant{{"grantId", "cg1"}, {"tenantRootId", "t1"}, {"supportEmail", "ana@support.halvix.test"},
                    {"grantedByUserId", "admin-7"}, {"reason", "Phone routing fails after 18:00"},
                    {"approvedUtc", clock.nowUtc().addDays(-2).toString(Qt::ISODate)},
                    {"sessionExpiresUtc", clock.nowUtc().addDays(5).toString(Qt::ISODate)},
                    {"delegatedPermissions", QJsonArray{"calls.read", "routing.read"}},
                    {"delegatedAuthorities",
                     QJsonArray{QJsonObject{{"permission", "calls.read"}, {"title", "Call history"},
                                            {"whatSupportMaySee", "Who called the clinic, when, and how long the call took."},
                                            {"whatStaysHidden", "What was said, recordings and transcripts."},
                                            {"limitedBandMayUseIt", true}, {"limitedBandTier", "t2"},
                                            {"limitedBandTask", "To see where calls are dropped."}},
                                QJsonObject{{"permission", "routing.read"}}}}};
  backend.on("GET", "/support/transparency/my-account", ok(QJsonObject{{"tenantGrants", QJsonArray{grant}}}));
  // Only the objections read fails. The page still has the grants to show, so it appears with the
  // partial banner and an objection marked as unknown.
  backend.on("GET", "/support/consent/objections", failure("The objection service did not answer"));
  shots.take("support_access", "member_screen", [this]() -> QWidget* {
    // The page and its section load through separate controllers. Waiting for the page alone could
    // picture the section while it is still loading.
    auto* page = new MemberSupportAccessScreen;
    (void)drive([page] { return page->controller()->isLoaded() && !page->section()->controller()->isLoading(); });
    return page;
    // A permission is named by its key where it has no title, and under each card.
  }, QSize(640, 2000), {.parts = {"my-support-live-time", "my-support-end-l1", "member-support-partial", "member-support-company-name",
                                  "tenant-consent-disclosure-calls.read", "tenant-consent-band-yes", "tenant-consent-undescribed",
                                  "member-support-objection-unknown"},
                        .ownTexts = {"calls.read", "routing.read"}});
}

}  // namespace
