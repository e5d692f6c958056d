#pragma once

// The server signed the user in, but this computer could not keep the
// session in secure storage (a keyring that stayed locked or failed). The
// tokens the server issued were revoked; nothing of the session is kept.

#include <stdexcept>

class SessionNotStoredException : public std::runtime_error {
public:
  SessionNotStoredException() : std::runtime_error("the session could not be stored securely") {}
};
