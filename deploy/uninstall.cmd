@echo off
rem Uninstall command for deployment tools (Intune Win32 app, Configuration Manager script
rem installer): removes the ZEPHRONIX driver, its entry in Apps & features, the copy of the utility
rem that the install kept and the folders that installs made, with zephronix_manager.exe beside it.
rem   uninstall.cmd "C:\Windows\CCM\Logs\zephronix_manager_uninstall.log"
rem The parameter is the log file; without it the log is zephronix_manager_uninstall.log in the temporary
rem folder (%TEMP%). The install's and the uninstall's logs have names of their own: each run cuts
rem its file anew, and an uninstall must not erase the log of the install before it.
rem Exit code: the utility's (0, 3010, 1603, 1618); 1603 when zephronix_manager.exe is missing
rem beside the script.
rem No "A || B" here: Wine's cmd runs B even when A succeeds; "if errorlevel" reads alike in both.
setlocal EnableExtensions DisableDelayedExpansion
set "exe=%~dp0zephronix_manager.exe"
if exist "%exe%" goto uninstall
echo uninstall.cmd: "%exe%" is missing; nothing was removed. 1>&2
exit /b 1603

:uninstall
if "%~1"=="" goto default_log
"%exe%" --uninstall --logfile "%~1"
exit /b %errorlevel%

:default_log
"%exe%" --uninstall --logfile "%TEMP%\zephronix_manager_uninstall.log"
exit /b %errorlevel%
