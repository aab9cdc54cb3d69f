#include "Foundation/Clock.h"
#include "Foundation/Uuid.h"

#include <gtest/gtest.h>

#include <set>

#include <sys/wait.h>
#include <unistd.h>

using namespace Foundation;

TEST(Uuid, SystemGeneratorGivesDistinctRandomVersion4Identifiers)
{
    std::set<UuidBytes> seen;
    for (int i = 0; i < 100; ++i) {
        UuidBytes const id = newUuid();
        seen.insert(id);
        // RFC 4122 version and variant bits.
        EXPECT_EQ(id[6] & 0xF0, 0x40);
        EXPECT_EQ(id[8] & 0xC0, 0x80);
    }
    EXPECT_EQ(seen.size(), 100u);
}

// Identifiers are drawn from a pool of random bytes: a forked child must not repeat
// what its parent draws next.
TEST(Uuid, ForkedChildDoesNotRepeatTheParentsIdentifiers)
{
    newUuid(); // the pool now holds bytes for the identifiers to come
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        UuidBytes const id = newUuid();
        _exit(write(fds[1], id.data(), id.size()) == static_cast<ssize_t>(id.size()) ? 0 : 1);
    }
    close(fds[1]);
    UuidBytes fromChild{};
    ASSERT_EQ(read(fds[0], fromChild.data(), fromChild.size()), static_cast<ssize_t>(fromChild.size()));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_NE(newUuid(), fromChild);
}

TEST(Uuid, InjectedSourceIsUsedUntilScopeEnds)
{
    {
        ScopedUuidSource scope(std::make_shared<SequentialUuidSource>(1, 0x0102030405060708ULL));
        EXPECT_EQ(uuidString(newUuid()), "01020304-0506-0708-0000-000000000001");
        EXPECT_EQ(uuidString(newUuid()), "01020304-0506-0708-0000-000000000002");
    }
    EXPECT_NE(uuidString(newUuid()).substr(0, 18), "01020304-0506-0708");
}

TEST(Clock, InjectedClockIsUsedUntilScopeEnds)
{
    TimePoint const fixed = TimePoint(std::chrono::seconds(1000000000));
    {
        ScopedClockSource scope(std::make_shared<FixedClockSource>(fixed));
        EXPECT_EQ(now(), fixed);
    }
    EXPECT_GT(now(), fixed);
}
