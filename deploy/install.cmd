@echo off
rem Install command for deployment tools (Intune Win32 app, Configuration Manager script
rem installer): installs the ZEPHRONIX driver that zephronix_manager.exe beside it carries into
rem C:\Program Files\ZEPHRONIX\<version>. The install keeps a copy of the utility there, which the
rem detection (--verify) and the uninstall from Apps & features run.
rem   install.cmd "C:\Windows\CCM\Logs\zephronix_manager_install.log"
rem The parameter is the log file; without it the log is zephronix_manager_install.log in the temporary
rem folder (%TEMP%). The install's and the uninstall's logs have names of their own: each run cuts
rem its file anew, and an uninstall must not erase the log of the install before it.
rem Exit code: the utility's (0, 3010, 1603, 1618); 1603 when zephronix_manager.exe is missing
rem beside the script.
rem The folder is written out in full: a 32-bit shell expands %ProgramFiles% to "Program Files (x86)".
rem No "A || B" here: Wine's cmd runs B even when A succeeds; "if errorlevel" reads alike in both.
setlocal EnableExtensions DisableDelayedExpansion
set "exe=%~dp0zephronix_manager.exe"
if exist "%exe%" goto install
echo install.cmd: "%exe%" is missing; nothing was installed. 1>&2
exit /b 1603

:install
if "%~1"=="" goto default_log
"%exe%" --install --path "C:\Program Files\ZEPHRONIX" --logfile "%~1"
exit /b %errorlevel%

:default_log
"%exe%" --install --path "C:\Program Files\ZEPHRONIX" --logfile "%TEMP%\zephronix_manager_install.log"
exit /b %errorlevel%
