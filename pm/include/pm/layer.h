// Settings of the layer itself (not platform calls): a way to try the program
// as on an older display, and fault switches for tests.
#pragma once

namespace pm::layer {

enum class Fault {
    BitmapCreation,  // GpiCreateBitmap returns 0
    ThreadStart,     // _beginthread returns -1
};

// Faults are off unless a test turns them on, or the environment variable
// ZORVINTE_FAULT names them ("bitmap", "thread", comma-separated).
void setFault(Fault fault, bool on);
bool faultActive(Fault fault);

}  // namespace pm::layer
