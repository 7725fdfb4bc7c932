/*
 * Checks the reading of station datagrams apart from any window. SplitStationMessage cuts text at
 * commas into a fixed-size StationFieldList, and parseStationDatagram returns those fields
 * together with a reading that holds either a StationSetting or a refusal text. The table-driven
 * tests feed datagrams that each differ in one respect: positions, labels, value ranges, the kind
 * tag, length or the text fields. SCOPED_TRACE names the case in any failure.
 */
#include <gtest/gtest.h>

#include "tests/qt_print.h"

#include "receiver/stations/station_messages.h"

using receiver::StationFieldList;
using receiver::StationKind;

namespace {

TEST(SplitStationMessage, EmptyPiecesGiveNoFieldAndAtMost37AreKept) {
    const struct {
        const char* text;
        QStringList fields;
    } cases[] = {
        {"[GlobalMsg],F=10491500,O=9750000", {"[GlobalMsg]", "F=10491500", "O=9750000"}},
        // Empty pieces anywhere move the later fields down; blanks are kept.
        {",[GlobalMsg],,F=1,, ,", {"[GlobalMsg]", "F=1", " "}},
        {"", {}},
        {",,,", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        StationFieldList fields;
        // Every slot starts as "stale", so the loop below proves the split resets each slot past
        // the last field to an empty QString instead of leaving old text there.
        fields.fill("stale");
        receiver::SplitStationMessage(QString::fromLatin1(c.text), fields);
        // All kStationFieldCount slots are compared, not only those the case lists, and every slot
        // past the case's list must come back empty.
        for (int i = 0; i < receiver::kStationFieldCount; ++i) {
            EXPECT_EQ(fields[i], i < c.fields.size() ? c.fields[i] : QString()) << i;
        }
    }

    // Fifty pieces "0" to "49": the piece at index 36 must still read "36", so the 37th piece
    // keeps its place and nothing before it was lost.
    QStringList pieces;
    for (int i = 0; i < 50; ++i) {
        pieces << QString::number(i);
    }
    StationFieldList fields;
    receiver::SplitStationMessage(pieces.join(','), fields);
    EXPECT_EQ(fields[36], "36");
}

// Prepends the kind tag, so each case below lists only the values that follow it.
QByteArray global(const QByteArray& values) {
    return "[GlobalMsg]," + values;
}

// A fixed solo message whose only varying text is the two PID fields passed in. The bare "x,y"
// pieces hold their places like any other field, since values are read by position.
QByteArray solo(const QByteArray& pids) {
    return "[SoloMsg],Station=F4ABC,Prog=Mire,F=10492750,LNB=9750000,Free=x,SR=333,Mode=DVB-S,"
           "Mod=QPSK,Fec=2/3,x,y,In=B,V=18,T=On," +
           pids + ",Vc=H264,Ac=AAC,Fmt=16/9";
}

// A case's expected value is the number the setting must hold, and an empty optional means that
// entry must be left unset. A non-empty refusal means no setting at all. Labels before '=' do not
// decide a value's place: missing or unknown labels are read by position, but a known label
// standing at another field's place refuses the whole message.
TEST(StationMessageReading, ValuesAreTakenByPositionAndCheckedBeforeUse) {
    const QByteArray example =
        "F=10491500,O=9750000,D=no,SR=1500,W=no,L=no,M=DVB-S2,I=A,V=13,T=Off";
    const struct {
        const char* name;
        QByteArray datagram;
        const char* refusal;  // empty: accepted
        std::optional<std::uint32_t> frequencyKhz, lnbOffsetKhz, symbolRateKs;
        std::optional<std::uint16_t> videoPid;
    } cases[] = {
        {"the global example", global(example), "", 10'491'500, 9'750'000, 1500, {}},
        {"a stray empty field", "[GlobalMsg],," + example, "", 10'491'500, 9'750'000, 1500, {}},
        {"an empty value leaves its entry",
         global("F=,O=9750000,D=no,SR=x"),
         "",
         {},
         9'750'000,
         {},
         {}},
        {"no label", global("10491500,9750000,no,1500"), "", 10'491'500, 9'750'000, 1500, {}},
        {"fields past the 37th",
         global(example + QByteArray(",x").repeated(40)),
         "",
         10'491'500,
         9'750'000,
         1500,
         {}},
        {"a signed number", global("F=+10491500"), "", 10'491'500, {}, {}, {}},
        {"the solo positions", solo("Vp=256,Ap=257"), "", 10'492'750, 9'750'000, 333, 256},
        {"no PID leaves the PIDs", solo("Vp=65535,Ap=257"), "", 10'492'750, 9'750'000, 333, {}},
        {"a PID that is no number", solo("Vp=video,Ap=257"), "", 10'492'750, 9'750'000, 333, {}},
        {"non-ASCII bytes are no digits", global("F=1049\xc3\xa9\xff"), "", {}, {}, {}, {}},
        {"lower-case kind", "[globalmsg]," + example, receiver::kRefusedKind, {}, {}, {}, {}},
        {"kind with a blank", "[GlobalMsg] ," + example, receiver::kRefusedKind, {}, {}, {}, {}},
        {"no kind", example, receiver::kRefusedKind, {}, {}, {}, {}},
        {"non-ASCII kind", "[Global\xffMsg]," + example, receiver::kRefusedKind, {}, {}, {}, {}},
        {"nine-digit frequency", global("F=100000000"), receiver::kRefusedValue, {}, {}, {}, {}},
        {"negative frequency", global("F=-10491500"), receiver::kRefusedValue, {}, {}, {}, {}},
        {"huge offset",
         global("F=1,O=99999999999999999999999"),
         receiver::kRefusedValue,
         {},
         {},
         {},
         {}},
        {"six-digit rate",
         global("F=1,O=2,D=no,SR=100000"),
         receiver::kRefusedValue,
         {},
         {},
         {},
         {}},
        {"labels of the receiver's own choosing",
         global("Downlink=10491500,Lo=9750000"),
         "",
         10'491'500,
         9'750'000,
         {},
         {}},
        {"a known label in any case",
         global("FREQ=10491500, offset =9750000"),
         "",
         10'491'500,
         9'750'000,
         {},
         {}},
        {"a rate where the frequency is read",
         global("SR=333,Freq=10491500"),
         receiver::kRefusedPlace,
         {},
         {},
         {},
         {}},
        {"a field left out moves the next one",
         global("Freq=10491500,SR=333"),
         receiver::kRefusedPlace,
         {},
         {},
         {},
         {}},
        {"a solo rate in the global place",
         "[SoloMsg],S,P,F=10492750,LNB=0,x,Mode=DVB-S,SR=333",
         receiver::kRefusedPlace,
         {},
         {},
         {},
         {}},
        {"negative PID", solo("Vp=-1,Ap=257"), receiver::kRefusedValue, {}, {}, {}, {}},
        {"PID past 8191", solo("Vp=256,Ap=8192"), receiver::kRefusedValue, {}, {}, {}, {}},
        {"600 bytes",
         global("F=1," + QByteArray(600, 'x')),
         receiver::kRefusedTooLong,
         {},
         {},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const receiver::StationDatagram d = receiver::parseStationDatagram(c.datagram);
        EXPECT_EQ(d.reading.refusal, QString::fromLatin1(c.refusal));
        // A setting is present exactly when no refusal is expected. ASSERT stops the case before a
        // missing setting would be dereferenced below.
        ASSERT_EQ(d.reading.setting.has_value(), *c.refusal == '\0');
        if (!d.reading.setting) {
            continue;
        }
        const receiver::StationSetting& s = *d.reading.setting;
        EXPECT_EQ(s.frequencyKhz, c.frequencyKhz);
        EXPECT_EQ(s.lnbOffsetKhz, c.lnbOffsetKhz);
        EXPECT_EQ(s.symbolRateKs, c.symbolRateKs);
        EXPECT_EQ(s.videoPid, c.videoPid);
        // Only the presence of the audio PID is checked, and it is tied to the video one. The
        // cases expect both PIDs set together or both left unset, as with 65535 or a video PID
        // that is no number.
        EXPECT_EQ(s.audioPid.has_value(), c.videoPid.has_value());
    }
}

// Text values are kept as sent: "D=1" and "T=TS" come back as "1" and "TS", and the trailing
// "extra" piece does not refuse the message.
TEST(StationMessageReading, WordsAndTextsAsTheWindowUsesThem) {
    const auto g = receiver::parseStationDatagram(
        global("F=10491500,O=9750000,D=1,SR=1500,W=yes,L=no,M=DVB-S2,I=B,V=13,T=TS,extra"));
    ASSERT_TRUE(g.reading.setting);
    EXPECT_EQ(g.reading.setting->kind, StationKind::Global);
    EXPECT_EQ(g.reading.setting->doppler, "1");
    EXPECT_EQ(g.reading.setting->dvbMode, "DVB-S2");
    EXPECT_EQ(g.reading.setting->rfInput, "B");
    EXPECT_EQ(g.reading.setting->tone, "TS");

    const auto s = receiver::parseStationDatagram(solo("Vp=256,Ap=257"));
    ASSERT_TRUE(s.reading.setting);
    EXPECT_EQ(s.reading.setting->programName, "Mire");
    EXPECT_EQ(s.reading.setting->dvbsFec, "2/3");
    EXPECT_EQ(s.reading.setting->lnbVolt, "18");
    EXPECT_EQ(s.reading.setting->videoCodec, "H264");
    EXPECT_EQ(s.reading.setting->pictureFormat, "16/9");

    // A name longer than the displays take is cut; a control byte never starts a new line.
    const auto long_ = receiver::parseStationDatagram("[SoloMsg],S=a\nb,P=" + QByteArray(80, 'N'));
    ASSERT_TRUE(long_.reading.setting);
    EXPECT_EQ(long_.reading.setting->programName, QString(receiver::kStationTextMax, 'N'));
    EXPECT_EQ(long_.fields[1], "S=a?b");
    // The largest datagram the receiver takes.
    EXPECT_TRUE(receiver::parseStationDatagram(global(QByteArray(512 - 12, 'x'))).reading.setting);
}

}  // namespace
