/*
 * Checks how resources are found by module, type and id, and how loadMenu passes on a failed
 * search. The fixture binds a small table as the program's resources around each of its tests,
 * while the last test binds an empty one itself. The binding is shared by the whole process, so
 * each test puts back what it found.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "pm/rc.h"
#include "pm/win.h"
#include "res/menu.h"
#include "res/resource.h"

namespace {

using namespace pm::res;

// Length 10, version 0, code page 437 (B5 01) and an item count of 0 at the end.
constexpr std::uint8_t kMenu[] = {10, 0, 0, 0, 0xB5, 1, 4, 0, 0, 0};  // an empty menu template
// Not a valid dialog template, which does not matter: findResource looks at type and id, not at
// the content.
constexpr std::uint8_t kOther[] = {1, 2, 3};

// Both entries have id 7, so a search that ignored the type would return the wrong one.
constexpr Resource kTable[] = {
    {RT_MENU, 7, kMenu},
    {RT_DIALOG, 7, kOther},
};

// Binds the test table for the length of one test and restores what was
// bound before.
class Loader : public ::testing::Test {
protected:
    // Binding returns the table that was bound before, which TearDown needs.
    void SetUp() override { previous_ = rc::bindModuleResources(kTable); }
    void TearDown() override { rc::bindModuleResources(previous_); }

private:
    std::span<const Resource> previous_;
};

TEST_F(Loader, FindsByTypeAndIdInTheProgramsModule)
{
    const auto menu = findResource(0, RT_MENU, 7);
    ASSERT_TRUE(menu);
    // Compares addresses: the result refers to the bound bytes themselves, not to a copy.
    EXPECT_EQ(menu->data(), kMenu);
    EXPECT_EQ(menu->size(), sizeof kMenu);

    const auto other = findResource(0, RT_DIALOG, 7);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->data(), kOther);

    ASSERT_EQ(moduleResources(0).size(), 2u);
    EXPECT_EQ(moduleResources(0)[1].type, RT_DIALOG);
}

TEST_F(Loader, MissingResourceOrModuleIsAClearError)
{
    struct Case {
        HMODULE module;
        USHORT type;
        USHORT id;
        const char* message;
    };
    // A known type appears by name in the message, an unknown one such as 99 by its number. Module
    // 5 has no resources, though the type and id exist in module 0.
    const Case cases[] = {
        {0, RT_MENU, 8, "no resource RT_MENU 8 in module 0"},
        {0, RT_POINTER, 7, "no resource RT_POINTER 7 in module 0"},
        {0, 99, 7, "no resource 99 7 in module 0"},
        {5, RT_MENU, 7, "no resource RT_MENU 7 in module 5"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(findResource(c.module, c.type, c.id, &error));
        EXPECT_EQ(error, c.message);
        EXPECT_FALSE(findResource(c.module, c.type, c.id));  // without an error text
    }
    EXPECT_TRUE(moduleResources(5).empty());
}

TEST_F(Loader, LoadParsesAndReportsBothKindsOfFailure)
{
    const auto menu = loadMenu(0, 7);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->codepage, 437);
    EXPECT_TRUE(menu->items.empty());

    std::string error;
    EXPECT_FALSE(loadMenu(0, 9, &error));
    // The text of the failed search comes through loadMenu unchanged.
    EXPECT_EQ(error, "no resource RT_MENU 9 in module 0");
}

TEST(LoaderBinding, NothingBoundMeansNothingFound)
{
    const auto previous = rc::bindModuleResources({});
    EXPECT_TRUE(moduleResources(0).empty());
    EXPECT_FALSE(findResource(0, RT_MENU, 1));
    // Restores the earlier table and, in the same call, checks that the one replaced was the empty
    // one.
    EXPECT_TRUE(rc::bindModuleResources(previous).empty());
}

}  // namespace
