// Test support on the headless host: a script's steps as what a user does,
// through the host's records.
#include <string>

#include "pm/headless.h"
#include "tests/support/script_steps.h"
#include "win/cp437.h"

namespace support::script {

// Nothing waits in a host without events.
bool deliverHostEvents() { return false; }

void runUserStep(HWND dlg, const Step& step)
{
    if (const auto* key = std::get_if<KeyStep>(&step)) {
        pm::headless::press(key->vk);
    } else if (const auto* text = std::get_if<TextStep>(&step)) {
        pm::headless::type(pm::win::utf8FromCp437(text->text));
    } else if (const auto* click = std::get_if<ClickStep>(&step)) {
        pm::headless::click(WinWindowFromID(dlg, click->id));
    }
}

}  // namespace support::script
