#pragma once

#include <QTest>

#include <functional>

// Runs the event loop until the condition holds, for tries times 10 ms at the most; whether it
// holds in the end.
inline bool waitUntil(const std::function<bool()> &condition, int tries = 500)
{
    for (int i = 0; i < tries && !condition(); ++i)
        QTest::qWait(10);
    return condition();
}
