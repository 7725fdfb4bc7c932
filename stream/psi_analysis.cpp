/*
 * Turns what the parser finds in the captured blocks into the program table, the program buttons,
 * PID entry texts and log lines, and checks PID text typed or stored. AnalyseDVBTimer is called on
 * each tick: it parses the capture ring with AnalyseTS, tells the capture which table PIDs it
 * still needs, decides when enough is known, fills the table through examinePrograms, then chooses
 * what to select and disarms. SelectProgram turns one table entry into display texts and runs
 * MskPidChange on the five-digit PID texts. PidFromIni fills the same table from the settings.
 * ArmDetection and InitAnalyseTS clear the capture and tables so each detection starts from
 * nothing.
 */
#include "stream/psi_analysis.h"

#include <algorithm>

namespace stream {

namespace {

constexpr std::uint32_t NumberCap = 1'000'000'000;

QString orDefault(const QString& text, const QString& fallback) {
    return text.isEmpty() ? fallback : text;
}

// Mpeg2 keeps its own colour, H264 gets light green, and every other codec text, empty included,
// gets green.
std::uint32_t analysisColour(const QString& videoCodec) {
    if (videoCodec == QLatin1String("Mpeg2"))
        return ColourMpeg2;
    if (videoCodec == QLatin1String("H264"))
        return ColourLightGreen;
    return ColourGreen;
}

// The settings' colours give H.264 and the others the other way round from the analysis.
std::uint32_t iniColour(const QString& videoCodec) {
    if (videoCodec == QLatin1String("Mpeg2"))
        return ColourMpeg2;
    if (videoCodec == QLatin1String("H264"))
        return ColourGreen;
    return ColourLightGreen;
}

// Anything other than Mpeg2 and H264, Mpeg1 and an empty codec included, maps to item 2.
int videoCodecIndex(const QString& codec) {
    if (codec == QLatin1String("Mpeg2"))
        return 0;
    if (codec == QLatin1String("H264"))
        return 1;
    return 2;
}

// MPA, an unknown codec and empty text all give item 0.
int audioCodecIndex(const QString& codec) {
    if (codec == QLatin1String("AAC"))
        return 1;
    if (codec == QLatin1String("AC3"))
        return 2;
    return 0;
}

// Zero-padded to at least five digits: PID 256 becomes "00256".
QString fiveDigits(std::uint16_t pid) {
    return QStringLiteral("%1").arg(pid, 5, 10, QLatin1Char('0'));
}

// PIDs stay NullPid and codecs empty for a kind the PMT does not carry.
struct ProgramStreams {
    bool HasVideo = false;
    bool HasAudio = false;
    std::uint16_t VideoPid = NullPid;
    std::uint16_t AudioPid = NullPid;
    QString VideoCodec;
    QString AudioCodec;
};

// A null PMT, one not parsed yet, gives no video, so examinePrograms logs the program but leaves
// it out of the table.
ProgramStreams streamsOf(const PmtSection* pmt) {
    ProgramStreams s;
    if (!pmt)
        return s;
    // Last to first, so the first stream of each kind in PMT order wins.
    for (auto it = pmt->Streams.rbegin(); it != pmt->Streams.rend(); ++it) {
        const StreamClass c = ClassifyStreamType(it->StreamType);
        if (c.Kind == StreamKind::Video) {
            s.HasVideo = true;
            s.VideoPid = it->ElementaryPid;
            s.VideoCodec = QString::fromLatin1(c.Codec);
        } else if (c.Kind == StreamKind::Audio) {
            s.HasAudio = true;
            s.AudioPid = it->ElementaryPid;
            s.AudioCodec = QString::fromLatin1(c.Codec);
        }
    }
    return s;
}

// Writes the program list and fills the buttons; returns how many entries it filled.
std::size_t examinePrograms(PsiAnalysis& analysis, ProgramTable& table, bool french,
                            AnalysisTick& out) {
    DvbTables& t = *analysis.Tables;
    out.Log << (french ? QStringLiteral("nombre de programmes trouvés: ")
                       : QStringLiteral("number of programs found: ")) +
                   QString::number(t.ProgramListCount);
    // Programs left out are counted so later video programs move up: with program 1 radio-only and
    // 2 and 3 with video, k = 2 fills slot 1 and k = 3 slot 2.
    std::size_t skipped = 0;
    std::size_t filled = 0;
    for (std::size_t k = 1; k <= t.ProgramListCount; ++k) {
        const std::uint16_t program = t.ProgramList[k - 1];
        const std::uint16_t pmtPid = t.ProgramToPmtPid[program];
        const PmtSection* pmt = t.currentPmt(pmtPid);
        const ProgramStreams s = streamsOf(pmt);
        // Overwritten for each program, so it ends holding the last listed program's answer.
        analysis.AudioPidFound = s.HasAudio;

        QString name, provider, type;
        if (t.SdtDone) {
            name = QString::fromLatin1(t.serviceName(program));
            provider = QString::fromLatin1(t.serviceProvider(program));
            type = QString::fromLatin1(t.serviceType(program));
        } else {
            // The name stays empty and takes the Station fallback below.
            provider = type = QStringLiteral("?");
        }
        // The fallback counts by position in the PAT's list, not by button slot.
        if (name.isEmpty())
            name = QStringLiteral("Station") + QString::number(k);
        name = KeepPrintableChars(name);
        provider = KeepPrintableChars(provider);
        type = KeepPrintableChars(type);

        // Left at the last listed program's PMT PID once the loop ends.
        t.CurrentPmtPid = pmtPid;
        const std::uint16_t pcrPid = pmt ? pmt->PcrPid : NullPid;

        out.Log << QStringLiteral("------------------------------")
                << QStringLiteral("Program") + QString::number(k) + QStringLiteral(": ") + name
                << QStringLiteral("Provider : ") + provider;
        if (s.HasVideo) {
            out.Log << QStringLiteral("Service Number: ") + QString::number(program)
                    << QStringLiteral("Type of Service : ") + type
                    << QStringLiteral("PMt Pid : ") + QString::number(pmtPid)
                    << QStringLiteral("Pcr Pid : ") + QString::number(pcrPid)
                    << QStringLiteral("Video Pid : ") + QString::number(s.VideoPid)
                    << QStringLiteral("Video Codec : ") + s.VideoCodec;
            if (s.HasAudio)
                out.Log << QStringLiteral("Audio Pid : ") + QString::number(s.AudioPid)
                        << QStringLiteral("Audio Codec : ") + s.AudioCodec;
            else
                out.Log << QStringLiteral("*** No Audio ***");
        } else {
            out.Log << QStringLiteral("Type de service : ") + type
                    << QStringLiteral("Service Number: ") + QString::number(program)
                    << QStringLiteral("PMt Pid : ") + QString::number(pmtPid);
            if (s.HasAudio)
                out.Log << QStringLiteral("Audio Pid : ") + QString::number(s.AudioPid)
                        << QStringLiteral("Audio Codec : ") + s.AudioCodec;
        }

        const std::size_t slot = k - skipped;
        // A seventh video program and any after it are logged but get no button.
        if (!s.HasVideo || slot > ProgramSlots) {
            ++skipped;
            continue;
        }
        ++filled;
        // A program without audio hands the demultiplexer its PMT PID.
        table[slot - 1] = ProgramEntry{name,
                                       QString::number(s.VideoPid),
                                       QString::number(s.HasAudio ? s.AudioPid : pmtPid),
                                       s.VideoCodec,
                                       s.AudioCodec,
                                       provider};
        // Captions are cut to ten characters.
        out.Buttons[slot - 1] = ButtonFace{name.left(10), analysisColour(s.VideoCodec)};
        // Only the program in slot 1 sets the codec items.
        if (slot == 1) {
            analysis.VideoCodecIndex = videoCodecIndex(s.VideoCodec);
            analysis.AudioCodecIndex = audioCodecIndex(s.AudioCodec);
        }
    }
    // Counts video programs placed, at most six; zero when none has video.
    return filled;
}

}  // namespace

// Any other stream type gives Ignored with an empty codec, so streamsOf passes it over.
StreamClass ClassifyStreamType(std::uint8_t streamType) {
    switch (streamType) {
        case 0x01:
            return {StreamKind::Video, "Mpeg1"};
        case 0x02:
            return {StreamKind::Video, "Mpeg2"};
        case 0x1B:
            return {StreamKind::Video, "H264"};
        case 0x24:
            return {StreamKind::Video, "H265"};
        case 0x03:
        case 0x04:
            return {StreamKind::Audio, "MPA"};
        case 0x0F:
        case 0x11:
            return {StreamKind::Audio, "AAC"};
        case 0x81:
        case 0x87:
            return {StreamKind::Audio, "AC3"};
        default:
            return {};
    }
}

QString KeepPrintableChars(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Drops control characters and 127..376, so "Télé 5" becomes "Tl 5".
        if ((u >= 32 && u <= 126) || u > 376)
            kept.append(c);
    }
    return kept;
}

