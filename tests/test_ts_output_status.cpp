#include <gtest/gtest.h>

#include "receiver/ts_output_status.h"

using namespace receiver;

namespace {

TEST(TsOutputStatus, TheStatusSaysWhereTheStreamGoesOrThatItCannot) {
    const UdpOutputStatus sent = DescribeUdpOutput(
        QStringLiteral("230.0.0.10"), QStringLiteral("10000"), QStringLiteral("127.0.0.1"), true);
    EXPECT_EQ(sent.StatusText,
              QStringLiteral("UDP address : 230.0.0.10 port : 10000 using IP interface : "
                             "127.0.0.1"));
    EXPECT_EQ(sent.ShownAddress, QStringLiteral("230.0.0.10:10000"));

    const UdpOutputStatus failed = DescribeUdpOutput(
        QStringLiteral("230.0.0.10"), QStringLiteral("x"), QStringLiteral("127.0.0.1"), false);
    EXPECT_EQ(failed.StatusText,
              QStringLiteral("UDP address : 230.0.0.10 port : x using IP interface : 127.0.0.1\n"
                             "no Socket, TS_UDP not working!"));
    EXPECT_EQ(failed.ShownAddress, QStringLiteral(" **** NO UDP ****"));

    // No address: nothing to say, and the panel keeps what it shows, connected or not.
    for (const bool connected : {true, false}) {
        const UdpOutputStatus none =
            DescribeUdpOutput({}, QStringLiteral("10000"), QStringLiteral("127.0.0.1"), connected);
        EXPECT_TRUE(none.StatusText.isEmpty());
        EXPECT_FALSE(none.ShownAddress);
    }
}

}  // namespace
