// libFuzzer target: WinQueryDlgItemShort's conversion. The first byte
// chooses signed (odd) or unsigned; the rest is the item's text.
#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzztargets::queryShort(data, size);
    return 0;
}
