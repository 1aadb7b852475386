@echo off
rem Uninstall command for deployment tools (Intune Win32 app, Configuration Manager script
rem installer): removes the ZEPHRONIX driver, its entry in Apps & features, the copy of the utility
rem that the install kept and the folders that installs made, with zephronix_manager.exe beside it.
rem   uninstall.cmd "C:\Windows\CCM\Logs\zephronix_manager.log"
rem The parameter is the log file; without it the utility writes zephronix_manager.log in its
rem temporary folder.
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
"%exe%" --uninstall --logfile
exit /b %errorlevel%
