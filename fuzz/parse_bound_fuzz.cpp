// libFuzzer target: the Coordinates dialog's text conversions.
#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzztargets::parseBound(data, size);
    return 0;
}
