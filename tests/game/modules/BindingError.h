#pragma once
// A game binding's error as a script meets it: where the call is in none of
// the declared forms, the forms come first ("<call> takes (...), not (...): "),
// then the binding's own text, which may go on to name the argument.
#include <gtest/gtest.h>

#include <string>

inline ::testing::AssertionResult saysBindingText(const std::string& result, const std::string& expected)
{
    const std::string own = expected.rfind("error: ", 0) == 0 ? expected.substr(7) : expected;
    const bool error = result.rfind("error: ", 0) == 0;
    if (error && (result.compare(7, own.size(), own) == 0 || result.find("): " + own) != std::string::npos))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << result << "\" does not say \"" << own << "\"";
}
