#pragma once

#include <windows.h>

#include <string>

namespace Vexa::Zephronix {

// The run's temporary folder as the system reports it (GetTempPathW: TMP, TEMP, the user's
// profile or the Windows folder), ending in a separator; empty when it reports none. The folder
// where a tool that started the run may have put it.
std::wstring TemporaryFolder();

// The folder for the run's own temporary files, such as its log: what GetTempPath2W gives where
// the system has it (for SYSTEM C:\Windows\SystemTemp, which only SYSTEM and administrators may
// open; for anyone else what GetTempPathW gives), else what GetTempPathW gives. Ends in a
// separator; empty when the system reports none.
std::wstring PrivateTemporaryFolder();

// A function of GetTempPathW's shape: the folder into BUFFER, its length back.
using TemporaryFolderFunction = DWORD(WINAPI*)(DWORD length, LPWSTR buffer);

// The function PrivateTemporaryFolder asks: kernel32's GetTempPath2W where it has one, else
// GetTempPathW.
TemporaryFolderFunction PrivateTemporaryFolderFunction();

// The folder that FUNCTION reports, ending in a separator; empty when it reports none.
std::wstring TemporaryFolderFrom(TemporaryFolderFunction function);

}  // namespace Vexa::Zephronix
