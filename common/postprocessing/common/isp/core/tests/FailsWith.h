#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>

namespace IxaIspTest {

// Passes when the call throws exactly the library exception E with exactly that text.
template <class E>
::testing::AssertionResult failsWith(const std::function<void()>& call, const std::string& message)
{
    try {
        call();
    } catch (const E& error) {
        if (message == error.what()) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "message \"" << error.what() << "\"";
    } catch (const std::exception& error) {
        return ::testing::AssertionFailure() << "other exception \"" << error.what() << "\"";
    }
    return ::testing::AssertionFailure() << "no exception";
}

} // namespace IxaIspTest
