/*
 * Checks two pure functions behind the stream-output panel. DescribeUdpOutput turns an address,
 * port, interface and socket outcome into a log text and an optional shown address.
 * StopOldStartNewGetTSbtnClick answers one step of the reader restart per call. walkRestart feeds
 * each answer back as the next question, so the step sequences compared are the ones the window
 * itself would walk.
 */
#include <gtest/gtest.h>

#include <vector>

#include "receiver/ts/ts_output_status.h"

using namespace receiver;

namespace {

TEST(TsOutputStatus, TheStatusSaysWhereTheStreamGoesOrThatItCannot) {
    const UdpOutputStatus sent = DescribeUdpOutput(
        QStringLiteral("230.0.0.10"), QStringLiteral("10000"), QStringLiteral("127.0.0.1"), true);
    EXPECT_EQ(sent.StatusText,
              QStringLiteral("UDP address : 230.0.0.10 port : 10000 using IP interface : "
                             "127.0.0.1"));
    EXPECT_EQ(sent.ShownAddress, QStringLiteral("230.0.0.10:10000"));

    // The port is passed through as written, even "x". A failed socket adds a second line and
    // replaces the shown address with the NO UDP banner.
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
        // A ShownAddress that tests false tells the panel to leave its current text unchanged.
        EXPECT_FALSE(none.ShownAddress);
    }
}

// The restart walked as the window walks it: each step's outcome feeds the next question.
std::vector<TsRestartStep> walkRestart(bool oldExists, bool oldWaitOk, bool newMade,
                                       bool newWaitOk) {
    using At = TsRestartAt;
    using Step = TsRestartStep;
    // The first question, at Slept, depends only on whether an old reader exists. WaitForOld comes
    // back only when one does, and only then is the old reader's wait asked about.
    std::vector<Step> steps{StopOldStartNewGetTSbtnClick(At::Slept, oldExists, false)};
    if (steps.back() == Step::WaitForOld) {
        steps.push_back(StopOldStartNewGetTSbtnClick(At::OldReaderWaited, true, oldWaitOk));
        // End after the old reader's wait means that wait failed, and the walk stops before any
        // new reader is made.
        if (steps.back() == Step::End) {
            return steps;
        }
    }
    steps.push_back(StopOldStartNewGetTSbtnClick(At::NewReaderMade, newMade, false));
    if (steps.back() == Step::End) {
        return steps;
    }
    // The new reader's wait is asked last. The walk stops here whatever the answer, whether
    // MarkRunning or End.
    steps.push_back(StopOldStartNewGetTSbtnClick(At::NewReaderWaited, true, newWaitOk));
    return steps;
}

TEST(TsReaderRestart, StopsTheOldReaderOnlyAfterAWaitAndRunsTheNewOneOnlyAfterItsOwn) {
    using Step = TsRestartStep;
    using Steps = std::vector<Step>;
    // In "new wait fails", for example, there is no old reader, so the steps are StartNew then
    // ResumeNew. The failed wait then yields End in place of MarkRunning.
    const struct {
        const char* name;
        bool oldExists, oldWaitOk, newMade, newWaitOk;
        Steps steps;
    } cases[] = {
        {"no reader yet", false, false, true, true,
         Steps{Step::StartNew, Step::ResumeNew, Step::MarkRunning}},
        {"a reader replaced", true, true, true, true,
         Steps{Step::WaitForOld, Step::ReplaceOld, Step::ResumeNew, Step::MarkRunning}},
        // The old reader stays when its wait fails: nothing is stopped, nothing started.
        {"old wait fails", true, false, true, true, Steps{Step::WaitForOld, Step::End}},
        {"new reader not made", true, true, false, true,
         Steps{Step::WaitForOld, Step::ReplaceOld, Step::End}},
        // Resumed, but not counted as running without its wait.
        {"new wait fails", false, true, true, false,
         Steps{Step::StartNew, Step::ResumeNew, Step::End}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walkRestart(c.oldExists, c.oldWaitOk, c.newMade, c.newWaitOk), c.steps);
    }
}

}  // namespace
