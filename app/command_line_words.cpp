#include "app/command_line_words.h"

namespace Vexa::Zephronix {

namespace {

bool Blank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

std::vector<std::wstring> CommandLineWords(const std::wstring& line) {
    std::vector<std::wstring> words(1);
    size_t at = 0;
    // The program's name: no backslash or doubled quote means anything in it.
    if (at < line.size() && line[at] == L'"') {
        for (++at; at < line.size() && line[at] != L'"'; ++at) {
            words.back() += line[at];
        }
        if (at < line.size()) {
            ++at;
        }
    } else {
        for (; at < line.size() && !Blank(line[at]); ++at) {
            words.back() += line[at];
        }
    }
    while (at < line.size() && Blank(line[at])) {
        ++at;
    }
    if (at == line.size()) {
        return words;
    }
    words.emplace_back();
    // QUOTES counts the quotes of the quoted part that is open: 0 outside one.
    size_t quotes = 0;
    size_t backslashes = 0;
    while (at < line.size()) {
        const wchar_t c = line[at];
        if (Blank(c) && quotes == 0) {
            while (at < line.size() && Blank(line[at])) {
                ++at;
            }
            if (at < line.size()) {
                words.emplace_back();
            }
            backslashes = 0;
        } else if (c == L'\\') {
            words.back() += c;
            ++backslashes;
            ++at;
        } else if (c == L'"') {
            std::wstring& word = words.back();
            if (backslashes % 2 == 0) {
                word.resize(word.size() - backslashes / 2);
                ++quotes;
            } else {
                word.resize(word.size() - backslashes / 2 - 1);
                word += L'"';
            }
            ++at;
            backslashes = 0;
            // Quotes that follow: every third of them, counting those of the part that is
            // open, is a literal one.
            for (; at < line.size() && line[at] == L'"'; ++at) {
                if (++quotes == 3) {
                    word += L'"';
                    quotes = 0;
                }
            }
            if (quotes == 2) {
                quotes = 0;
            }
        } else {
            words.back() += c;
            backslashes = 0;
            ++at;
        }
    }
    return words;
}

}  // namespace Vexa::Zephronix
