/*
 * Fills the support console fake with a staff roster, the plan lists and five tenants. Roster
 * members are added first and then adjusted through the returned reference, while a tenant is
 * completed as a local value before it is handed over. Two small helpers build the JSON rows for
 * tenant members and roles.
 */
#include "demo_support_team.h"

#include <QJsonArray>

namespace {

// `effective` is separate from `status`: Lena is active but not effective, while Kai is invited
// and not effective.
QJsonObject demoTenantMember(const QString& id, const QString& name, const QString& role, bool effective,
                             const QString& status = QStringLiteral("active")) {
  return QJsonObject{{"userId", id},   {"name", name},         {"spaceName", "Head office"},
                     {"roleName", role}, {"status", status}, {"isEffective", effective}};
}

// `holders` is written as given and not counted from the tenant's members, so the two have to be
// kept in step by hand.
QJsonObject demoTenantRole(const QString& id, const QString& name, bool builtIn, int holders, QStringList permissions) {
  return QJsonObject{{"roleId", id},
                     {"name", name},
                     {"isBuiltIn", builtIn},
                     {"memberCount", holders},
                     {"permissions", QJsonArray::fromStringList(permissions)}};
}

}  // namespace

void addSupportTeamDemo(SupportConsoleFake& console) {
  using Member = SupportConsoleFake::RosterMember;
  // Adds a roster member and returns the console's own entry, so fields set on the result reach
  // the console. Each reference is last used before the next member is added; keep it that way, as
  // adding to a container may move its entries.
  auto member = [&](QString id, QString first, QString last, QString role, QString title, QString department) -> Member& {
    Member m;
    m.id = std::move(id);
    m.firstName = std::move(first);
    m.lastName = std::move(last);
    // Reads m.firstName because `first` has already been moved from. The address depends on the
    // first name alone, so two members with the same one would share it.
    m.email = m.firstName.toLower() + QStringLiteral("@halvix.test");
    m.role = std::move(role);
    m.title = std::move(title);
    m.department = std::move(department);
    return console.addRosterMember(std::move(m));
  };
  member("staff-ada", "Ada", "Quill", "SuperAdmin", "Head of support", "Operations").online = true;
  member("staff-bo", "Bo", "Lindqvist", "Admin", "Support lead", "Europe").onCall = true;
  Member& cy = member("staff-cy", "Cy", "Okafor", "Technician", "Field technician", "Hardware");
  cy.online = true;
  cy.sessions = 2;
  Member& dee = member("staff-dee", "Dee", "Marsh", "Technician", "Network technician", "Hardware");
  // The suspended case sets the status, its reason and a session count of 0 together.
  dee.status = QStringLiteral("Suspended");
  dee.suspendedReason = QStringLiteral("Shared a sign-in code over chat; under review");
  dee.sessions = 0;
  Member& eli = member("staff-eli", "Eli", "Navarro", "Support", "Support agent", "Americas");
  eli.twoFactorEnrolled = false;
  eli.onCall = true;
  member("staff-fen", "Fen", "Hale", "Support", "Support agent", "Asia Pacific").online = true;

  // Two separate lists: "business" is in both, "enterprise" only among the tiers and
  // "business-annual" only among the subscription keys.
  console.planTiers = {QStringLiteral("starter"), QStringLiteral("business"), QStringLiteral("enterprise")};
  console.subscriptionPlanKeys = {QStringLiteral("business"), QStringLiteral("business-annual")};
  using Tenant = SupportConsoleFake::Tenant;
  Tenant northwind;
  northwind.id = QStringLiteral("root-northwind");
  northwind.name = QStringLiteral("Northwind Logistics");
  northwind.ownerName = QStringLiteral("Priya Raman");
  northwind.createdAt = QStringLiteral("2025-03-02T09:30:00Z");
  northwind.spaceCount = 3;
  // The ordinary paying case, with 18 of 25 seats used.
  northwind.commercials = QJsonObject{{"source", "converted"}, {"planKey", "business"}, {"seats", 25},
                                      {"seatsUsed", 18},        {"organizationIsActive", true},
                                      {"governsEnforcement", true}};
  northwind.members = {demoTenantMember("u-priya", "Priya Raman", "Owner", true),
                       demoTenantMember("u-tom", "Tom Becker", "Dispatcher", true),
                       demoTenantMember("u-lena", "Lena Ivers", "Driver", false)};
  northwind.roles = {demoTenantRole("r-owner", "Owner", true, 1, {"org.manage", "billing.manage"}),
                     demoTenantRole("r-dispatch", "Dispatcher", false, 1, {"devices.view", "calls.route"})};
  northwind.totalGrants = 12;
  northwind.denyGrants = 2;
  console.addTenant(northwind);

  Tenant harbor;
  harbor.id = QStringLiteral("root-harbor");
  harbor.name = QStringLiteral("Harbor Dental");
  harbor.ownerName = QStringLiteral("Marco Silva");
  harbor.spaceCount = 2;
  // Shows two conditions at once: 12 seats used out of 10, and a drift where the legacy fields say
  // business with 8 seats against enterprise with 10.
  harbor.commercials = QJsonObject{{"source", "converted"}, {"planKey", "enterprise"}, {"seats", 10},
                                   {"seatsUsed", 12},       {"governsEnforcement", true}, {"hasCommercialDrift", true},
                                   {"legacyPlanKey", "business"}, {"legacySeats", 8}};
  harbor.members = {demoTenantMember("u-marco", "Marco Silva", "Owner", true),
                    demoTenantMember("u-ines", "Ines Duarte", "Hygienist", false),
                    demoTenantMember("u-kai", "Kai Moreno", "Reception", false, QStringLiteral("invited"))};
  // The id "r-owner" is also used by the first tenant with other permissions, so a role id
  // identifies a role only within its tenant.
  harbor.roles = {demoTenantRole("r-owner", "Owner", true, 1, {"org.manage"})};
  harbor.totalGrants = 4;
  console.addTenant(harbor);

  // Commercials are left unset on purpose of the case shown: a tenant with no billing data.
  Tenant bright;
  bright.id = QStringLiteral("root-bright");
  bright.name = QStringLiteral("Bright Path Tutors");
  bright.ownerName = QStringLiteral("Hana Sato");
  bright.members = {demoTenantMember("u-hana", "Hana Sato", "Owner", true)};
  console.addTenant(bright);

  Tenant maple;
  maple.id = QStringLiteral("root-maple");
  maple.name = QStringLiteral("Maple Street Clinic");
  // Inactive both as a tenant and in its commercials, and its owner is not effective.
  maple.isActive = false;
  maple.commercials = QJsonObject{{"source", "space-only"}, {"planKey", "starter"}, {"seats", 5}, {"seatsUsed", 2},
                                  {"organizationIsActive", false}};
  maple.members = {demoTenantMember("u-oli", "Oli Grant", "Owner", false)};
  console.addTenant(maple);

  Tenant personal;
  personal.id = QStringLiteral("root-rowan");
  // The only tenant that sets its kind; the others keep the default.
  personal.kind = QStringLiteral("personal");
  personal.name = QStringLiteral("Rowan Ellis");
  personal.ownerName = QStringLiteral("Rowan Ellis");
  personal.members = {demoTenantMember("u-rowan", "Rowan Ellis", "Owner", true)};
  console.addTenant(personal);
}
