// Everything about the link is read from the handle it was opened as; its folder from a handle
// on the folder it was found in again (platform/windows/holding_folder.h).
#include "platform/windows/link_follow.h"

#include "platform/windows/current_user.h"
#include "platform/windows/folder_writers.h"
#include "platform/windows/holding_folder.h"

bool LinkMayBeFollowed(HANDLE link, const WCHAR* path) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(link, &info) == 0 || info.nNumberOfLinks != 1) return false;
  if (!LinkWritersTrustedThrough(link, CurrentUser())) return false;
  HANDLE folder = OpenHoldingFolder(path, link);
  if (folder == INVALID_HANDLE_VALUE) return false;
  const bool kept = FolderWritersTrustedThrough(folder, CurrentUser());
  CloseHandle(folder);
  return kept;
}
