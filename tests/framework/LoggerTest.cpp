/*
 * Drives the logger's public functions and compares the exact bytes that land in a temporary file.
 * LogCapture redirects the logger for one scope, and its destructor leaves console-only logging
 * behind, so a test must read the contents while its capture is alive. Tests that care about the
 * whole line match it against kStamp, while the others strip the prefix with messageOf. The log
 * target is shared by the whole process, so two captures alive together would not be independent:
 * the later one takes over all output.
 */
#include "framework/base/Logger.h"
#include "framework/base/RingQueue.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Months must be spelled letter for letter as the logger writes them, because lines are stamped
// with the current date and a mismatch would only fail in that month. The year class admits a
// space for years padded to four places.
const char* const kStamp = "<[ 0-9]{4} (Jan|Feb|Mar|Apr|May|Jnu|Jul|Aug|Sep|Otc|Nov|Dec) "
                           "[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}>";

// What the file holds after the first line's timestamp and level, without
// the final line feed.
std::string messageOf(const std::string& contents, const char* level)
{
    // Only the first marker is looked for, so any further lines stay in the result, stamps
    // included. Comparing with a single message therefore also proves that nothing else was
    // logged.
    const std::string marker = std::string(" [") + level + "] - ";
    const size_t at = contents.find(marker);
    // Keeps a missing line, or one of another level, distinct from an empty message.
    if (at == std::string::npos)
        return "<no line>";
    std::string rest = contents.substr(at + marker.size());
    // Removes one line feed at most, so a message that itself ends in a line break keeps that one.
    if (!rest.empty() && rest.back() == '\n')
        rest.pop_back();
    return rest;
}

