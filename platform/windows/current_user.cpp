// The user the process runs as, from its token, kept after the first look.
#include "platform/windows/current_user.h"

namespace {

struct CurrentUserState {
  // Holds the TOKEN_USER with the SID it points to behind it; callers get a pointer into this
  // buffer, so they must not free it.
  unsigned char User[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)] = {};
  bool Known = false;
};

CurrentUserState CurrentUserLook;

}  // namespace

PSID CurrentUser() {
  auto* user = reinterpret_cast<TOKEN_USER*>(CurrentUserLook.User);
  if (CurrentUserLook.Known) return user->User.Sid;
  HANDLE token = nullptr;
  DWORD size = 0;
  const bool known = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) != 0 &&
                     GetTokenInformation(token, TokenUser, CurrentUserLook.User,
                                         sizeof CurrentUserLook.User, &size) != 0;
  if (token != nullptr) CloseHandle(token);
  // A failed look leaves this false, so the next call asks the token again.
  CurrentUserLook.Known = known;
  return known ? user->User.Sid : nullptr;
}
