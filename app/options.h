#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Vexa::Zephronix {

// What the command line asked for.
struct Options {
    bool valid = false;
    std::string error;
    bool install = false;
    bool uninstall = false;
    bool status = false;
    bool console = false;
    std::filesystem::path path;
    bool logFile = false;
    std::filesystem::path logPath;  // the file --logfile names; empty: the temporary folder's log
    bool verify = false;
    std::string message;  // the help text when help was asked for
};

// The one operation that a command line runs: install before uninstall before verify before
// status.
enum class Operation { None, Install, Uninstall, Verify, Status };
Operation ChosenOperation(const Options& options);

// "install" or "uninstall", as log lines and events name the operation.
const char* OperationName(Operation operation);

// Parses the command line of this process.
Options ParseCommandLine(const std::string& programName);

// Parses a list of words whose first word is the program's own path.
Options ParseArguments(const std::string& programName, const std::vector<std::string>& words);

}  // namespace Vexa::Zephronix
