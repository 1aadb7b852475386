@echo off
rem Computer startup script: installs the ZEPHRONIX driver that zephronix_manager.exe beside it
rem carries, unless "zephronix_manager.exe --verify" finds that very driver installed and intact.
rem The machines follow the share: a release put there replaces whatever release they have, newer
rem or older. The script itself reads nothing from the registry.
rem   startup.cmd "C:\Program Files\ZEPHRONIX"
rem The folder must be absolute and one that only administrators can change; write it out in full
rem rather than through %ProgramFiles%, which a 32-bit shell expands to "Program Files (x86)".
rem Logs, written by the utility:
rem   zephronix_startup.log  in TEMP (C:\Windows\Temp at startup, as SYSTEM): what --verify found,
rem                          and so what the script decided: "Installed and intact" (nothing ran)
rem                          or "Not installed" with the reason (it installed)
rem   zephronix_manager.log  the install, when one ran, in the utility's own temporary folder
rem                          (C:\Windows\SystemTemp as SYSTEM where Windows has it, else TEMP)
rem The script writes no file itself: cmd would follow a link that a user planted in that folder.
rem Exit code: 0 when the driver was installed and intact, otherwise the utility's (0, 3010, 1603,
rem 1618); 1603 when zephronix_manager.exe is missing beside the script; -1 without a folder.
setlocal EnableExtensions DisableDelayedExpansion
set "folder=%~1"
rem Given without quotes, a folder with spaces arrives as several words: they are joined again.
if not "%~2"=="" set "folder=%*"
if not defined folder goto usage
rem Without a final backslash, which would escape the closing quote on the utility's command line.
if "%folder:~-1%"=="\" set "folder=%folder:~0,-1%"

rem Values are echoed in quotes: a folder may hold characters that cmd would otherwise run.
set "exe=%~dp0zephronix_manager.exe"
if exist "%exe%" goto verify
echo startup.cmd: "%exe%" is missing; nothing was installed. 1>&2
exit /b 1603

:verify
rem The folder that GetTempPathW reports (TMP, TEMP, else the Windows folder's Temp).
set "logs=%TMP%"
if not defined logs set "logs=%TEMP%"
if not defined logs set "logs=%SystemRoot%\Temp"
if "%logs:~-1%"=="\" set "logs=%logs:~0,-1%"
"%exe%" --verify --logfile "%logs%\zephronix_startup.log"
if not "%errorlevel%"=="0" goto install
echo startup.cmd: this release is installed and intact; nothing to do.
exit /b 0

:install
echo startup.cmd: installing into "%folder%".
"%exe%" --install --path "%folder%" --logfile
exit /b %errorlevel%

:usage
echo Usage: %~nx0 "C:\Program Files\ZEPHRONIX" 1>&2
exit /b -1
