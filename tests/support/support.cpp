/*
 * Holds one queue of scripted steps for dialogs, and passes message boxes and default processing
 * on to a function the test sets. Queuing a step installs the idle hook, and the hook runs a step
 * only when no message is waiting. CallStep runs here; the other kinds go to the host's
 * runUserStep.
 */
#include "tests/support/support.h"

#include <deque>
#include <string>
#include <variant>

#include "gpi/ps.h"
#include "gpi/surface.h"
#include "pm/observe.h"
#include "tests/support/script_steps.h"

namespace support {
namespace {

MessageBoxAnswer boxAnswer = nullptr;
DefaultWatch defaultWatch = nullptr;

struct Answerer final : pm::layer::MessageBoxObserver {
    USHORT showing(HWND owner, PCSZ text, PCSZ caption, USHORT style) override
    {
        return boxAnswer != nullptr ? boxAnswer(owner, text, caption, style) : 0;
    }
} answerer;

struct DefaultWatcher final : pm::layer::DefaultProcessingObserver {
    void processed(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2, MRESULT result) override
    {
        if (defaultWatch != nullptr)
            defaultWatch(hwnd, msg, mp1, mp2, result);
    }
} defaultWatcher;

}  // namespace

void answerMessageBoxes(MessageBoxAnswer answer)
{
    boxAnswer = answer;
    pm::layer::observeMessageBoxes(answer != nullptr ? &answerer : nullptr);
}

const pm::gpi::Surface* surfaceOf(HPS hps) { return pm::gpi::surfaceOf(hps); }
HDC openSurfaceDC(pm::gpi::Surface* surface) { return pm::gpi::openSurfaceDC(surface); }
void watchDefaultProcessing(DefaultWatch watch)
{
    defaultWatch = watch;
    pm::layer::observeDefaultProcessing(watch != nullptr ? &defaultWatcher : nullptr);
}

namespace script {
namespace {

std::deque<Step>& steps()
{
    static std::deque<Step> queue;
    return queue;
}

// The modal loop has nothing to do: the host delivers what it has, and if
// nothing comes of that, the next step runs, meeting the state the
// previous one left.
bool onIdle(HWND modal, pm::layer::ModalKind kind)
{
    // Other modal loops, such as a message box's, leave the script untouched: its next step waits
    // for an idle dialog.
    if (kind != pm::layer::ModalKind::Dialog || steps().empty())
        return false;
    const bool delivered = deliverHostEvents();
    QMSG qmsg;
    // PM_NOREMOVE leaves the message for the modal loop to fetch; the step stays queued meanwhile.
    if (delivered || WinPeekMsg(0, &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE))
        return true;
    Step step = std::move(steps().front());
    // Off the queue before it runs: a step may open another dialog, whose idle calls come back
    // here and must find the following step.
    steps().pop_front();
    if (auto* call = std::get_if<CallStep>(&step))
        call->action(modal);
    else
        runUserStep(modal, step);
    return true;
}

void push(Step step)
{
    // The hook stays installed after the last step; onIdle then returns false on the empty queue.
    pm::layer::setModalIdleHook(onIdle);
    steps().push_back(std::move(step));
}

}  // namespace

void key(USHORT virtualKey) { push(KeyStep{virtualKey}); }
void type(std::string_view text) { push(TextStep{std::string(text)}); }
void click(USHORT id) { push(ClickStep{id}); }
void call(std::function<void(HWND)> action) { push(CallStep{std::move(action)}); }
void clear() { steps().clear(); }
bool empty() { return steps().empty(); }

}  // namespace script
}  // namespace support
