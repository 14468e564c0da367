#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kav {

// Who runs the program, as the system knows it: the real user id, and the
// name the session logged in with, where it has one (under sudo, the
// user who called it).
struct UserIdentity {
  std::optional<std::uint32_t> uid;
  std::string login;
};

// This process's.
UserIdentity currentUser();

}  // namespace kav
