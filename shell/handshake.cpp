// The main thread's half of the handshake with the render thread, on the one
// record the two threads share: the start at window creation, the restart
// request, and the shutdown at window destruction. (The size change is
// SizeClient's.)
#include "pm/process.h"
#include "render/thread.h"
#include "shell/shell.h"

// All zero at load but the view.
constinit RenderParams renderParams = {
    kInitialView, {0, 0, 0}, {0}, {0}, NULLHANDLE, NULLHANDLE, NULLHANDLE, 0, 0, 0, 0, 0, 0, 0, 0,
};

int tidRender;

namespace {

// The render thread's stack. The layer may run the thread on a larger one
// where the host requires it.
alignas(16) BYTE renderStack[8192];

}  // namespace

int StartRenderThread(void)
{
    DosSemSet(&renderParams.semBusy);
    DosSemClear(&renderParams.semStart);
    tidRender = _beginthread(RenderThread, renderStack, sizeof renderStack, &renderParams);
    if (tidRender != -1)
        DosSetPrty(PRTYS_THREAD, PRTYC_IDLETIME, 0, static_cast<USHORT>(tidRender));
    return tidRender;
}

void RequestRestart(HWND hwnd)
{
    renderParams.restartRequested = 1;
    DosSemClear(&renderParams.semStart);
    WinInvalidateRect(hwnd, nullptr, FALSE);
}

void StopRenderThread(void)
{
    renderParams.terminateRequested = 1;
    renderParams.restartRequested = 1;
    DosSemClear(&renderParams.semStart);
    // Only a started render thread ever clears semBusy; it does so on its way
    // out too, so the wait ends whether or not it ever rendered.
    if (tidRender > 0)
        DosSemWait(&renderParams.semBusy, SEM_INDEFINITE_WAIT);
}
