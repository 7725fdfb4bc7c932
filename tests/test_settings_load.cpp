#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "startup_fixture.h"

using kvtest::StartupRun;

namespace {

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A start-up on the simulated board, then the settings load from the files in `dir`.
void load(StartupRun& run, const QTemporaryDir& dir, const QString& settingsFile) {
    run.form->FormCreate();
    run.form->startup.ExeFolder = dir.path() + "/";
    run.form->startup.SettingsFileName = settingsFile;
    run.form->startup.InstanceCount = 1;
    run.form->FullInitialisation();
}

TEST(SettingsLoad, MissingFilesGiveEveryDefault) {
    QTemporaryDir dir;
    StartupRun run(StartupRun::fromFile("board-r2.json"));
    load(run, dir, "kelvarioneConfig.ini");
    const auto& form = *run.form;
    EXPECT_EQ(form.config.Langue, QString::fromUtf8("Français"));
    EXPECT_EQ(form.TsBufferCount, 10);
    EXPECT_EQ(form.config.OM_ID, "NO-INI");
    EXPECT_EQ(form.config.ForumPassword, "Limeshop");
    EXPECT_EQ(form.config.SRValue[4], "22000");
    EXPECT_EQ(form.config.QO100SRValue[6], "066");
    EXPECT_EQ(form.config.FreqValue[0], "01255000");
    EXPECT_EQ(form.config.FreqOffset[3], "00000010");
    EXPECT_EQ(form.config.FreqText[4], "11597 MHz");
    EXPECT_EQ(form.config.Freq_22kHz[7], "Off");
    EXPECT_EQ(form.config.CNRmini_S_78, "5.8dB");
    EXPECT_EQ(form.config.RefreshTime, "200");
    EXPECT_EQ(form.config.Renderer, "Graph");
    EXPECT_EQ(form.config.AutoPID, "yes");
    EXPECT_EQ(form.programs.ProgramCount, 0);
    EXPECT_EQ(form.config.TsUdpAddress, "230.0.0.1");
    EXPECT_EQ(form.config.TsUdpPortText, "1234");
    EXPECT_EQ(form.config.Conf_AddrUDP, "231.0.0.1");
    EXPECT_EQ(form.calibrationPpmText, "0.00 (i)");
    EXPECT_TRUE(run.logged("CNRmini_12: 1.70"));
    EXPECT_TRUE(run.logged("AdjustQPSK: 0.00"));
}

TEST(SettingsLoad, AUsersWindowsFileReadsAsItIs) {
    QTemporaryDir dir;
    // One file holds both tables when no argument names another: found whatever its case.
    write(dir.filePath("KELVARIONEconfig.INI"),
          "[LANGUAGE]\r\nlangue=Fran\xe7"
          "ais\r\n"
          "[TSBuffer]\r\nTotalBuffers=12\r\n"
          "[webmonitoring]\r\nOM_ID=F4XYZ/P123\r\nForumPassword=s3cret-word\r\n"
          "[Report]\r\nCNRmini_S_12=1.9\r\n"
          "[NIMcalibration]\r\nCalibration_ppm=-0.5\r\n"
          "[buttons]\r\nRenderer=V\r\nRenderer=G\r\nFECrefresh=yes\r\nDXmode=Yes\r\n"
          "[PIDs]\r\nAutoPID=no\r\nNbProgramsIni=1\r\nProgram1=Mire\r\n"
          "[UDP]\r\nTS_Port=1300\r\n");
    StartupRun run(StartupRun::fromFile("board-nox.json"));
    load(run, dir, "kelvarioneConfig.ini");
    const auto& form = *run.form;
    EXPECT_EQ(form.config.Langue, QString::fromUtf8("Français"));
    EXPECT_EQ(form.TsBufferCount, 12);
    EXPECT_EQ(form.config.OM_ID, "F4XYZ/P1");
    EXPECT_EQ(form.config.CNRmini_S_12, "1.9dB");
    EXPECT_EQ(form.config.Renderer, "V");
    EXPECT_TRUE(form.refreshModcodChk->isChecked());
    EXPECT_FALSE(form.DXmodeChk->isChecked());  // only "yes" counts
    EXPECT_EQ(form.config.AutoPID, "no");
    EXPECT_EQ(form.programs.ProgramCount, 1);
    EXPECT_EQ(form.programs.IniProgramList[0][0], "Mire");
    EXPECT_EQ(form.config.TsUdpPortText, "1300");
    EXPECT_DOUBLE_EQ(form.state.PpmCalibration, -0.5);
    EXPECT_EQ(form.calibrationPpmText, "-0.50 (i)");
    EXPECT_FALSE(form.logLines().join('\n').contains("s3cret-word"));
}

TEST(SettingsLoad, TheBoardsCalibrationComesFirst) {
    QTemporaryDir dir;
    write(dir.filePath("kelvarioneConfig.ini"), "[NIMcalibration]\nCalibration_ppm=3\n");
    StartupRun run(StartupRun::fromFile("calibrated.json"));
    load(run, dir, "kelvarioneConfig.ini");
    EXPECT_DOUBLE_EQ(run.form->state.PpmCalibration, -1.23);
    EXPECT_EQ(run.form->calibrationPpmText, "-1.23 (e)");
}

TEST(SettingsLoad, ANamedMainFileLeavesProgramsAndNetworkToTheFixedFile) {
    QTemporaryDir dir;
    write(dir.filePath("kelvarioneConfigShack.ini"),
          "[PIDs]\nAutoPID=no\nNbProgramsIni=3\n[UDP]\nTS_Port=999\n");
    write(dir.filePath("KelvarioneConfig.ini"),
          "[PIDs]\nAutoPID=maybe\nNbProgramsIni=2\n[UDP]\nTS_Port=1300\n");
    StartupRun run(StartupRun::fromFile("board-r2.json"));
    load(run, dir, "kelvarioneConfigShack.ini");
    EXPECT_EQ(run.form->config.AutoPID, "no");
    EXPECT_EQ(run.form->programs.ProgramCount, 2);
    EXPECT_EQ(run.form->config.TsUdpPortText, "1300");
}

TEST(SettingsLoad, DisplayDetectionLineOnDisplayBoards) {
    QTemporaryDir dir;
    write(dir.filePath("kelvarioneConfig.ini"), "[Display]\nOLED=yes\n");
    StartupRun nox(StartupRun::fromFile("board-nox.json"));
    load(nox, dir, "kelvarioneConfig.ini");
    EXPECT_TRUE(nox.logged("                  External display detection"));
    EXPECT_TRUE(nox.form->displays.OledPresent);

    StartupRun r1(StartupRun::fromFile("board-r1.json"));
    load(r1, dir, "kelvarioneConfig.ini");
    EXPECT_FALSE(r1.logged("                  External display detection"));
    EXPECT_FALSE(r1.form->displays.OledPresent);
}

}  // namespace
