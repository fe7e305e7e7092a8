// The main thread's half of the handshake with the render thread, on the one
// record the two threads share: the start at window creation, the restart
// request, and the shutdown at window destruction. (The size change is
// SizeClient's.)
#include "pm/process.h"
#include "render/thread.h"
#include "shell/shell.h"

// All zero at load but the view.
constinit RenderParams renderParams = {
    kInitialView, {0, 0, 0}, {0}, {0}, NULLHANDLE, NULLHANDLE, NULLHANDLE, 0, 0, 0, 0, 0, 0, 0, 0, {0},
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
    ParamsChanged(renderParams);
    renderParams.restartRequested = 1;
    DosSemClear(&renderParams.semStart);
    WinInvalidateRect(hwnd, nullptr, FALSE);
}

void StopRenderThread(void)
{
    renderParams.terminateRequested = 1;
    renderParams.restartRequested = 1;
    DosSemClear(&renderParams.semStart);
    // Waiting for semBusy would wait for the render thread to run, which at
    // idle-time priority on a busy processor may take a second. Suspended,
    // it draws nothing more until FinishRenderThread: every drawing call it
    // makes lies in a region of the critical section, and the suspension
    // returns once it is in none and keeps it from beginning another. A
    // thread waiting for semStart wakes, finds the terminate flag and ends;
    // one that has ended, or was never started, has nothing to stop.
    if (tidRender > 0)
        DosSuspendThread(static_cast<USHORT>(tidRender));
}

void FinishRenderThread(void)
{
    // The next region it enters finds the restart flag and draws nothing;
    // it then finds the terminate flag and ends.
    if (tidRender > 0)
        DosResumeThread(static_cast<USHORT>(tidRender));
}
