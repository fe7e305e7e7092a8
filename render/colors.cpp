#include "render/colors.h"

void SetUpColorTables(const RenderParams& params)
{
    const bool rgb = params.colors.colorCount == 256;
    for (HPS hps : {params.hpsWindow, params.hpsMemory}) {
        if (rgb)
            GpiCreateLogColorTable(hps, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr);
        else
            GpiCreateLogColorTable(hps, LCOL_RESET, LCOLF_INDRGB, 0, 0, nullptr);
    }
}
