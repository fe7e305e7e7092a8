/*
 * Reads a menu template into a tree of items by recursive descent. parseTemplate reads a header,
 * then each item with its optional text and its optional pull-down, which is itself a whole
 * template read by the same method. Each level gets the bytes its parent has left as its limit, so
 * no pull-down can reach past the template around it. The first error is kept in the Parser and
 * passed up unchanged to parseMenu, which copies it out.
 */
#include "res/menu.h"

#include "pm/rc.h"
#include "pm/win.h"
#include "res/bytes.h"
#include "res/resource.h"

namespace pm::res {
namespace {

using detail::fits;
using detail::word;

constexpr std::size_t kHeaderSize = rc::kMenuHeaderSize;
constexpr std::size_t kItemSize = rc::kMenuItemSize;
constexpr int kMaxDepth = rc::kMaxMenuDepth;

struct Parser {
    std::span<const std::uint8_t> bytes;
    std::string message;

    // Returns false so that a check can record its message and leave in one statement.
    bool fail(std::size_t offset, const std::string& what)
    {
        message = "menu template, offset " + std::to_string(offset) + ": " + what;
        return false;
    }

    // Parses the template that starts at `start` and may take at most
    // `limit` bytes; sets `length` to the length it declares.
    bool parseTemplate(std::size_t start, std::size_t limit, int depth, MenuTemplate& out, std::size_t& length)
    {
        // The outermost template is level 1. The limit also bounds the recursion, whose depth the
        // input decides.
        if (depth > kMaxDepth)
            return fail(start, "pull-downs nested deeper than " + std::to_string(kMaxDepth) + " levels");
        if (limit < kHeaderSize || !fits(bytes, start, kHeaderSize))
            return fail(start, "template header truncated");
        length = word(bytes, start);
        const USHORT version = word(bytes, start + 2);
        out.codepage = word(bytes, start + 4);
        const USHORT count = word(bytes, start + 8);
        if (length < kHeaderSize || length > limit)
            return fail(start, "template length " + std::to_string(length) + " out of range (" +
                                   std::to_string(kHeaderSize) + " to " + std::to_string(limit) + ")");
        if (version != 0)
            return fail(start + 2, "unknown template version " + std::to_string(version));
        const std::size_t end = start + length;
        // Only a lower bound, as texts and pull-downs take further bytes, but it keeps a false
        // count from reserving more than the template could hold.
        if (count > (length - kHeaderSize) / kItemSize)
            return fail(start + 8, std::to_string(count) + " items do not fit in " + std::to_string(length) + " bytes");

        out.items.reserve(count);
        std::size_t pos = start + kHeaderSize;
        for (USHORT i = 0; i < count; ++i) {
            // `pos` never passes `end`, so the subtraction cannot wrap: each step below moves it
            // by a length already checked against `end`.
            if (end - pos < kItemSize)
                return fail(pos, "item " + std::to_string(i + 1) + " of " + std::to_string(count) + " truncated");
            MenuItem item;
            item.style = word(bytes, pos);
            item.attributes = word(bytes, pos + 2);
            item.id = word(bytes, pos + 4);
            pos += kItemSize;
            if (item.style & MIS_TEXT) {
                std::size_t nul = pos;
                while (nul < end && bytes[nul] != 0)
                    ++nul;
                if (nul == end)
                    return fail(pos, "item text without its NUL");
                item.text.assign(reinterpret_cast<const char*>(bytes.data() + pos), nul - pos);
                pos = nul + 1;
            }
            if (item.style & MIS_SUBMENU) {
                MenuTemplate sub;
                std::size_t subLength = 0;
                if (!parseTemplate(pos, end - pos, depth + 1, sub, subLength))
                    return false;
                // Only the items are kept; the pull-down's own code page is dropped.
                item.submenu = std::move(sub.items);
                pos += subLength;
            }
            out.items.push_back(std::move(item));
        }
        // Bytes left over after the last item are an error too, in a pull-down as in the menu bar.
        if (pos != end)
            return fail(pos, "template length " + std::to_string(length) + " does not match its items (" +
                                 std::to_string(pos - start) + " bytes)");
        return true;
    }
};

}  // namespace

std::optional<MenuTemplate> parseMenu(std::span<const std::uint8_t> bytes, std::string* error)
{
    Parser parser{bytes, {}};
    MenuTemplate menu;
    std::size_t length = 0;
    bool ok = parser.parseTemplate(0, bytes.size(), 1, menu, length);
    // A length above the limit has already failed, so this catches bytes that follow a complete
    // template.
    if (ok && length != bytes.size())
        ok = parser.fail(0, "template length " + std::to_string(length) + " but the resource has " +
                                std::to_string(bytes.size()) + " bytes");
    if (!ok) {
        if (error != nullptr)
            *error = parser.message;
        return std::nullopt;
    }
    return menu;
}

std::optional<MenuTemplate> loadMenu(HMODULE module, USHORT id, std::string* error)
{
    const auto bytes = findResource(module, RT_MENU, id, error);
    if (!bytes)
        return std::nullopt;
    return parseMenu(*bytes, error);
}

}  // namespace pm::res
