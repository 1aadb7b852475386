# Detection of the ZEPHRONIX driver 1.3.11 for Intune and Configuration Manager: the line of
# --verify and exit 0 when this release is installed and intact; nothing and exit 0 when it is not;
# the code of --verify when that could not answer. Runs as a 64-bit or a 32-bit PowerShell.
$release = '1.3.11'  # this release, as the entry's DisplayVersion names it
# The Apps & features entry in the 64-bit view, which a 32-bit PowerShell does not see by default.
$hklm = [Microsoft.Win32.RegistryKey]::OpenBaseKey('LocalMachine', 'Registry64')
$entry = $hklm.OpenSubKey('SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\ZEPHRONIX')
# No entry, or one of another release: not installed.
if (-not $entry -or $entry.GetValue('DisplayVersion') -ne $release) { exit 0 }
# The folder where the install put the DLLs and the copy of the utility that it keeps.
$folder = $entry.GetValue('InstallLocation')
if (-not $folder) { exit 0 }
$exe = Join-Path $folder 'zephronix_manager.exe'
if (-not (Test-Path -LiteralPath $exe -PathType Leaf)) { exit 0 }
# 0: the DLLs that COM loads are this release's, byte for byte; 1: they are not.
$said = & $exe --verify
switch ($LASTEXITCODE) {
    0 { $said | Where-Object { $_ -like 'Info: Installed and intact:*' }; exit 0 }
    1 { exit 0 }
    default { exit $LASTEXITCODE }
}
