// Runs the built tools as a developer would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Builds a shell command for a tool, runs it through popen and compares the exit code and the
// captured text with literal expectations. The resource tool is reached through run, the icon tool
// through a lambda that wraps it in a second shell; both end in runTool, which fills an Outcome.
// Its code is -1 when the pipe could not be opened or the shell did not exit normally. The
// expected texts spell out ids, sizes and bytes of the built-in resources, so a change to those
// resources has to be carried over here.
struct Outcome {
    int code;
    std::string out;
};

// Runs `tool` with `args`; `streams` picks what is captured ("2>&1" for
// both, "2>/dev/null" for standard output alone).
Outcome runTool(const char* tool, const std::string& args, const char* streams)
{
    // The single quotes keep a path with spaces in one piece, while args stays bare so that the
    // shell splits it: "dump menu 1" arrives as three arguments.
    const std::string command = std::string("'") + tool + "' " + args + " " + streams;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {-1, {}};
    std::string out;
    char buf[4096];
    std::size_t n;
    // Reading to the end comes before pclose, as a tool still writing into a closed pipe would be
    // stopped by a signal. Appending by count keeps NUL bytes.
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    // pclose waits for the shell and returns a wait status, not the exit code, hence the macros.
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

Outcome run(const std::string& args, const char* streams = "2>/dev/null")
{
    return runTool(ZORVINTE_RES_TOOL, args, streams);
}

TEST(ZorvinteRes, ListsEveryResourceWithTypeIdAndSize)
{
    const Outcome r = run("list");
    EXPECT_EQ(r.code, 0);
    // The whole output is compared, so the order, the padding and the absence of further lines are
    // checked too.
    EXPECT_EQ(r.out,
              "RT_POINTER     1  1056\n"
              "RT_MENU        1   117\n"
              "RT_DIALOG     30   403\n"
              "RT_DIALOG     40   239\n"
              "RT_DIALOG     50   192\n"
              "RT_DIALOG     60   269\n");
}

TEST(ZorvinteRes, DumpsParsedItemsAndHex)
{
    // The three dumps name the type in three ways: the short name menu, the full name RT_DIALOG
    // and the number 1, which stands for the pointer.
    const Outcome menu = run("dump menu 1");
    EXPECT_EQ(menu.code, 0);
    EXPECT_THAT(menu.out, StartsWith("RT_MENU 1, 117 bytes\n"));
    EXPECT_THAT(menu.out, HasSubstr("    item id 11 style 0x0001 (MIS_TEXT) attributes 0x0000 text \"Co~lors...\"\n"));
    EXPECT_THAT(menu.out, HasSubstr("    item id -1 style 0x0004 (MIS_SEPARATOR) attributes 0x4000 (MIA_DISABLED)\n"));

    const Outcome about = run("dump RT_DIALOG 60");
    EXPECT_EQ(about.code, 0);
    EXPECT_THAT(about.out,
                HasSubstr("control class 5 (WC_STATIC) style 0x80000003 at (8, 56) size 0 x 0 id -1 icon 1\n"));
    EXPECT_THAT(about.out, HasSubstr("text \"Copyright (C) 2026 Zorvinte authors\"\n"));

    const Outcome icon = run("dump 1 1");
    EXPECT_EQ(icon.code, 0);
    EXPECT_THAT(icon.out, HasSubstr("64 x 64, hotspot (0, 0), colours 0x000000 0xFFFFFF\n"));

    const Outcome hex = run("hex menu 1");
    EXPECT_EQ(hex.code, 0);
    // The first four bytes, read little-endian, are 0x75 = 117, the size that list reports. Bytes
    // that cannot be printed show as dots.
    EXPECT_THAT(hex.out, StartsWith("0000  75 00 00 00 B5 01 04 00 01 00 11 00 00 00 FF FF  u...............\n"));
    // The last row starts at 0x70 = 112 and holds five bytes, which makes up the 117.
    EXPECT_THAT(hex.out, HasSubstr("\n0070  74 2E 2E 2E 00"));
}

TEST(ZorvinteRes, ExitCodes)
{
    struct Case {
        const char* args;
        int code;
    };
    // Code 2 means the command line was refused, 1 that it was well formed but names no resource.
    // So the unknown name widget gives 2, while the number 9 passes as a type and gives 1.
    const Case cases[] = {
        {"", 2},
        {"bogus", 2},
        {"list extra", 2},
        {"dump", 2},
        {"dump menu", 2},
        {"dump menu 1 2", 2},
        {"dump widget 1", 2},
        {"dump menu one", 2},
        {"dump menu -1", 2},
        {"dump menu 65536", 2},
        {"hex dialog 1x", 2},
        {"dump menu 2", 1},
        {"hex 9 1", 1},
        {"--help", 0},
        {"dump dialog 50", 0},
        {"hex pointer 1", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.args).code, c.code) << "zorvinte-res " << c.args;
}

TEST(ZorvinteRes, MessagesGoToStandardError)
{
    // The order of the redirections matters: standard error is first sent to the pipe, then
    // standard output alone is dropped. The other way round both would be lost.
    const Outcome usage = run("bogus", "2>&1 >/dev/null");
    EXPECT_THAT(usage.out, StartsWith("usage: zorvinte-res list\n"));

    const Outcome missing = run("dump dialog 31", "2>&1 >/dev/null");
    EXPECT_EQ(missing.out, "zorvinte-res: no resource RT_DIALOG 31 in module 0\n");
}

// The icon tool takes a size and one output path: an option in the place of
// either, a size it cannot write and any other count of arguments are
// refused, with the usage on standard error, and written nowhere.
TEST(ZorvinteIconPng, WritesTheIconAndTakesNoOption)
{
    // A folder of this run's own: other runs of the suite may be at the
    // same test.
    std::string pattern = std::filesystem::path(::testing::TempDir()) / "zorvinte-icon-png-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern names the folder only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    const std::string in = "cd '" + dir.string() + "' && ";
    // The outer shell unpacks the quoted string, the inner one changes folder and runs the tool,
    // so relative outputs land in dir. The tool's path must be absolute, as it is looked up after
    // the cd.
    auto icon = [&](const std::string& args, const char* streams) {
        return runTool("sh", "-c \"" + in + "'" ZORVINTE_ICON_TOOL "' " + args + "\"", streams);
    };

    for (const char* refused : {"--list", "-o", "-", "--", "64 -o", "-64 a.png", "", "64", "a.png b.png", "0 a.png",
                                "4097 a.png", "64x a.png", "64 a.png b.png"}) {
        const Outcome outcome = icon(refused, "2>&1 >/dev/null");
        EXPECT_EQ(outcome.code, 2) << refused;
        EXPECT_THAT(outcome.out, HasSubstr("usage: zorvinte-icon-png SIZE OUTPUT.png\n")) << refused;
    }
    // One check covers all the refused calls, so it has to come before the first call that writes.
    EXPECT_TRUE(std::filesystem::is_empty(dir));

    const Outcome help = icon("--help", "2>/dev/null");
    EXPECT_EQ(help.code, 0);
    EXPECT_THAT(help.out, StartsWith("usage: zorvinte-icon-png SIZE OUTPUT.png\n"));

    // The "./" keeps a name that begins with a dash from being taken for an option, as "-o" is
    // above.
    ASSERT_EQ(icon("48 ./-icon.png", "2>&1").code, 0);
    std::ifstream png(dir / "-icon.png", std::ios::binary);
    // Filled with NULs beforehand, so a missing or short file fails the comparison below.
    std::string magic(8, '\0');
    png.read(magic.data(), 8);
    EXPECT_EQ(magic, "\x89PNG\r\n\x1a\n");
    std::filesystem::remove_all(dir);
}

}  // namespace
