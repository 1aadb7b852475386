#pragma once

#include <string>
#include <vector>

namespace Vexa::Zephronix {

// The words of a command line, split by the rules of CommandLineToArgvW: the program's name is
// the first word (up to the next quote when it starts with one, else up to a space or tab);
// after it, spaces and tabs outside quotes separate words, 2N backslashes before a quote are N
// backslashes and the quote opens or closes a quoted part, 2N+1 are N and a literal quote, and
// a quote right after a closing one is a literal quote. An empty line gives one empty word.
// Done here because CommandLineToArgvW is shell32's, which every run would then load.
std::vector<std::wstring> CommandLineWords(const std::wstring& line);

}  // namespace Vexa::Zephronix
