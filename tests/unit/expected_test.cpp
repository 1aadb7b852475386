#include "core/expected.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Vexa::Zephronix;

namespace {

// A step that passes on the failure of the step it takes, in one line, as the code does.
Expected<bool> StepPassingOn(const Expected<std::wstring>& step) {
    if (auto failed = PassOn(step)) return *failed;
    return true;
}

}  // namespace

// What the log shows of a failure: its words as they are, then Windows' own text for the code
// and the code, so that an administrator reads why a call failed.
TEST(Error, LineEndsWithWindowsTextAndTheCode) {
    struct Case {
        const char* what;
        unsigned long code;
        std::string ending;  // after the message
    };
    const std::string accessDenied = WindowsText(ERROR_ACCESS_DENIED);
    const Case cases[] = {
        {"no Windows call failed", 0, ""},
        {"a Win32 error", ERROR_ACCESS_DENIED, " (" + accessDenied + " 5)"},
        {"a Win32 error as HRESULT", static_cast<unsigned long>(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)),
         " (" + accessDenied + " 0x80070005)"},
        {"a code Windows has no text for", 0x2345678, " (36984440)"},
    };
    EXPECT_NE(accessDenied, "");
    EXPECT_EQ(accessDenied.find_first_of("\r\n"), std::string::npos) << "trimmed";
    EXPECT_NE(accessDenied.back(), ' ');
    for (const Case& c : cases) {
        const std::string message = "Failed to create folder: C:\\Z\xc3\xa9 %s";
        EXPECT_EQ(Error(message, c.code).Line(), message + c.ending) << c.what;
    }
}

TEST(Error, CapturesTheLastErrorOfTheFailedCall) {
    EXPECT_FALSE(DeleteFileW(L"C:\\zm_no_such_folder\\x.dll"));
    const Error error = LastError().With("Delete: Failed: x", L"C:\\zm_no_such_folder\\x.dll");
    EXPECT_EQ(error.code, static_cast<unsigned long>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(error.path, std::filesystem::path(L"C:\\zm_no_such_folder\\x.dll"));
    const Error restated = error.Restated("Unable to unregister: x");
    EXPECT_EQ(restated.message, "Unable to unregister: x");
    EXPECT_EQ(restated.code, error.code);
    EXPECT_EQ(restated.path, error.path);
}

// The message is built after the code is read: building it may run calls that set the last error.
TEST(Error, ReadsTheCodeBeforeTheMessageIsBuilt) {
    const auto built = [](const char* text) {
        SetLastError(ERROR_SUCCESS);  // as a call made while building a message can
        return std::string(text);
    };
    EXPECT_FALSE(DeleteFileW(L"C:\\zm_no_such_folder\\x.dll"));
    const Error error = LastError().With(built("Could not delete x"), L"C:\\zm_no_such_folder\\x.dll");
    EXPECT_EQ(error.code, static_cast<unsigned long>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(error.message, "Could not delete x");
}

TEST(Expected, FailurePassedOnKeepsMessagePathAndCode) {
    const std::string message = "ApplicationPath():GetModuleFileName(): Failed.\xc3\xa9 %s";
    Expected<bool> result = StepPassingOn(Expected<std::wstring>(Error(message, ERROR_INSUFFICIENT_BUFFER, L"C:\\x")));
    ASSERT_TRUE(result.HasError());
    EXPECT_FALSE(result.HasValue());
    EXPECT_EQ(result.GetError().message, message);
    EXPECT_EQ(result.GetError().code, static_cast<unsigned long>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(result.GetError().path, std::filesystem::path(L"C:\\x"));
    EXPECT_TRUE(StepPassingOn(Expected<std::wstring>(L"x")).GetValue());
    EXPECT_FALSE(PassOn(Expected<void>()).has_value());

    // Every failure goes on, in order, not the first alone.
    const Expected<bool> several = StepPassingOn(
        Expected<std::wstring>(std::vector<Error>{Error("first"), Error("second", 0, {}, Severity::Warning)}));
    ASSERT_EQ(several.Errors().size(), 2u);
    EXPECT_EQ(several.Errors()[0].message, "first");
    EXPECT_EQ(several.Errors()[1].message, "second");
    EXPECT_EQ(several.Errors()[1].severity, Severity::Warning);
}

// A result holds its value or what failed, never both and never neither: what is read that it
// does not hold is thrown, which the run turns into an Error line, not read from nowhere.
TEST(Expected, HoldsAValueOrAnErrorNeverNeither) {
    const Expected<int> value(1);
    const Expected<int> failed(Error("Failed", ERROR_ACCESS_DENIED));
    const Expected<int> failures(std::vector<Error>{Error("first"), Error("second")});
    for (const Expected<int>* result : {&value, &failed, &failures}) {
        EXPECT_NE(result->HasValue(), result->HasError());
    }
    EXPECT_TRUE(value.Errors().empty());
    EXPECT_EQ(failures.Errors().size(), 2u);

    const struct {
        const char* what;
        std::function<void()> read;
        const char* thrown;
    } cases[] = {
        {"a failure without an Error", [] { (void)Expected<int>(std::vector<Error>{}); },
         "Expected: A failure without an Error."},
        {"the value of a failure", [&failed] { (void)failed.GetValue(); }, "Expected: Has no value."},
        {"the error of a value", [&value] { (void)value.GetError(); }, "Expected: Has no error."},
        {"the error of a success", [] { (void)Expected<void>().GetError(); }, "Expected: Has no error."},
    };
    for (const auto& c : cases) {
        try {
            c.read();
            ADD_FAILURE() << c.what << ": nothing thrown";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), c.thrown) << c.what;
        }
    }
}

// An operation that goes on past a failure keeps each one, in order: none is lost.
TEST(Expected, StepsThatGoOnKeepEveryFailureInOrder) {
    Expected<void> result;
    EXPECT_TRUE(result.HasValue());
    result.Add(Error("first", ERROR_SHARING_VIOLATION));
    result.Add(Expected<int>(1));
    result.Add(Expected<int>(std::vector<Error>{Error("second"), Error("third", 0, {}, Severity::Warning)}));
    ASSERT_TRUE(result.HasError());
    ASSERT_EQ(result.Errors().size(), 3u);
    EXPECT_EQ(result.GetError().message, "first");
    EXPECT_EQ(result.Errors()[1].message, "second");
    EXPECT_EQ(result.Errors()[2].severity, Severity::Warning);
}
