/*
 * Checks the library's exception types through the text that what() returns. Each case throws or
 * builds an exception and compares that text: the default for a type thrown without arguments, the
 * result of a printf-style format, the cut of a long message, an empty format, and a copy.
 */
#include "Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace IxaIsp::Exceptions;

TEST(Exception, DefaultTextsNameTheKindOfFailure)
{
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[] { throw InternalError(); }, "Internal error"}, {[] { throw InvalidArg(); }, "Invalid argument"},
        {[] { throw InvalidCast(); }, "Invalid cast"},     {[] { throw InvalidState(); }, "Invalid state"},
        {[] { throw NotFound(); }, "Not found"},           {[] { throw NotImplemented(); }, "Not implemented"},
        {[] { throw NotSupported(); }, "Not supported"},   {[] { throw OutOfMemory(); }, "Out of memory"},
        {[] { throw OutOfRange(); }, "Out of range"},
    };
    // Each case is thrown twice, so the text is read once through the library base and once
    // through std::exception. A type that left either hierarchy would escape its catch and fail
    // the test.
    for (const auto& c : cases) {
        std::string asBase, asStd;
        try {
            c.first();
        } catch (const Exception& e) {
            asBase = e.what();
        }
        try {
            c.first();
        } catch (const std::exception& e) {
            asStd = e.what();
        }
        EXPECT_EQ(asBase, c.second);
        EXPECT_EQ(asStd, c.second);
    }
}

TEST(Exception, FormatsPrintfStyleMessages)
{
    EXPECT_STREQ(NotFound("Algorithm %s not found", "Gamma").what(), "Algorithm Gamma not found");
    EXPECT_STREQ(OutOfRange("index %d of %d", 3, 2).what(), "index 3 of 2");
}

TEST(Exception, LongMessagesAreCutTo255Characters)
{
    const std::string longText(300, 'x');
    const NotSupported e("%s", longText.c_str());
    EXPECT_EQ(std::string(e.what()), longText.substr(0, 255));
}

TEST(Exception, EmptyFormatGivesEmptyTextNotTheDefault)
{
    // An empty format still counts as a message; the default text belongs to construction without
    // arguments.
    const char* empty = "";
    EXPECT_STREQ(InvalidArg(empty).what(), "");
}

TEST(Exception, CopyKeepsTheText)
{
    const InternalError original("Frame %s", "is already in pool");
    const InternalError copy(original);
    EXPECT_STREQ(copy.what(), "Frame is already in pool");
}
