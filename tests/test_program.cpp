// The program itself, run offscreen against scenario files: it must end by itself with the
// right box and exit status.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace {

struct ProgramCase {
    const char* scenario;
    const char* box;
};

class Program : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(Program, EndsWithItsBoxAndAFailureStatus) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("KELVARIONE_BOARD",
                       QString("sim:%1/%2").arg(KV_SCENARIO_DIR, GetParam().scenario));
    environment.insert("KELVARIONE_LOG", "stderr");
    program.setProcessEnvironment(environment);
    program.start(KV_PROGRAM, QStringList{});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(program.waitForFinished(30'000)) << "the program did not end";
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(errors.contains(QString("message box: ") + GetParam().box)) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QString(70, 'x') + "\nDLL version: ")) << errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, Program,
    ::testing::Values(ProgramCase{"board-nox2.json", "NIM not detected, we quit"},
                      ProgramCase{"no-device.json", "No USB device"},
                      ProgramCase{"mpsse-silent.json", "I2C controler INIT FAILED"}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(Program, MalformedScenarioStopsBeforeAnyBoard) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("KELVARIONE_BOARD", "sim:/nonexistent/scenario.json");
    program.setProcessEnvironment(environment);
    program.start(KV_PROGRAM, QStringList{});
    ASSERT_TRUE(program.waitForFinished(30'000));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(
        program.readAllStandardError().contains("/nonexistent/scenario.json: cannot be read"));
}

}  // namespace
