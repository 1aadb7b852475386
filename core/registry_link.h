#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "shared_with_driver/unique_resource.h"

namespace Vexa::Zephronix {

// Registry links: keys made with REG_OPTION_CREATE_LINK whose REG_LINK value SymbolicLinkValue
// names another key, which Windows opens in their place. Whoever may make keys below a key can
// make one there. Nothing of the utility's is a link, so the keys that the run writes into or
// deletes are opened here without following one: a link is never read through nor judged by what
// it names, and where the run writes or deletes it is removed as a link, what it names untouched.

// The links that a step removed, each as its path below HKEY_LOCAL_MACHINE, for its caller to
// report.
using RemovedLinks = std::vector<std::wstring>;

// Whether KEY, opened with REG_OPTION_OPEN_LINK and KEY_QUERY_VALUE, is a link itself.
bool IsRegistryLink(HKEY key);

// Deletes the key open as KEY (with DELETE, and REG_OPTION_OPEN_LINK for a link) itself: a link
// as a link, a key only when nothing is below it.
LSTATUS DeleteOpenKey(HKEY key);

// Opens NAME below PARENT with ACCESS without following a link: a link there is no key of ours
// and reads as missing (ERROR_FILE_NOT_FOUND). KEY is unset unless it succeeded.
LSTATUS OpenKeyNoLink(HKEY parent, const std::wstring& name, REGSAM access, RegistryKey& key);

// Opens NAME below PARENT with ACCESS, making it with SECURITY (null: what PARENT hands down) when
// it is missing; a link at NAME is removed first and added to LINKS (PARENT_PATH: PARENT's path
// below HKEY_LOCAL_MACHINE). DISPOSITION, when given, as RegCreateKeyExW reports it.
LSTATUS CreateKeyNoLink(HKEY parent, const std::wstring& name, REGSAM access, SECURITY_ATTRIBUTES* security,
                        RegistryKey& key, DWORD* disposition, const std::wstring& parentPath, RemovedLinks& links);

// Deletes NAME below PARENT with everything below it. Each link there is removed as a link and
// added to LINKS (PARENT_PATH: PARENT's path below HKEY_LOCAL_MACHINE); each key that
// administrators may not delete is taken back first (TakeBackKey). ERROR_SUCCESS also when nothing
// was there.
LSTATUS DeleteKeyNoLink(HKEY parent, const std::wstring& name, const std::wstring& parentPath, RemovedLinks& links);

}  // namespace Vexa::Zephronix
