// zorvinte-res: lists the resources bound to the program's module and dumps
// one of them, parsed as text or as hexadecimal bytes.
//
//   zorvinte-res list
//   zorvinte-res dump TYPE ID
//   zorvinte-res hex TYPE ID
//
// Exit codes: 0 done, 1 no such resource or a malformed one, 2 bad arguments.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pm/win.h"
#include "res/dialog.h"
#include "res/icon.h"
#include "res/menu.h"
#include "res/resource.h"

namespace {

using namespace pm::res;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Returns the code it is given, so that main can print the text and end in one statement: to
// stdout with 0 when help was asked for, to stderr with kExitUsage after bad arguments.
int usage(std::FILE* to, int code)
{
    std::fputs("usage: zorvinte-res list\n"
               "       zorvinte-res dump TYPE ID    the resource parsed, as text\n"
               "       zorvinte-res hex TYPE ID     the resource's bytes in hexadecimal\n"
               "TYPE is RT_POINTER, RT_MENU or RT_DIALOG (the RT_ may be left out, any case)\n"
               "or a number; ID is a number from 0 to 65535.\n",
               to);
    return code;
}

// Takes decimal digits only: a sign, a space or an empty text gives nullopt. The limit of five
// digits keeps value at 99999 or less, so the sum cannot overflow before the range check. Thus
// "65535" passes, "65536" fails that check, and "000007" is refused for its length although
// "00007" gives 7.
std::optional<USHORT> parseNumber(std::string_view text)
{
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 0xFFFF)
        return std::nullopt;
    return static_cast<USHORT>(value);
}

// A number is tried first and returned as it is, even for a type that has no name here. Otherwise
// the text is brought to the form of resourceTypeName: "menu" becomes "MENU", then "RT_MENU". A
// number out of range, such as "70000", is compared as the name "RT_70000" and ends in nullopt.
std::optional<USHORT> parseType(std::string_view text)
{
    if (auto number = parseNumber(text))
        return number;
    std::string name;
    // toupper is undefined for negative values other than EOF, which a plain char may hold for
    // bytes from 0x80 up, hence the cast to unsigned char.
    for (char c : text)
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name.rfind("RT_", 0) != 0)
        name = "RT_" + name;
    for (USHORT type : {RT_POINTER, RT_BITMAP, RT_MENU, RT_DIALOG}) {
        if (name == resourceTypeName(type))
            return type;
    }
    return std::nullopt;
}