// A sign, a decimal point or an inner blank fails: "-1" and "12 3" give nothing.
std::optional<std::uint32_t> ReadNumber(const QString& text) {
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    std::uint32_t value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = std::min<std::uint32_t>(value * 10 + (c.unicode() - u'0'), NumberCap);
    }
    return value;
}

// Empty or non-numeric text gives no PID and no Refusal, so callers tell "nothing to read" from
// "refused" by Refusal alone; "9000" is refused.
PidRead ReadPid(const QString& text) {
    PidRead read;
    const auto number = ReadNumber(text);
    if (!number)
        return read;
    // 65535 is how the receiver writes "no PID".
    if (*number > MaxPid && *number != NoPid) {
        // A 16-bit PID store would wrap such a value onto some unrelated PID.
        read.Refusal = QStringLiteral("PID %1 refused: a PID lies between 0 and %2")
                           .arg(text.trimmed())
                           .arg(MaxPid);
        return read;
    }
    read.Pid = static_cast<std::uint16_t>(*number);
    return read;
}

// Video is read first: if it fails, audio is not read and nothing is selected, so the audio entry
// keeps its last value.
PidChange MskPidChange(const QString& videoText, const QString& audioText,
                       std::uint16_t currentPmtPid) {
    PidChange change;
    const PidRead video = ReadPid(videoText);
    if (!video.Pid) {
        if (!video.Refusal.isEmpty())
            change.Refusal = QStringLiteral("Video ") + video.Refusal;
        return change;
    }
    change.SelectedVideoPid = video.Pid;
    const PidRead audio = ReadPid(audioText);
    if (!audio.Pid) {
        if (!audio.Refusal.isEmpty())
            change.Refusal = QStringLiteral("Audio ") + audio.Refusal;
        return change;
    }
    // An audio PID of 0 stands for the current PMT PID: "0256" and "0" with PMT PID 4096 select
    // video 256 and audio 4096, with Apply set.
    change.SelectedAudioPid = *audio.Pid == 0 ? currentPmtPid : *audio.Pid;
    change.Apply = true;
    return change;
}