TEST(Logger, LinesHaveTimestampLevelAndMessage)
{
    struct Case {
        void (*write)(const char*, ...);
        const char* level;
    };
    const Case cases[] = {{logDebug, "DEBUG"}, {logError, "ERROR"}, {logAlert, "ALERT"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // A new capture per case gives each its own file; regex_match must cover the whole
        // content, so a second line would fail it.
        LogCapture log("logger_line");
        c.write("count=%d", 3);
        const std::regex line(std::string("^") + kStamp + " \\[" + c.level + "\\] - count=3\n$");
        EXPECT_TRUE(std::regex_match(log.contents(), line)) << log.contents();
    }
}

TEST(Logger, TimestampFormat)
{
    struct Case {
        int year, month, day, hour, minute, second;
        const char* text;
    };
    // Numbers are zero-padded to two digits, but the year is space-padded to four: 999 gives "<
    // 999".
    const Case cases[] = {
        {2024, 3, 5, 9, 7, 3, "<2024 Mar 05 09:07:03>"},  {2024, 6, 30, 23, 59, 59, "<2024 Jnu 30 23:59:59>"},
        {2023, 10, 1, 0, 0, 0, "<2023 Otc 01 00:00:00>"}, {2023, 1, 31, 12, 30, 45, "<2023 Jan 31 12:30:45>"},
        {2023, 12, 9, 1, 2, 3, "<2023 Dec 09 01:02:03>"}, {999, 5, 1, 1, 1, 1, "< 999 May 01 01:01:01>"},
    };
    for (const Case& c : cases) {
        char buf[64];
        logFormatTimestamp(buf, sizeof buf, c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_STREQ(buf, c.text);
    }
    // Six bytes hold five characters and the terminator, so the text is cut, not overrun.
    char small[6];
    logFormatTimestamp(small, sizeof small, 2024, 3, 5, 9, 7, 3);
    EXPECT_STREQ(small, "<2024");
}

TEST(Logger, EscapesInTheMessage)
{
    struct Case {
        const char* message;
        const char* written;
    };
    const Case cases[] = {
        {"a\\nb", "a\nb"},          // line break
        {"x\\#0Cy", "xy"},          // colour change, written nowhere
        {"x\\#0cy", "xy"},          // lower-case digit: attribute 0, still silent
        {"end\\", "end"},           // trailing backslash dropped
        {"a\\\\b", "a\\\\b"},       // both backslashes written
        {"short\\#0", "short\\#0"}, // too short for an escape
        {"short\\#", "short\\#"},   {"\\q", "\\q"}, {"100%", "100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        LogCapture log("logger_escape");
        // The message goes in as an argument, which shows that escapes are interpreted in the
        // formatted text and not just in the format string.
        logDebug("%s", c.message);
        EXPECT_EQ(messageOf(log.contents(), "DEBUG"), c.written);
    }
}

TEST(Logger, ParseHex)
{
    struct Case {
        const char* text;
        int n;
        int value;
    };
    // A character that is not 0-9 or A-F counts as 0 but keeps its place: "g1" is 0 * 16 + 1 = 1.
    // Reading stops at n characters or at the end of the text, so "7" gives 7 and not 0x70.
    const Case cases[] = {
        {"0C", 2, 0x0C},   {"0E", 2, 0x0E}, {"FF", 2, 0xFF}, {"0c", 2, 0}, {"c0", 2, 0},
        {"1234", 2, 0x12}, {"7", 2, 7},     {"g1", 2, 1},    {"", 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseHex(c.text, c.n), c.value) << c.text;
}

TEST(Logger, ForeignTextIsNeverAFormat)
{
    LogCapture log("logger_format");
    // Formatting the finished text a second time would make these specifiers read arguments that
    // were never passed.
    logError("%s", "%s%n%x");
    EXPECT_EQ(messageOf(log.contents(), "ERROR"), "%s%n%x");
}

TEST(Logger, LongMessageIsCutAt8191Bytes)
{
    LogCapture log("logger_long");
    logAlert("%s", std::string(20000, 'm').c_str());
    // With the prefix stripped, the limit is seen to apply to the message alone.
    const std::string text = messageOf(log.contents(), "ALERT");
    EXPECT_EQ(text, std::string(8191, 'm'));
}

TEST(Logger, GbkTextIsWrittenByteForByte)
{
    LogCapture log("logger_gbk");
    RingQueue q(16);
    {
        RingQueueTransaction tx(q);
        // The refused negative size makes the queue log its own GBK error, which must reach the
        // file without conversion.
        EXPECT_FALSE(q.enqueueDynamic("x", -1));
    }
    // "enqueueDynamic 编码字符串大小为负数"
    EXPECT_EQ(messageOf(log.contents(), "ERROR"),
              "enqueueDynamic "
              "\xb1\xe0\xc2\xeb\xd7\xd6\xb7\xfb\xb4\xae\xb4\xf3\xd0\xa1\xce\xaa\xb8\xba\xca\xfd");
}

TEST(Logger, EveryConfigTruncatesTheFile)
{
    LogCapture log("logger_truncate");
    logDebug("first");
    // Configuring the same path again must empty the file; had "first" survived, messageOf would
    // return it too.
    logConfig("logfile", log.path().c_str());
    EXPECT_EQ(log.contents(), "");
    logDebug("second");
    EXPECT_EQ(messageOf(log.contents(), "DEBUG"), "second");
}

TEST(Logger, NewFileReplacesAndClosesTheOld)
{
    // No capture owns this file, so the test has to remove it itself.
    const std::string oldPath = uniqueTempPath("logger_old");
    logConfig("logfile", oldPath.c_str());
    logDebug("to the old file");
    {
        LogCapture log("logger_new");
        logDebug("to the new file");
        EXPECT_EQ(messageOf(LogCapture::readFile(oldPath), "DEBUG"), "to the old file");
        EXPECT_EQ(messageOf(log.contents(), "DEBUG"), "to the new file");
        // Windows refuses to remove a file that is still open.
        EXPECT_EQ(std::remove(oldPath.c_str()), 0);
    }
}

TEST(Logger, UnknownOptionIsReportedAndKeepsTheFile)
{
    LogCapture log("logger_option");
    logDebug("before");
    logConfig("level", "debug");
    // Each line has its own stamp pattern because the second may change between the two. The error
    // lands in the same file, after the earlier line.
    const std::regex lines(std::string("^") + kStamp + " \\[DEBUG\\] - before\n" + kStamp +
                           " \\[ERROR\\] - Log config error, unknow options level\n$");
    EXPECT_TRUE(std::regex_match(log.contents(), lines)) << log.contents();
}

TEST(Logger, UnopenableFileLeavesConsoleOnlyLogging)
{
    LogCapture log("logger_unopenable");
    logConfig("logfile", testing::TempDir().c_str()); // a directory
    logDebug("console only");
    EXPECT_EQ(log.contents(), "");
}

TEST(Logger, PrintAddsNothing)
{
    LogCapture log("logger_print");
    // The escape is still turned into a line break, though no stamp, level or line feed is added.
    logPrint("raw %d\\n", 5);
    EXPECT_EQ(log.contents(), "raw 5\n");
}

// Lines of different threads never interleave.
TEST(LoggerThreads, LinesStayWhole)
{
    LogCapture log("logger_threads");
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int id = 0; id < kThreads; ++id) {
        // The id is captured by value, since the loop variable changes while the threads run.
        threads.emplace_back([id] {
            for (int i = 0; i < kLines; ++i)
                logDebug("thread %d line %d %s", id, i, "abcdefghijklmnopqrstuvwxyz");
        });
    }
    // Every writer must have finished before the file is read, or the count would fall short.
    for (std::thread& t : threads)
        t.join();

    const std::regex line(std::string(kStamp) + " \\[DEBUG\\] - thread [0-9] line [0-9]+ abcdefghijklmnopqrstuvwxyz");
    const std::string contents = log.contents();
    int lines = 0;
    size_t start = 0;
    // After the loop, start is just past the last line feed, so equality with the size below rules
    // out an unfinished last line.
    for (size_t end = contents.find('\n'); end != std::string::npos;
         start = end + 1, end = contents.find('\n', start)) {
        EXPECT_TRUE(std::regex_match(contents.substr(start, end - start), line)) << contents.substr(start, end - start);
        ++lines;
    }
    // The pattern catches mixed lines, the count of 4 * 200 = 800 catches lost ones. Order between
    // threads is left open.
    EXPECT_EQ(lines, kThreads * kLines);
    EXPECT_EQ(start, contents.size());
}

} // namespace
