#include "platform/user_identity.h"

#include <array>

#include <unistd.h>

namespace kav {

UserIdentity currentUser() {
  UserIdentity user;
  user.uid = static_cast<std::uint32_t>(getuid());
  // From the session's login record; a service or a process without a
  // terminal has none.
  std::array<char, 256> name{};
  if (getlogin_r(name.data(), name.size()) == 0) user.login = name.data();
  return user;
}

}  // namespace kav
