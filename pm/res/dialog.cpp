/*
 * Turns the bytes of a dialog template into a DialogTemplate, or into a message naming the offset
 * where reading stopped. loadDialog finds the resource and hands it to parseDialog, which runs one
 * Parser over it: header first, then the frame's record, then one record for each control. The
 * Parser fixes where the records end before it reads the first of them, because the texts and
 * control data they point to must lie behind that end. The first failure stops the parse, and no
 * partial dialog is returned.
 */
#include "res/dialog.h"

#include "pm/rc.h"
#include "pm/win.h"
#include "res/bytes.h"
#include "res/resource.h"

namespace pm::res {
namespace {

using detail::dword;
using detail::fits;
using detail::word;

constexpr std::size_t kHeaderSize = rc::kDialogHeaderSize;
constexpr std::size_t kItemSize = rc::kDialogItemSize;
constexpr std::uint8_t kResourceReference = 0xFF;

struct Parser {
    std::span<const std::uint8_t> bytes;
    std::size_t dataStart = 0;  // end of the item records: texts and data lie behind
    std::string message;

    // Always returns false, so that a check can record its message and leave in one statement.
    bool fail(std::size_t offset, const std::string& what)
    {
        message = "dialog template, offset " + std::to_string(offset) + ": " + what;
        return false;
    }

    // Refuses offsets that point back into the header or the records, even though those bytes
    // exist.
    bool inData(std::size_t offset, std::size_t count) const
    {
        return offset >= dataStart && fits(bytes, offset, count);
    }

    // Fills either iconId or text. The record at `at` must already be known to fit, since word()
    // checks nothing.
    bool parseText(std::size_t at, DialogItem& item)
    {
        const std::size_t length = word(bytes, at + 8);
        const std::size_t offset = word(bytes, at + 10);
        // The length test keeps an empty text from being taken for a reference. The bytes FF 07 00
        // with length 3 give icon 7.
        if (length > 0 && inData(offset, 1) && bytes[offset] == kResourceReference) {
            if (length != 3 || !inData(offset, 3))
                return fail(at + 8, "icon reference of " + std::to_string(length) + " bytes (3 expected)");
            item.iconId = word(bytes, offset + 1);
            return true;
        }
        // The extra byte is the NUL, which the length leaves out: even an empty text needs one
        // byte in the data area.
        if (!inData(offset, length + 1))
            return fail(at + 10, "text of " + std::to_string(length) + " bytes at " + std::to_string(offset) +
                                     " lies outside the data behind the records");
        for (std::size_t i = 0; i < length; ++i) {
            if (bytes[offset + i] == 0)
                return fail(at + 8, "text length " + std::to_string(length) + " runs past its NUL");
        }
        if (bytes[offset + length] != 0)
            return fail(offset + length, "text without its NUL");
        item.text.assign(reinterpret_cast<const char*>(bytes.data() + offset), length);
        return true;
    }

    // Offset 0 means the item has no control data, and controlData is left as it was.
    bool parseControlData(std::size_t at, DialogItem& item)
    {
        const std::size_t offset = word(bytes, at + 28);
        if (offset == 0)
            return true;
        // A frame's data is four bytes of flags with no length in front. Other classes start with
        // a length word that counts itself, hence the minimum of 2; a length of 6 copies that word
        // and the four bytes after it.
        std::size_t length = 4;
        if (item.classIndex != WC_FRAME_INDEX) {
            if (!inData(offset, 2))
                return fail(at + 28, "control data offset " + std::to_string(offset) + " out of range");
            length = word(bytes, offset);
            if (length < 2)
                return fail(offset, "control data length " + std::to_string(length));
        }
        if (!inData(offset, length))
            return fail(at + 28, "control data of " + std::to_string(length) + " bytes at " + std::to_string(offset) +
                                     " out of range");
        item.controlData.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
        return true;
    }

