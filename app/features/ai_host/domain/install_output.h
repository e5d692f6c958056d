#pragma once

// What an installer or a sign-in prints passes through here before it is
// stored as a job step or relayed to the account's devices: a token, an
// index password or a key that a program echoes must not leave this
// computer. The sign-in address is read from the raw line first, and only
// an https address with a host and no user name in it counts.

#include <QString>

#include <optional>

namespace InstallOutput {

// The line with every credential-looking part replaced by "«redacted»":
// bearer and JWT tokens, "sk-…"-style keys, long base64 or hex runs, the
// values of secret-named keys and of "token=", "code=", "key=" parameters,
// user names and passwords in addresses, and npm's "_authToken" and
// "_auth"/"_password" settings. A line without any comes back unchanged.
QString redact(const QString& line);

// The first web address on a raw output line as a sign-in address: the
// text up to the next white space, trailing punctuation taken off; none
// unless it parses as https with a host and without user-info.
std::optional<QString> signInAddress(const QString& rawLine);

// Whether an address may be relayed to other devices: its query carries
// no one-time code or token.
bool isRelayable(const QString& address);

}  // namespace InstallOutput