IniButtons PidFromIni(std::uint8_t programCount,
                      std::span<const IniProgramTexts, ProgramSlots> iniProgramList,
                      ProgramTable& table) {
    IniButtons out;
    // Slots past the count keep their table entries, and their button faces stay unset.
    out.ProgramCount = std::min<std::uint8_t>(programCount, ProgramSlots);
    for (std::size_t n = 0; n < out.ProgramCount; ++n) {
        const IniProgramTexts& p = iniProgramList[n];
        const QString& name = p[0];
        const qsizetype at = name.indexOf(QLatin1Char('@'));
        // A name with '@' gives everything before it, uncut: "Arte@HD" shows "Arte"; otherwise the
        // first ten characters.
        out.Buttons[n] = ButtonFace{at >= 0 ? name.left(at) : name.left(10), iniColour(p[3])};
        table[n] = ProgramEntry{name, p[1], p[2], p[3], p[4], QStringLiteral("init")};
    }
    return out;
}

ProgramSelection SelectProgram(const ProgramTable& table, int program,
                               std::uint16_t currentPmtPid) {
    ProgramSelection out;
    // The program number is clamped only for indexing; the Station fallback uses it as given.
    const ProgramEntry& e = table[std::clamp(program, 1, int(ProgramSlots)) - 1];
    const QString noProvider = QStringLiteral("- - - - - ");
    const QString station = QStringLiteral("Station") + QString::number(program);
    // Program 1 allows a 17-character name, the others 12.
    if (program == 1) {
        out.ProviderText = orDefault(e.Provider.left(17), noProvider);
        out.ProgramText = orDefault(e.Name.left(17), station);
    } else {
        out.ProgramText = orDefault(e.Name.left(12), station);
        out.ProviderText = orDefault(e.Provider.left(18), noProvider);
    }
    out.ChartTitle = QStringLiteral("Payload Diagram\r") + out.ProgramText;

    const PidRead video = ReadPid(e.VideoPid);
    const PidRead audio = ReadPid(e.AudioPid);
    // Both PIDs must read before anything is applied; the entries are rewritten as five digits and
    // MskPidChange checks that same text, so the stored PIDs match what the entries show.
    if (video.Pid && audio.Pid) {
        out.VideoEntryText = fiveDigits(*video.Pid);
        out.AudioEntryText = fiveDigits(*audio.Pid);
        out.Pids = MskPidChange(out.VideoEntryText, out.AudioEntryText, currentPmtPid);
    } else {
        // The video refusal wins when both texts are refused; entry texts stay empty.
        out.Pids.Refusal = !video.Refusal.isEmpty()   ? QStringLiteral("Video ") + video.Refusal
                           : !audio.Refusal.isEmpty() ? QStringLiteral("Audio ") + audio.Refusal
                                                      : QString();
    }

    out.VideoCodecText = e.VideoCodec.left(5);
    out.AudioCodecText = e.AudioCodec.left(3);
    out.VideoCodecLabel = QStringLiteral("S_") + out.VideoCodecText;
    out.AudioCodecLabel = out.AudioCodecText;
    // The item is taken before the text becomes "MPA", while the label keeps the table's codec.
    out.AudioCodecItem = audioCodecIndex(out.AudioCodecText);
    if (out.AudioCodecItem == 0)
        out.AudioCodecText = QStringLiteral("MPA");
    const QString video4 = out.VideoCodecText.left(4);
    // Only four characters are compared; H265 is item 2 and every other codec, Mpeg1 included, is
    // item 0.
    out.VideoCodecItem = video4 == QLatin1String("H264")   ? 1
                         : video4 == QLatin1String("H265") ? 2
                                                           : 0;
    return out;
}

