#include "core/expected.h"

#include <gtest/gtest.h>

#include <string>

using namespace Vexa::Zephronix;

namespace {

Expected<bool> PassOn(const Expected<std::wstring>& step) {
    if (step.HasError()) {
        return step.GetError();
    }
    return true;
}

}  // namespace

TEST(Expected, ChainedCallbacksRunExactlyOneWithTheStoredObject) {
    Expected<int> value(42);
    Expected<int> error(ErrorType("boom", 0));

    for (Expected<int>* result : {&value, &error}) {
        int valueCalls = 0;
        int errorCalls = 0;
        const void* seenValue = nullptr;
        const void* seenError = nullptr;
        Expected<int>& same = result
                                  ->OnValue([&](const int& v) {
                                      ++valueCalls;
                                      seenValue = &v;
                                  })
                                  .OnError([&](const ErrorType& e) {
                                      ++errorCalls;
                                      seenError = &e;
                                  });
        EXPECT_EQ(&same, result);
        EXPECT_EQ(valueCalls + errorCalls, 1);
        if (result->HasValue()) {
            EXPECT_EQ(seenValue, &result->GetValue());
        } else {
            EXPECT_EQ(seenError, &result->GetError());
        }
    }
}

TEST(Expected, ErrorPassedOnKeepsItsMessageByteForByte) {
    const std::string message = "ApplicationPath():GetModuleFileName(): Failed.\xc3\xa9 %s";
    Expected<bool> result = PassOn(Expected<std::wstring>(ErrorType(message, 0)));
    ASSERT_TRUE(result.HasError());
    EXPECT_FALSE(result.HasValue());
    EXPECT_EQ(result.GetError().message, message);
    EXPECT_EQ(result.GetError().code, 0u);
    EXPECT_TRUE(PassOn(Expected<std::wstring>(L"x")).GetValue());
}

TEST(Expected, GetValueWithoutValueThrows) {
    Expected<int> error(ErrorType("boom", 0));
    try {
        error.GetValue();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Expected: Has no value.");
    }
}

TEST(Expected, EmptyCallbackThrowsOnlyWhenItsBranchIsTaken) {
    Expected<int> value(1);
    EXPECT_THROW(value.OnValue(nullptr), std::bad_function_call);
    EXPECT_NO_THROW(value.OnError(nullptr));
    Expected<int> error(ErrorType("boom", 0));
    EXPECT_THROW(error.OnError(nullptr), std::bad_function_call);
    EXPECT_NO_THROW(error.OnValue(nullptr));
}
