// What a window procedure received, recorded in order, and the comparison
// of the record with an expected sequence written as data: the one
// recorder of the queue, frame, dialog manager and viewer tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <vector>

#include "pm/win.h"

namespace support {

// A log that any thread may add to; each test records what it cares about
// of a message.
template <typename T>
class Recorder {
public:
    void add(const T& step)
    {
        std::lock_guard hold(mutex_);
        steps_.push_back(step);
    }
    std::vector<T> steps() const
    {
        std::lock_guard hold(mutex_);
        return steps_;
    }
    std::vector<T> take()
    {
        std::lock_guard hold(mutex_);
        std::vector<T> all;
        all.swap(steps_);
        return all;
    }
    void clear() { take(); }

private:
    mutable std::mutex mutex_;
    std::vector<T> steps_;
};

// One message as received, and one as expected: the message and whichever
// of its window and parameters the test names.
struct Message {
    HWND hwnd = 0;
    USHORT msg = 0;
    ULONG mp1 = 0;
    ULONG mp2 = 0;
};
struct Step {
    USHORT msg;
    std::optional<ULONG> mp1 = {};
    std::optional<ULONG> mp2 = {};
    std::optional<HWND> hwnd = {};
};

inline bool matches(const Message& m, const Step& s)
{
    return m.msg == s.msg && (!s.mp1 || m.mp1 == *s.mp1) && (!s.mp2 || m.mp2 == *s.mp2) &&
           (!s.hwnd || m.hwnd == *s.hwnd);
}
template <typename T>
bool matches(const T& got, const T& expected)
{
    return got == expected;
}

inline void PrintTo(const Message& m, std::ostream* os)
{
    *os << std::hex << "{0x" << m.msg << ", 0x" << m.mp1 << ", 0x" << m.mp2 << ", window 0x" << m.hwnd << "}"
        << std::dec;
}
inline void PrintTo(const Step& s, std::ostream* os)
{
    *os << std::hex << "{0x" << s.msg;
    if (s.mp1)
        *os << ", 0x" << *s.mp1;
    if (s.mp2)
        *os << ", 0x" << *s.mp2;
    if (s.hwnd)
        *os << ", window 0x" << *s.hwnd;
    *os << "}" << std::dec;
}

// Records a message into `recorder`.
inline void record(Recorder<Message>& recorder, HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    recorder.add(Message{hwnd, msg, LONGFROMMP(mp1), LONGFROMMP(mp2)});
}

// Whether `got` is the `expected` sequence, step by step. Received steps
// that `optional` accepts may come in between without being expected (mouse
// moves, which the host merges).
template <typename Got, typename Expected>
::testing::AssertionResult Follows(const std::vector<Got>& got, const std::vector<Expected>& expected,
                                   const std::function<bool(const Got&)>& optional = nullptr)
{
    std::size_t j = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (j < expected.size() && matches(got[i], expected[j])) {
            ++j;
            continue;
        }
        if (optional && optional(got[i]))
            continue;
        auto failure = ::testing::AssertionFailure();
        failure << "step " << i << " is " << ::testing::PrintToString(got[i]);
        if (j < expected.size())
            failure << ", expected " << ::testing::PrintToString(expected[j]);
        else
            failure << ", after the " << expected.size() << " expected";
        return failure << "\n  received: " << ::testing::PrintToString(got)
                       << "\n  expected: " << ::testing::PrintToString(expected);
    }
    if (j < expected.size())
        return ::testing::AssertionFailure() << "missing from step " << j << ": "
                                             << ::testing::PrintToString(expected[j])
                                             << "\n  received: " << ::testing::PrintToString(got)
                                             << "\n  expected: " << ::testing::PrintToString(expected);
    return ::testing::AssertionSuccess();
}

}  // namespace support