PsiAnalysis::PsiAnalysis() : Tables(std::make_unique<DvbTables>()) {}

void InitAnalyseTS(PsiAnalysis& analysis, PsiCapture& capture) {
    capture.clear();
    DvbTables& t = *analysis.Tables;
    ResetDvbTables(t);
    capture.CaptureFull = false;
    t.SdtDone = false;
    // SdtAllowed is set only here; the reset request in AnalyseDVBTimer leaves it as it is.
    t.SdtAllowed = true;
    t.PatDone = false;
    analysis.AnalysisResetRequest = false;
}

QString ArmDetection(PsiAnalysis& analysis, PsiCapture& capture, bool french) {
    // Zeroed first so the pass limits count from this arming.
    analysis.AnalysisPassCount = 0;
    InitAnalyseTS(analysis, capture);
    capture.AutoPidArmed = true;
    return french ? QStringLiteral("Pas de vidéo ou mauvais PID/codec")
                  : QStringLiteral("No Video or bad codec/PID");
}

void DisarmDetection(PsiCapture& capture) {
    capture.AutoPidArmed = false;
}

namespace {

// The blocks the capture keeps past its limit: those of the tables not found yet.
void wantMissingTables(const DvbTables& t, PsiCapture& capture) {
    capture.wantPid(PatPid, !t.PatDone);
    capture.wantPid(SdtPid, !t.SdtDone && t.SdtAllowed);
    for (std::size_t pid = 0; pid < PidCount; ++pid) {
        // A PMT PID stays wanted until its PMT has been parsed.
        if (t.PidKindTable[pid] == PidKindPmt) {
            capture.wantPid(static_cast<std::uint16_t>(pid), t.PmtParsedFlags[pid] == 0);
        }
    }
}

}  // namespace

