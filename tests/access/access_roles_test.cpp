// Two users of one backend: each outcome is the backend's, and the calls
// carry the refusals a wrong user meets.

#include "sharing_access_world.h"

#include "core/shared/services/api/api_exceptions.h"
#include "features/sharing/access/advanced_access_api.h"
#include "features/sharing/access/sharing_access_api.h"

namespace {

// These tests run sharing calls as one user, then as another, and check both the answer the caller
// gets and the state the backend keeps. Each test seeds `fake`, picks the acting user with
// `signInAs` where it matters, and passes the call through `refusal`, which turns an
// `ApiException` into a value to compare. The acting user is shared state, so the order of
// sign-ins and calls decides what each expectation means.
class AccessRolesTest : public SharingAccessWorld {
protected:
  // The failure's status and message, or none when the call went through.
  template <typename Call>
  std::optional<std::pair<int, QString>> refusal(Call call) {
    try {
      taskResult(call());
    } catch (const ApiException& e) {
      // A failure without a status becomes -1, so it still counts as a refusal but cannot match an
      // expected 403.
      return std::make_pair(e.status().value_or(-1), e.message());
    }
    return std::nullopt;
  }
};

TEST_F(AccessRolesTest, OnlyTheOwnerDecidesARequestAndOnlyTheRequesterCancelsIt) {
  const QString id = fake.addRequest("guest", "d1", "view");
  signInAs("guest");
  const auto own = refusal([&] { return AdvancedAccessApi::approveRequest(id); });
  ASSERT_TRUE(own);
  EXPECT_EQ(own->first, 403);
  EXPECT_EQ(own->second, "Only the device owner can decide on this request");
  EXPECT_EQ(fake.requestStatus(id), "pending");

  signInAs("owner");
  // Cancelling is tried while the request is still pending; after the approval, a refusal could
  // come from its status instead of the caller's role.
  EXPECT_TRUE(refusal([&] { return AdvancedAccessApi::cancelRequest(id); }));
  EXPECT_FALSE(refusal([&] { return AdvancedAccessApi::approveRequest(id); }));
  EXPECT_EQ(fake.requestStatus(id), "approved");
}

TEST_F(AccessRolesTest, OnlyTheReceiverAcceptsATransfer) {
  const QString id = fake.addTransfer("owner", "guest", "d1");
  const auto own = refusal([&] { return AdvancedAccessApi::acceptTransfer(id); });
  ASSERT_TRUE(own);
  EXPECT_EQ(own->first, 403);
  signInAs("guest");
  EXPECT_FALSE(refusal([&] { return AdvancedAccessApi::acceptTransfer(id); }));
  EXPECT_EQ(fake.transferStatus(id), "accepted");
  EXPECT_EQ(fake.deviceOwner("d1"), "guest");
}

TEST_F(AccessRolesTest, AnInvitationIsAcceptedOnceAndNeverByItsCreator) {
  fake.addInvitation("tok-1", "owner", {"d1"});
  const auto mine = refusal([] { return SharingAccessApi::acceptInvitation("tok-1"); });
  ASSERT_TRUE(mine);
  // The reader takes the message first and the status second, the reverse of the pair's order.
  EXPECT_EQ(InviteFailureReader::fromAcceptError(mine->second, mine->first), InviteFailure::ownInvitation);

  signInAs("guest");
  EXPECT_FALSE(refusal([] { return SharingAccessApi::acceptInvitation("tok-1"); }));
  const auto again = refusal([] { return SharingAccessApi::acceptInvitation("tok-1"); });
  ASSERT_TRUE(again);
  EXPECT_EQ(InviteFailureReader::fromAcceptError(again->second, again->first), InviteFailure::exhausted);
  // One entry after two attempts shows that the refused repeat added nothing.
  EXPECT_EQ(fake.invitationUsers("tok-1"), QStringList{"guest"});
  // Previewing a used-up invitation still succeeds, with the reason in the result, so it needs no
  // `refusal`.
  const Invitation seen = taskResult(SharingAccessApi::previewInvitation("tok-1"));
  EXPECT_FALSE(seen.acceptable);
  EXPECT_EQ(InviteFailureReader::fromPreviewReason(seen.reason), InviteFailure::exhausted);
}

TEST_F(AccessRolesTest, AGuestCannotChangeAHomesMembers) {
  const QString home = fake.addHome("Flat", "owner");
  fake.addMember(home, "guest", "guest");
  signInAs("guest");
  const auto refused = refusal([&] { return SharingAccessApi::updateHomeMember(home, "guest", "parent", std::nullopt, std::nullopt); });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->first, 403);
  EXPECT_EQ(fake.membersJson(home)[1].toObject().value("role").toString(), "guest");
  signInAs("owner");
  // Asking for "child" rather than the refused "parent" ties the final role to this call alone.
  EXPECT_FALSE(refusal([&] { return SharingAccessApi::updateHomeMember(home, "guest", "child", std::nullopt, std::nullopt); }));
  EXPECT_EQ(fake.membersJson(home)[1].toObject().value("role").toString(), "child");
}

}  // namespace
