#include "rack/SessionPersister.h"

#include <gtest/gtest.h>

using orvale::SessionPersister;

TEST (SessionPersister, ABurstOfChangesIsOneWriteAfterTheLastOfThem)
{
    SessionPersister p;
    int writes = 0;
    p.write = [&] { ++writes; };

    EXPECT_FALSE (p.flushIfDue (0)) << "nothing pending";

    p.queue (1000);
    p.queue (1200); // the debounce restarts with each change
    EXPECT_FALSE (p.flushIfDue (1200 + SessionPersister::debounceMs - 1));
    EXPECT_EQ (writes, 0);
    EXPECT_TRUE (p.flushIfDue (1200 + SessionPersister::debounceMs));
    EXPECT_EQ (writes, 1);
    EXPECT_FALSE (p.isPending());
    EXPECT_FALSE (p.flushIfDue (100000));

    // Closing writes a pending change at once, and only a pending one.
    p.queue (5000);
    p.flushNow();
    p.flushNow();
    EXPECT_EQ (writes, 2);

    p.queue (6000);
    p.cancel();
    EXPECT_FALSE (p.flushIfDue (100000));
    EXPECT_EQ (writes, 2);
}