AnalysisTick AnalyseDVBTimer(PsiAnalysis& analysis, PsiCapture& capture, ProgramTable& table,
                             const AnalysisTickInputs& in) {
    AnalysisTick out;
    DvbTables& t = *analysis.Tables;
    // With no reader or no stream the ring is cleared on each tick and the pass count does not
    // advance.
    if (!in.ReaderRunning || !in.TsPresent) {
        capture.clear();
        return out;
    }
    if (analysis.AnalysisResetRequest) {
        capture.clear();
        ResetDvbTables(t);
        capture.CaptureFull = false;
        t.SdtDone = false;
        t.PatDone = false;
        analysis.AnalysisResetRequest = false;
        out.PacketCountShown0 = true;
    }

    // The acquire load pairs with the reader's release store, so every block below the count is
    // written in full.
    const std::uint16_t count = capture.ring().AnalysisCount.load(std::memory_order_acquire);
    // Without its SDT the capture goes on past its limit for a while: on a slow channel the
    // first blocks may not hold one yet, and the programmes would stay unnamed.
    const auto waitingForTables = [&] {
        return !t.SdtDone && capture.lookingForTables() &&
               analysis.AnalysisPassCount <= PassesBeforeTableWaitEnds;
    };
    // Parsing needs at least two blocks and stops once the result is written; past the analysis
    // limit it goes on only during the first 20 passes or while the SDT is awaited.
    if (in.FecLocked && count > 1 && !capture.CaptureFull &&
        (count <= in.AnalysisLimit || analysis.AnalysisPassCount <= PassesBeforePartialResult ||
         waitingForTables())) {
        // Hooked only for this call, so the parser's lines land in this tick's Log.
        t.AnalysisLog = [&out](const std::string& line) { out.Log << QString::fromUtf8(line); };
        AnalyseTS(capture.ring(), t);
        t.AnalysisLog = nullptr;
        out.Parsed = true;
        wantMissingTables(t, capture);
    }

    std::size_t filled = 0;
    const bool waiting = waitingForTables();
    // Enough is known once the SDT is in, or once every PAT program has its PMT after a full
    // capture, or after 20 passes; the last two wait while the SDT is still sought.
    const bool enough =
        t.SdtDone ||
        (int(t.PatProgramCount) == int(t.PmtCount) && count >= in.AnalysisLimit && !waiting) ||
        (analysis.AnalysisPassCount > PassesBeforePartialResult && !waiting);
    if (t.ProgramListCount >= 1 && !capture.CaptureFull && enough) {
        capture.CaptureFull = true;
        out.Result = true;
        filled = examinePrograms(analysis, table, in.French, out);
    }

    bool finished = false;
    // Also true on a later tick after the result, with filled zero, so those ticks select nothing.
    if (t.ProgramListCount > 0 && capture.CaptureFull) {
        finished = true;
        const auto videoEntry = ReadNumber(in.VideoEntryText);
        const auto audioEntry = ReadNumber(in.AudioEntryText);
        const auto videoTable = ReadNumber(table[0].VideoPid);
        const auto audioTable = ReadNumber(table[0].AudioPid);
        // Entry 1 is this multiplex's only when a video program filled it; an audio-only
        // multiplex would otherwise select whatever an earlier analysis or the settings left.
        if (filled == 0 || !videoEntry || !audioEntry || !videoTable || !audioTable)
            out.Select = AnalysisTick::Selection::None;
        else if (*videoEntry == *videoTable && *audioEntry == *audioTable)
            out.Select = AnalysisTick::Selection::AlreadyPlaying;
        else {
            out.Select = AnalysisTick::Selection::Program1;
            out.DebugLine = QStringLiteral("set Program1 click fait ");
        }
    } else {
        // Only ticks without a result count passes.
        ++analysis.AnalysisPassCount;
        // Programs known and the SDT still awaited: the result comes when the wait ends.
        if (analysis.AnalysisPassCount > PassesBeforeGivingUp &&
            !(t.ProgramListCount >= 1 && waiting)) {
            out.Log << QStringLiteral("We don't have found all programs");
            finished = true;
        } else {
            out.Log << QStringLiteral("waiting for PAT or PMT ....");
        }
    }

    // Disarming stops the reader adding blocks to the capture.
    if (capture.CaptureFull || finished) {
        DisarmDetection(capture);
        out.Finished = true;
    }
    return out;
}

}  // namespace stream
