#include "app/options.h"

#include <windows.h>

#include <shellapi.h>

#include <argparse/argparse.hpp>
#include <stdexcept>

#include "core/scope_guard.h"
#include "core/text.h"

namespace Vexa::Zephronix {

namespace {

// A flag takes no value word: false unless given, true when given.
void AddFlag(argparse::Argument& argument, const char* help) {
    argument.help(help).default_value(false).implicit_value(true);
}

std::unique_ptr<argparse::ArgumentParser> BuildParser(const std::string& programName) {
    // Only the parser's own version option: its help option would be listed next to ours,
    // which names -?, -h and --help in one entry.
    auto parser = std::make_unique<argparse::ArgumentParser>(programName, "1.0", argparse::default_arguments::version);
    AddFlag(parser->add_argument("-i", "--install"),
            "Install the DirectInput Force Feedback drivers (required administrator privileges).");
    AddFlag(parser->add_argument("-u", "--uninstall"),
            "Uninstall the DirectInput Force Feedback drivers (required administrator privileges).");
    AddFlag(parser->add_argument("-c", "--console"),
            "Console output. Without this option the application runs silently.");
    parser->add_argument("-p", "--path")
        .help("Where to put the force feedback DLLs on the file system.")
        .default_value(std::string{})
        .nargs(1);
    AddFlag(parser->add_argument("-s", "--status"), "Print the current status of the system to the console.");
    AddFlag(parser->add_argument("-l", "--logfile"), "Creates a log file in the temp folder.");
    AddFlag(parser->add_argument("-?", "-h", "--help"), "Show this help text.");
    return parser;
}

}  // namespace

Options ParseArguments(const std::string& programName, const std::vector<std::string>& words) {
    Options options;
    if (words.empty()) {
        return options;
    }
    auto parser = BuildParser(programName);
    try {
        parser->parse_args(words);
        options.valid = true;
        options.install = parser->is_used("--install");
        options.uninstall = parser->is_used("--uninstall");
        options.console = parser->is_used("--console");
        // The words arrive as UTF-8; turning them back into UTF-16 keeps any path the user typed.
        options.path = std::filesystem::path(Utf8ToWide(parser->get<std::string>("--path")));
        options.status = parser->is_used("--status");
        options.logFile = parser->is_used("--logfile");
        if (parser->is_used("--help")) {
            options.message = parser->help().str();
        }
    } catch (const std::runtime_error& error) {
        options = Options{};
        options.error = error.what();
    }
    return options;
}

Options ParseCommandLine(const std::string& programName) {
    int count = 0;
    LPWSTR* wideWords = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wideWords == nullptr) {
        Options options;
        options.error = "Cannot parse command line!";
        return options;
    }
    std::vector<std::string> words;
    {
        ScopeGuard release([wideWords] { LocalFree(wideWords); });
        for (int i = 0; i < count; ++i) {
            words.push_back(WideToUtf8(wideWords[i]));
        }
    }
    return ParseArguments(programName, words);
}

}  // namespace Vexa::Zephronix
