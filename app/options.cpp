#include "app/options.h"

#include <windows.h>

#include <argparse/argparse.hpp>
#include <stdexcept>

#include "app/command_line_words.h"
#include "core/text.h"

namespace Vexa::Zephronix {

namespace {

// A flag takes no value word: false unless given, true when given.
void AddFlag(argparse::Argument& argument, const char* help) {
    argument.help(help).default_value(false).implicit_value(true);
}

bool IsLogFileOption(const std::string& word) { return word == "-l" || word == "--logfile"; }

// The parser takes "-5" or "-" after an option as its value, like any word that reads as a
// number or as standard input. After --logfile a word that starts with a dash is the next option
// instead: an empty value is put in front of it, which means the temporary folder.
std::vector<std::string> WithLogFileValue(const std::vector<std::string>& words) {
    std::vector<std::string> result;
    for (size_t i = 0; i < words.size(); ++i) {
        result.push_back(words[i]);
        if (i > 0 && IsLogFileOption(words[i]) && i + 1 < words.size() && words[i + 1].rfind('-', 0) == 0) {
            result.emplace_back();
        }
    }
    return result;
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
    // Zero or one value word: alone it keeps the log in the temporary folder.
    parser->add_argument("-l", "--logfile")
        .help("Creates a log file in the temp folder, or at PATH when one follows.")
        .metavar("PATH")
        .default_value(std::string{})
        .nargs(0, 1);
    AddFlag(
        parser->add_argument("--verify"),
        "Exit code 0 when the drivers that this program carries are installed and intact, else 1. Changes nothing.");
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
        parser->parse_args(WithLogFileValue(words));
        options.valid = true;
        options.install = parser->is_used("--install");
        options.uninstall = parser->is_used("--uninstall");
        options.console = parser->is_used("--console");
        // The words arrive as UTF-8; turning them back into UTF-16 keeps any path the user typed.
        options.path = std::filesystem::path(Utf8ToWide(parser->get<std::string>("--path")));
        options.status = parser->is_used("--status");
        options.logFile = parser->is_used("--logfile");
        options.logPath = std::filesystem::path(Utf8ToWide(parser->get<std::string>("--logfile")));
        options.verify = parser->is_used("--verify");
        if (parser->is_used("--help")) {
            options.message = parser->help().str();
        }
    } catch (const std::runtime_error& error) {
        options = Options{};
        options.error = error.what();
    }
    return options;
}

Operation ChosenOperation(const Options& options) {
    if (options.install) {
        return Operation::Install;
    }
    if (options.uninstall) {
        return Operation::Uninstall;
    }
    if (options.verify) {
        return Operation::Verify;
    }
    return options.status ? Operation::Status : Operation::None;
}

const char* OperationName(Operation operation) { return operation == Operation::Install ? "install" : "uninstall"; }

Options ParseCommandLine(const std::string& programName) {
    std::vector<std::string> words;
    for (const std::wstring& word : CommandLineWords(GetCommandLineW())) {
        words.push_back(WideToUtf8(word.c_str()));
    }
    return ParseArguments(programName, words);
}

}  // namespace Vexa::Zephronix
