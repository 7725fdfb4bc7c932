// The measurements the window keeps against what shows them, and the web report taken from the
// kept values: a label changed by hand does not reach the report.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#include <QProgressBar>

#include "frontpanel/readouts_panel.h"
#include "tests/startup_fixture.h"
#include "tests/window_panels.h"
#include "tests/window_view.h"

namespace {

using Station = kvtest::TunedStation;

// Gauges are looked up by object name on each call, so every check reads the widget as it is at
// that moment.
controls::AngularGauge* gauge(const frontpanel::TfrmMain& form, const char* name) {
    return kvtest::control<controls::AngularGauge>(form, name);
}

QProgressBar* vberBar(const frontpanel::TfrmMain& form) {
    return kvtest::control<QProgressBar>(form, "GgVber");
}

// Each display must match the panel's kept Measurements. The level label adds 'dBm' and the
// frequency label ' kHz', and the AGC1 and baseband-gain labels stay empty while their optional
// values are unset.
void expectShown(frontpanel::TfrmMain& form, const std::string& when) {
    const receiver::Measurements& m = kvtest::measurementsPanel(form)->shown();
    EXPECT_EQ(kvtest::shownText(form, "StNoise"), m.CnText) << when;
    EXPECT_EQ(kvtest::shownText(form, "StNiveaudBm"), QString::number(m.RfLevelDbm) + "dBm")
        << when;
    EXPECT_EQ(gauge(form, "MeterLevel1")->value(), m.RfLevelDbm) << when;
    EXPECT_EQ(gauge(form, "MeterNoise")->value(), m.CnGaugeDb) << when;
    EXPECT_EQ(gauge(form, "MeterNoise")->maximum(), m.CnGaugeMaxDb) << when;
    EXPECT_EQ(gauge(form, "PanelCarrierLock")->value(), m.CarrierLockGauge) << when;
    EXPECT_EQ(kvtest::shownText(form, "StFreqReal"), QString::number(m.RealFrequencyKhz) + " kHz")
        << when;
    EXPECT_EQ(kvtest::shownText(form, "StAGC1Unit"),
              m.Agc1Raw ? QString::number(*m.Agc1Raw) : QString())
        << when;
    EXPECT_EQ(kvtest::shownText(form, "BaseBandGainTxt"),
              m.BasebandGainDb ? QString::number(*m.BasebandGainDb) : QString())
        << when;
    EXPECT_EQ(vberBar(form)->value(), m.VberPercent) << when;
}

// The report's measurement texts as the labels and gauges give them.
void expectReportAsShown(frontpanel::TfrmMain& form, const net::WebSample& s) {
    EXPECT_EQ(s.bbgaintxt, kvtest::shownText(form, "BaseBandGainTxt"));
    // The AGC1 label carries two trailing characters that the report drops. The report's RF level
    // is the gauge's value rounded to a whole number with nearbyint.
    QString agc1 = kvtest::shownText(form, "StAGC1Unit");
    agc1.chop(2);
    EXPECT_EQ(s.agc1txt, agc1);
    EXPECT_EQ(
        s.rfleveltxt,
        QString::number(static_cast<qint64>(std::nearbyint(gauge(form, "MeterLevel1")->value()))));
    EXPECT_EQ(s.mertxt, kvtest::shownText(form, "StNoise"));
    EXPECT_EQ(s.vbertxt, QString::number(vberBar(form)->value()));
}

TEST(ShownMeasurements, TheValuesFollowTheirDisplaysAndTheReportTakesTheValues) {
    Station s;
    auto& form = s.form();
    auto& panel = *kvtest::measurementsPanel(form);
    // A report taken before the first tick already agrees with what is shown.
    expectReportAsShown(form, kvtest::reportsPanel(form)->CopyFormValues());
    kvtest::tick(form);
    expectShown(form, "searching");
    // The demodulator gets up to 20 simulated seconds to report standard 2. The extra tick after
    // the lock lets the shown values follow it.
    for (int i = 0; i < 20 && form.link().shownReadouts().Standard != 2; ++i) {
        s.time.advance(std::chrono::seconds(1));
        kvtest::tick(form);
    }
    ASSERT_EQ(form.link().shownReadouts().Standard, 2);
    kvtest::tick(form);
    expectShown(form, "locked");
    ASSERT_TRUE(panel.shown().Agc1Raw);
    ASSERT_FALSE(panel.shown().CnText.isEmpty());
    // A positive CnrTenths shows that the locked measurement reached the kept values, not only the
    // labels.
    EXPECT_GT(panel.shown().CnrTenths, 0);

    // The range switch sets the kept range with the gauge's.
    panel.CNchangeClick();
    // expectShown also compares the noise gauge's maximum, so the kept range must change together
    // with the gauge's at each switch.
    expectShown(form, "range switched");
    panel.CNchangeClick();
    expectShown(form, "range switched back");

    const net::WebSample shown = kvtest::reportsPanel(form)->CopyFormValues();
    expectReportAsShown(form, shown);

    // Labels and gauges written by hand: the report keeps to the values.
    kvtest::control<QLabel>(form, "BaseBandGainTxt")->setText("99");
    kvtest::control<QLabel>(form, "StAGC1Unit")->setText("777777");
    kvtest::control<QLabel>(form, "StNoise")->setText("0.0dB");
    gauge(form, "MeterLevel1")->setValue(-3);
    // Alternating between 37 and 38 makes the bar's value change, whatever it held before.
    vberBar(form)->setValue(vberBar(form)->value() == 37 ? 38 : 37);
    // The report taken after the edits by hand keeps every text of the earlier one.
    const net::WebSample after = kvtest::reportsPanel(form)->CopyFormValues();
    EXPECT_EQ(after.bbgaintxt, shown.bbgaintxt);
    EXPECT_EQ(after.agc1txt, shown.agc1txt);
    EXPECT_EQ(after.rfleveltxt, shown.rfleveltxt);
    EXPECT_EQ(after.mertxt, shown.mertxt);
    EXPECT_EQ(after.vbertxt, shown.vbertxt);

    // A value set through its setter reaches both.
    panel.showCnText("12.3dB");
    panel.showBasebandGain(6);
    panel.showVber(42);
    // This sample is taken before the refused 250, so the checks at the end still read it.
    const net::WebSample set = kvtest::reportsPanel(form)->CopyFormValues();
    EXPECT_EQ(set.vbertxt, "42");
    EXPECT_EQ(vberBar(form)->value(), 42);
    // A value the bar refuses leaves the bar and the kept value alike.
    panel.showVber(250);
    // QProgressBar ignores a value outside its range, and the panel keeps 42 as well, so the bar
    // and the kept value stay equal.
    EXPECT_EQ(panel.shown().VberPercent, 42);
    EXPECT_EQ(vberBar(form)->value(), 42);
    EXPECT_EQ(set.mertxt, "12.3dB");
    EXPECT_EQ(set.bbgaintxt, "6");
    EXPECT_EQ(kvtest::shownText(form, "StNoise"), "12.3dB");
}

}  // namespace
