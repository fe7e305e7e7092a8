/*
 * Makes both presentation spaces read SampleColor's values alike.
 */
#include "render/colors.h"

void SetUpColorTables(HPS hpsWindow, HPS hpsMemory, SHORT colorCount)
{
    const bool rgb = colorCount == 256;
    for (HPS hps : {hpsWindow, hpsMemory}) {
        // Without the reset, CLR_ indices following a 256-colour render would be read as RGB.
        if (rgb)
            GpiCreateLogColorTable(hps, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr);
        else
            GpiCreateLogColorTable(hps, LCOL_RESET, LCOLF_INDRGB, 0, 0, nullptr);
    }
}