    // Needs a record that fits and dataStart already set. The child count at offset 2 is left to
    // parse(), as it means something different for the frame and for a control.
    bool parseItem(std::size_t at, DialogItem& item)
    {
        item.status = word(bytes, at);
        if (word(bytes, at + 4) != 0)
            return fail(at + 4, "window classes named by text are not supported");
        item.classIndex = word(bytes, at + 6);
        item.style = dword(bytes, at + 12);
        // Positions and sizes are signed: the cast turns 0xFFF6 into -10 instead of 65526.
        item.x = static_cast<SHORT>(word(bytes, at + 16));
        item.y = static_cast<SHORT>(word(bytes, at + 18));
        item.cx = static_cast<SHORT>(word(bytes, at + 20));
        item.cy = static_cast<SHORT>(word(bytes, at + 22));
        item.id = word(bytes, at + 24);
        if (word(bytes, at + 26) != 0)
            return fail(at + 26, "presentation parameters are not supported");
        return parseText(at, item) && parseControlData(at, item);
    }

    bool parse(DialogTemplate& out)
    {
        if (!fits(bytes, 0, kHeaderSize))
            return fail(0, "template header truncated (" + std::to_string(bytes.size()) + " bytes)");
        const std::size_t length = word(bytes, 0);
        // The length field is 16 bits wide, so a resource above 65535 bytes is refused here.
        if (length != bytes.size())
            return fail(0, "template length " + std::to_string(length) + " but the resource has " +
                               std::to_string(bytes.size()) + " bytes");
        out.type = word(bytes, 2);
        out.codepage = word(bytes, 4);
        const std::size_t first = word(bytes, 6);
        out.status = word(bytes, 8);
        const USHORT focus = word(bytes, 10);
        if (out.type != 0)
            return fail(2, "unknown template type " + std::to_string(out.type));
        if (word(bytes, 12) != 0)
            return fail(12, "presentation parameters are not supported");
        if (first < kHeaderSize || !fits(bytes, first, kItemSize))
            return fail(6, "first item at " + std::to_string(first) + " out of range");

        const std::size_t children = word(bytes, first + 2);
        // The frame has a record of its own in front of its children's.
        const std::size_t count = 1 + children;
        // Dividing the space left rounds down to whole records: with 100 bytes left and records of
        // 30, a count of 4 fails.
        if (count > (bytes.size() - first) / kItemSize)
            return fail(first + 2, std::to_string(children) + " controls do not fit in " +
                                       std::to_string(bytes.size()) + " bytes");
        dataStart = first + count * kItemSize;
        // 0xFFFF stands for no focus item. Otherwise the index counts the frame as 0, so 1 is the
        // first control.
        if (focus != 0xFFFF && focus >= count)
            return fail(10, "focus item " + std::to_string(focus) + " of " + std::to_string(count));
        if (focus != 0xFFFF)
            out.focusItem = focus;

        // The frame's class decides how its control data is read.
        if (word(bytes, first + 4) == 0 && word(bytes, first + 6) != WC_FRAME_INDEX)
            return fail(first + 6, "the first item is of class " + std::to_string(word(bytes, first + 6)) +
                                       ", not a frame");
        if (!parseItem(first, out.frame))
            return false;
        // Without control data the size is 0, and frameFlags keeps its default.
        if (out.frame.controlData.size() == 4)
            out.frameFlags = dword(out.frame.controlData, 0);

        out.controls.resize(children);
        for (std::size_t i = 0; i < children; ++i) {
            // Skips the frame's record; the count check above keeps each of these records within
            // the bytes.
            const std::size_t at = first + (i + 1) * kItemSize;
            if (word(bytes, at + 2) != 0)
                return fail(at + 2, "control " + std::to_string(i + 1) + " has children; nesting is not supported");
            if (!parseItem(at, out.controls[i]))
                return false;
        }
        return true;
    }
};

}  // namespace

// `error` may be null and is written only on failure.
std::optional<DialogTemplate> parseDialog(std::span<const std::uint8_t> bytes, std::string* error)
{
    Parser parser{bytes, 0, {}};
    DialogTemplate dialog;
    if (!parser.parse(dialog)) {
        if (error != nullptr)
            *error = parser.message;
        return std::nullopt;
    }
    return dialog;
}

std::optional<DialogTemplate> loadDialog(HMODULE module, USHORT id, std::string* error)
{
    const auto bytes = findResource(module, RT_DIALOG, id, error);
    if (!bytes)
        return std::nullopt;
    return parseDialog(*bytes, error);
}

}  // namespace pm::res