// A text in double quotes, with anything but printable ASCII escaped.
std::string quoted(std::string_view text)
{
    std::string out = "\"";
    // Reading the bytes as unsigned char puts those from 0x80 up in the escaped range and keeps
    // them at two hexadecimal digits, so an escape is four characters, such as \x09 for a tab, and
    // fits buf.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Gives the names of the set bits with a leading space, such as " (MIS_TEXT MIS_SUBMENU)", or an
// empty string if none matches, so callers can append it straight after the number. Bits without a
// name in the list show only in that number.
std::string flagNames(unsigned value, std::initializer_list<std::pair<unsigned, const char*>> names)
{
    std::string out;
    for (const auto& [bit, name] : names) {
        if (value & bit) {
            out += out.empty() ? " (" : " ";
            out += name;
        }
    }
    return out.empty() ? out : out + ")";
}

void printMenuItems(const std::vector<MenuItem>& items, int depth)
{
    for (const MenuItem& item : items) {
        // The width depth * 4 applied to an empty string makes the indentation. The cast to SHORT
        // shows an id of 0xFFFF as -1. The strings from flagNames are temporaries that live until
        // printf returns, so their c_str() pointers stay valid for the call.
        std::printf("%*sitem id %d style 0x%04X%s attributes 0x%04X%s", depth * 4, "", static_cast<SHORT>(item.id),
                    item.style,
                    flagNames(item.style, {{MIS_TEXT, "MIS_TEXT"},
                                           {MIS_BITMAP, "MIS_BITMAP"},
                                           {MIS_SEPARATOR, "MIS_SEPARATOR"},
                                           {MIS_SUBMENU, "MIS_SUBMENU"}})
                        .c_str(),
                    item.attributes,
                    flagNames(item.attributes, {{MIA_CHECKED, "MIA_CHECKED"}, {MIA_DISABLED, "MIA_DISABLED"}}).c_str());
        if (item.style & MIS_TEXT)
            std::printf(" text %s", quoted(item.text).c_str());
        std::printf("\n");
        // An empty submenu prints nothing, which ends the recursion.
        printMenuItems(item.submenu, depth + 1);
    }
}

const char* className(USHORT index)
{
    switch (index) {
    case WC_FRAME_INDEX:
        return "WC_FRAME";
    case WC_BUTTON_INDEX:
        return "WC_BUTTON";
    case WC_STATIC_INDEX:
        return "WC_STATIC";
    case WC_ENTRYFIELD_INDEX:
        return "WC_ENTRYFIELD";
    default:
        return "?";
    }
}

void printDialogItem(const char* role, const DialogItem& item)
{
    std::printf("%-7s class %u (%s) style 0x%08X at (%d, %d) size %d x %d id %d", role, item.classIndex,
                className(item.classIndex), item.style, item.x, item.y, item.cx, item.cy, static_cast<SHORT>(item.id));
    // This tests whether an icon id is present, not its value, so an id of 0 is still printed as
    // an icon.
    if (item.iconId)
        std::printf(" icon %u", *item.iconId);
    else
        std::printf(" text %s", quoted(item.text).c_str());
    if (!item.controlData.empty()) {
        std::printf(" data");
        for (std::uint8_t b : item.controlData)
            std::printf(" %02X", b);
    }
    std::printf("\n");
}

// The heading is printed before parsing, so a malformed resource still shows its type, id and
// size. A case that succeeds returns 0; one whose parser fails leaves the switch by break and
// reaches the shared message at the end, which prints the error that parser was handed.
int dumpText(const Resource& r)
{
    std::string error;
    std::printf("%s %u, %zu bytes\n", resourceTypeName(r.type).c_str(), r.id, r.bytes.size());
    switch (r.type) {
    case RT_MENU: {
        const auto menu = parseMenu(r.bytes, &error);
        if (!menu)
            break;
        std::printf("code page %u\n", menu->codepage);
        printMenuItems(menu->items, 0);
        return 0;
    }
    case RT_DIALOG: {
        const auto dialog = parseDialog(r.bytes, &error);
        if (!dialog)
            break;
        std::printf("type %u, code page %u, status %u, focus item ", dialog->type, dialog->codepage, dialog->status);
        if (dialog->focusItem)
            std::printf("%u\n", *dialog->focusItem);
        else
            std::printf("none\n");
        printDialogItem("frame", dialog->frame);
        std::printf("        frame flags 0x%08X\n", dialog->frameFlags);
        for (const DialogItem& control : dialog->controls)
            printDialogItem("control", control);
        return 0;
    }
    case RT_POINTER: {
        const auto icon = parseIcon(r.bytes, &error);
        if (!icon)
            break;
        std::printf("%d x %d, hotspot (%u, %u), colours 0x%06X 0x%06X\n", icon->width, icon->height, icon->xHotspot,
                    icon->yHotspot, icon->colors[0], icon->colors[1]);
        std::printf("picture, top row first: '#' colour 0, '.' colour 1, ' ' transparent, '~' inverted\n");
        for (int y = 0; y < icon->height; ++y) {
            std::string row;
            for (int x = 0; x < icon->width; ++x) {
                const std::size_t i = std::size_t(y) * std::size_t(icon->width) + std::size_t(x);
                // With the AND bit clear, the XOR bit picks the colour: 0 gives '#', 1 gives '.'.
                // With it set, XOR 0 gives a blank and XOR 1 gives '~'. The bars printed around
                // the row keep blanks at its ends visible.
                row += icon->andMask[i] ? (icon->xorMask[i] ? '~' : ' ') : (icon->xorMask[i] ? '.' : '#');
            }
            std::printf("|%s|\n", row.c_str());
        }
        return 0;
    }
    // Returns here rather than by break, because no parser has run and error is still empty.
    default:
        std::fprintf(stderr, "zorvinte-res: no text form for resources of type %u; use hex\n", r.type);
        return kExitFailure;
    }
    std::fprintf(stderr, "zorvinte-res: %s\n", error.c_str());
    return kExitFailure;
}

void dumpHex(std::span<const std::uint8_t> bytes)
{
    for (std::size_t row = 0; row < bytes.size(); row += 16) {
        std::printf("%04zX ", row);
        std::string ascii;
        // Runs over 16 columns even in a short last row, padding with three blanks for each
        // missing byte so that the text column lines up. For 20 bytes, the row at 0010 has four
        // values and twelve pads.
        for (std::size_t i = row; i < row + 16; ++i) {
            if (i < bytes.size()) {
                std::printf(" %02X", bytes[i]);
                ascii += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
            } else {
                std::printf("   ");
            }
        }
        std::printf("  %s\n", ascii.c_str());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return usage(stdout, 0);
    if (argc == 2 && std::strcmp(argv[1], "list") == 0) {
        for (const Resource& r : moduleResources(0))
            std::printf("%-10s %5u %5zu\n", resourceTypeName(r.type).c_str(), r.id, r.bytes.size());
        return 0;
    }
    if (argc == 4 && (std::strcmp(argv[1], "dump") == 0 || std::strcmp(argv[1], "hex") == 0)) {
        const auto type = parseType(argv[2]);
        const auto id = parseNumber(argv[3]);
        if (!type) {
            std::fprintf(stderr, "zorvinte-res: unknown resource type '%s'\n", argv[2]);
            return usage(stderr, kExitUsage);
        }
        if (!id) {
            std::fprintf(stderr, "zorvinte-res: bad resource id '%s'\n", argv[3]);
            return usage(stderr, kExitUsage);
        }
        std::string error;
        const auto bytes = findResource(0, *type, *id, &error);
        if (!bytes) {
            std::fprintf(stderr, "zorvinte-res: %s\n", error.c_str());
            return kExitFailure;
        }
        // Only "dump" and "hex" get this far, so the first letter tells them apart.
        if (argv[1][0] == 'h') {
            dumpHex(*bytes);
            return 0;
        }
        return dumpText(Resource{*type, *id, *bytes});
    }
    // Reached with no arguments, an unknown command or a wrong number of arguments for a known
    // one.
    return usage(stderr, kExitUsage);
}
