@echo off
rem Computer startup script: installs the ZEPHRONIX driver into the folder given, unless it is
rem installed there already. It runs zephronix_manager.exe from its own folder.
rem   startup.cmd "C:\Program Files\ZEPHRONIX"
rem The folder must be absolute and one that only administrators can change; write it out in full
rem rather than through %ProgramFiles%, which a 32-bit shell expands to "Program Files (x86)".
rem Exit code: 0 when the driver was installed there already (the utility does not run), otherwise
rem the utility's (0, 3010, 1603, 1618, -1); -1 when no folder is given.
setlocal EnableExtensions DisableDelayedExpansion
set "folder=%~1"
rem Given without quotes, a folder with spaces arrives as several words: they are joined again.
if not "%~2"=="" set "folder=%*"
if not defined folder (
    echo Usage: %~nx0 "C:\Program Files\ZEPHRONIX" 1>&2
    exit /b -1
)
rem The full path, without a final backslash: the registry names the DLLs that way, and a final
rem backslash would escape the closing quote on the utility's command line.
for %%F in ("%folder%") do set "folder=%%~fF"
if "%folder:~-1%"=="\" set "folder=%folder:~0,-1%"

set "clsid={4c7a2e91-5b3d-4f08-9e6a-d21b7c4f3a85}"
call :installed "HKLM\SOFTWARE\Classes\CLSID\%clsid%" zephronix_sdk_x64.dll
if errorlevel 1 goto install
call :installed "HKLM\SOFTWARE\Classes\WOW6432Node\CLSID\%clsid%" zephronix_sdk_x86.dll
if errorlevel 1 goto install
exit /b 0

:install
"%~dp0zephronix_manager.exe" --install --path "%folder%" --logfile
exit /b %errorlevel%

:installed KEY DLL
rem Exit code 0 when the default value of KEY, read in the 64-bit registry view, names the file
rem DLL in the folder or in a folder directly inside it (the version folder), and the file exists.
set "value="
rem reg by its full path: a shell looks for a bare command name in the current folder first.
for /f "delims=" %%L in ('%SystemRoot%\System32\reg.exe query "%~1" /ve /reg:64 2^>nul') do (
    set "line=%%L"
    call :take_data
)
if not defined value exit /b 1
if not exist "%value%" exit /b 1
for %%F in ("%value%") do (
    set "name=%%~nxF"
    set "dir=%%~dpF"
)
if /i not "%name%"=="%~2" exit /b 1
if /i "%dir%"=="%folder%\" exit /b 0
for %%D in ("%dir:~0,-1%") do set "parent=%%~dpD"
if /i "%parent%"=="%folder%\" exit /b 0
exit /b 1

:take_data
rem A line of reg's output "    NAME    REG_SZ    DATA" gives DATA; the name may be translated and
rem hold spaces, so everything up to the type goes. Other lines are passed over.
set "data=%line:*    REG_SZ    =%"
if not "%data%"=="%line%" set "value=%data%"
exit /b 0
