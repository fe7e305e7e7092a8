// Test support, inside: the steps of a dialog script, and how each host's
// support carries one out.
#pragma once

#include <functional>
#include <string>
#include <variant>

#include "pm/win.h"

namespace support::script {

struct KeyStep {
    USHORT vk;
};
struct TextStep {
    std::string text;  // code page 437
};
struct ClickStep {
    USHORT id;
};
struct CallStep {
    std::function<void(HWND)> action;
};
using Step = std::variant<KeyStep, TextStep, ClickStep, CallStep>;

// Defined by the host's support: delivers what the host has for the
// program (true if anything came of it), and carries out a user's step on
// dialog `dlg`, where the keyboard focus is.
bool deliverHostEvents();
void runUserStep(HWND dlg, const Step& step);

}  // namespace support::script
