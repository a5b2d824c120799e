#pragma once
// The user the process runs as (its token's user), looked up once.
#include <windows.h>

// The user's SID, or nullptr where the token cannot be read.
PSID CurrentUser();
