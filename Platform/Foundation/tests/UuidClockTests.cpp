#include "Foundation/Clock.h"
#include "Foundation/Uuid.h"

#include <gtest/gtest.h>

#include <set>

using namespace Foundation;

TEST(Uuid, SystemGeneratorGivesDistinctRandomVersion4OrTimeIdentifiers)
{
    std::set<UuidBytes> seen;
    for (int i = 0; i < 100; ++i)
        seen.insert(newUuid());
    EXPECT_EQ(seen.size(), 100u);
    // RFC 4122 variant bits.
    EXPECT_EQ(newUuid()[8] & 0xC0, 0x80);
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
