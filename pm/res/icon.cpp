/*
 * Turns a stored monochrome pointer into two masks and a ready picture. parseIcon reads the header
 * fields at fixed offsets, rejects what does not agree with the real number of bytes, and only
 * then walks the bits; the checks must come first, as the later reads have none of their own.
 * loadIcon finds the bytes by type and id and hands them to parseIcon. Both fail with an empty
 * result, and with a text in `error` if the caller gave one.
 */
#include "res/icon.h"

#include "pm/rc.h"
#include "pm/win.h"
#include "res/bytes.h"
#include "res/resource.h"

namespace pm::res {
namespace {

using detail::dword;
using detail::fits;
using detail::word;

constexpr std::size_t kHeaderSize = rc::kPointerHeaderSize;
constexpr ULONG kInfoSize = rc::kPointerInfoSize;
constexpr int kMaxSide = rc::kMaxPointerSide;

std::nullopt_t fail(std::string* error, const std::string& what)
{
    if (error != nullptr)
        *error = "pointer resource: " + what;
    return std::nullopt;
}

}  // namespace

std::optional<Icon> parseIcon(std::span<const std::uint8_t> bytes, std::string* error)
{
    if (!fits(bytes, 0, kHeaderSize))
        return fail(error, "header truncated (" + std::to_string(bytes.size()) + " bytes)");
    if (bytes[0] != 'I' || bytes[1] != 'C')
        return fail(error, "type is not \"IC\"");
    const ULONG size = dword(bytes, 2);
    const ULONG offBits = dword(bytes, 10);
    const ULONG infoSize = dword(bytes, 14);
    const int cx = word(bytes, 18);
    const int cyBitmap = word(bytes, 20);
    const USHORT planes = word(bytes, 22);
    const USHORT bitCount = word(bytes, 24);
    if (size != bytes.size())
        return fail(error, "size " + std::to_string(size) + " but the resource has " + std::to_string(bytes.size()) +
                               " bytes");
    if (infoSize != kInfoSize)
        return fail(error, "bitmap info size " + std::to_string(infoSize));
    if (planes != 1 || bitCount != 1)
        return fail(error, std::to_string(planes) + " planes of " + std::to_string(bitCount) +
                               " bits; only monochrome pointers are supported");
    // The bitmap stacks two masks of equal height, so its height must be even and may reach twice
    // the limit for one side.
    if (cx < 1 || cx > kMaxSide || cyBitmap < 2 || cyBitmap > 2 * kMaxSide || cyBitmap % 2 != 0)
        return fail(error, "bitmap of " + std::to_string(cx) + " by " + std::to_string(cyBitmap) + " pixels");
    // Rows are padded to whole double words.
    const std::size_t stride = (static_cast<std::size_t>(cx) + 31) / 32 * 4;
    const std::size_t bitsSize = stride * static_cast<std::size_t>(cyBitmap);
    // The bits must end exactly at the last byte. That is what lets bit() below index without a
    // check. For 32 by 64 pixels the stride is 4 and the bits take 256 bytes.
    if (offBits < kHeaderSize || std::size_t{offBits} + bitsSize != bytes.size())
        return fail(error, "bits at " + std::to_string(offBits) + " do not fill the resource");

    Icon icon;
    icon.width = cx;
    icon.height = cyBitmap / 2;
    icon.xHotspot = word(bytes, 6);
    icon.yHotspot = word(bytes, 8);
    for (std::size_t i = 0; i < 2; ++i) {
        const std::size_t at = 26 + 3 * i;
        // Blue, green, red.
        icon.colors[i] = static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
                         static_cast<std::uint32_t>(bytes[at + 1]) << 8 | bytes[at];
    }
    const std::size_t pixels = static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height);
    icon.andMask.resize(pixels);
    icon.xorMask.resize(pixels);
    icon.argb.resize(pixels);
    // The leftmost pixel is the top bit of its byte: x = 10 is in byte 1 of the row, shifted down
    // by 7 - 2 = 5.
    auto bit = [&](int row, int x) {
        const std::size_t at = offBits + static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(x / 8);
        return static_cast<std::uint8_t>((bytes[at] >> (7 - x % 8)) & 1);
    };
    for (int y = 0; y < icon.height; ++y) {
        // Picture row y from the top is bitmap row height-1-y of each half.
        const int xorRow = icon.height - 1 - y;
        // The AND mask is the upper half of the stored rows. At height 32, picture row 0 takes XOR
        // row 31 and AND row 63.
        const int andRow = xorRow + icon.height;
        for (int x = 0; x < icon.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(icon.width) +
                                  static_cast<std::size_t>(x);
            icon.andMask[i] = bit(andRow, x);
            icon.xorMask[i] = bit(xorRow, x);
            // The conditional binds more loosely than |, so the alpha and the colour together form
            // the branch for AND 0.
            icon.argb[i] = icon.andMask[i] ? 0u : 0xFF000000u | icon.colors[icon.xorMask[i]];
        }
    }
    return icon;
}

std::optional<Icon> loadIcon(HMODULE module, USHORT id, std::string* error)
{
    const auto bytes = findResource(module, RT_POINTER, id, error);
    if (!bytes)
        return std::nullopt;
    return parseIcon(*bytes, error);
}

}  // namespace pm::res
