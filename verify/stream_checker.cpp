/*
 * Compares a title set's VTSI_MAT attributes with the stream facts the VOB scan gathered, and adds
 * each mismatch as a finding at the matching IFO byte offset. Video size, frame rate and aspect
 * are only checked when a sequence header was found. All eight audio slots are checked against the
 * declared count, with coding and channels read from each 8-byte attribute entry. The 32
 * subpicture stream bits are checked against the declared subpicture count. Nothing is checked
 * when the scan read no sectors.
 */
#include "verify/stream_checker.h"

#include "dvdvideo/ifo_layout.h"

namespace lumivale {

namespace {

constexpr int kWidths[4] = {720, 704, 352, 352};
constexpr int kAspect43 = 2;
constexpr int kAspect169 = 3;
constexpr int kRate25 = 3;
constexpr int kRate2997 = 4;
constexpr int kRate23976 = 1;  // film with pull-down flags
constexpr size_t kAudioAttrSize = 8;
constexpr int kMaxAudio = 8;

// Maps the three-bit audio coding mode to a coding. Modes not listed give kNone, which CodingName
// prints as "unknown".
EAudioCoding CodingOfMode(int mode) {
    switch (mode) {
        case 0: return EAudioCoding::kAc3;
        case 2:
        case 3: return EAudioCoding::kMpeg;
        case 4: return EAudioCoding::kLpcm;
        case 6: return EAudioCoding::kDts;
        default: return EAudioCoding::kNone;
    }
}

const char* CodingName(EAudioCoding c) {
    switch (c) {
        case EAudioCoding::kAc3: return "AC-3";
        case EAudioCoding::kMpeg: return "MPEG";
        case EAudioCoding::kLpcm: return "LPCM";
        case EAudioCoding::kDts: return "DTS";
        case EAudioCoding::kNone: break;
    }
    return "unknown";
}

}  // namespace

void CStreamChecker::Check(const TitleSetNavigation& ts, const VobSetScan& scan, CFindingList& findings) {
    const uint8_t* mat = ts.bytes.data();
    const StreamFacts& s = scan.streams;
    auto add = [&](uint64_t at, const std::string& problem, const std::string& effect) {
        findings.Add(EVerifyCheck::kStreams, ts.ifoName, EVerifyPlace::kByte, at, problem, effect);
    };
    // With no sectors scanned there are no stream facts to compare, so no findings are made.
    if (scan.sectors == 0) return;

    // Video.
    if (!s.sequenceHeader) {
        add(VTSI_MAT::VTS_VIDEO_ATTR, "the VOBs carry no MPEG-2 sequence header", "players show no picture");
    } else {
        // A standard field of 1 means 576 lines (PAL); any other value is taken as 480 (NTSC).
        const unsigned standard = GetBits(mat, VTSI_MAT::VIDEO_STANDARD);
        const unsigned sizeClass = GetBits(mat, VTSI_MAT::VIDEO_PICTURE_SIZE);
        const int fullHeight = standard == 1 ? 576 : 480;
        // The size class indexes the width table. Class 3 also halves the height, e.g. PAL class 3
        // expects 352x288.
        const int width = kWidths[sizeClass];
        const int height = sizeClass == 3 ? fullHeight / 2 : fullHeight;
        if (s.width != width || s.height != height)
            add(VTSI_MAT::VTS_VIDEO_ATTR,
                "the video attributes say " + std::to_string(width) + "x" + std::to_string(height) +
                    ", the stream is " + std::to_string(s.width) + "x" + std::to_string(s.height),
                "players scale or crop the picture wrongly; some refuse to play it");
        // PAL accepts only the 25 frame/s code. NTSC accepts 29.97 frames/s or 23.976 film.
        const bool rateOk = standard == 1 ? s.frameRateCode == kRate25
                                          : s.frameRateCode == kRate2997 || s.frameRateCode == kRate23976;
        if (!rateOk)
            add(VTSI_MAT::VTS_VIDEO_ATTR,
                std::string("the video attributes say ") + (standard == 1 ? "PAL" : "NTSC") +
                    ", the stream's frame rate code is " + std::to_string(s.frameRateCode),
                "players on a TV of that standard show a rolling or stuttering picture, or none");
        const unsigned aspect = GetBits(mat, VTSI_MAT::VIDEO_ASPECT);
        // An aspect field of 3 expects the 16:9 code; any other value expects 4:3.
        const int expected = aspect == 3 ? kAspect169 : kAspect43;
        if (s.aspectCode != expected)
            add(VTSI_MAT::VTS_VIDEO_ATTR,
                std::string("the video attributes say ") + (aspect == 3 ? "16:9" : "4:3") +
                    ", the stream's aspect code is " + std::to_string(s.aspectCode),
                "the picture is shown stretched or squeezed");
    }

    // Audio.
    const int declared = mat[VTSI_MAT::NR_OF_VTS_AUDIO_STREAMS];
    // All eight slots are visited whatever the declared count, so streams found beyond that count
    // are still reported.
    for (int k = 0; k < kMaxAudio; ++k) {
        const AudioStreamFacts& found = s.audio[size_t(k)];
        // Stream k's attributes start at VTS_AUDIO_ATTR + 8k, e.g. stream 3 at offset 16 from the
        // first.
        const size_t at = VTSI_MAT::VTS_AUDIO_ATTR + kAudioAttrSize * size_t(k);
        const std::string which = "audio stream " + std::to_string(k + 1);
        // Slots past the declared count have no attributes to compare; they are only checked for
        // unexpected packets.
        if (k >= declared) {
            if (found.coding != EAudioCoding::kNone)
                add(VTSI_MAT::NR_OF_VTS_AUDIO_STREAMS,
                    which + " (" + CodingName(found.coding) + ") is in the VOBs but the IFO declares " +
                        std::to_string(declared) + " audio streams",
                    "players never play it");
            continue;
        }
        // The top three bits of the first attribute byte give the coding mode, e.g. 0x80 shifted
        // by 5 is 4, which is LPCM.
        const EAudioCoding coding = CodingOfMode(mat[at] >> 5);
        // The low three bits of the second byte hold the channel count minus one, e.g. 5 means 6
        // channels.
        const int channels = (mat[at + 1] & 7) + 1;
        if (found.coding == EAudioCoding::kNone) {
            add(at, which + " is declared (" + CodingName(coding) + ") but no packet carries it",
                "players choosing it play silence");
            continue;
        }
        // Channels are compared only when the coding matches and the scan found a channel count. A
        // found count of 0 means unknown and is not reported.
        if (found.coding != coding)
            add(at, which + " is declared " + CodingName(coding) + ", the VOBs carry " + CodingName(found.coding),
                "players send it to the wrong decoder: silence or noise");
        else if (found.channels != 0 && found.channels != channels)
            add(at, which + " is declared with " + std::to_string(channels) + " channels, the stream has " +
                        std::to_string(found.channels),
                "players set up the wrong outputs: channels go missing or to the wrong speakers");
    }

    // Subpictures.
    const int subpictures = mat[VTSI_MAT::NR_OF_VTS_SUBP_STREAMS];
    // Bit k of the scan's mask means subpicture stream k+1 was seen. Each bit gives at most one
    // finding: undeclared but present, or declared but absent.
    for (int k = 0; k < 32; ++k) {
        const bool found = (s.subpictures >> k) & 1;
        if (found && k >= subpictures)
            add(VTSI_MAT::NR_OF_VTS_SUBP_STREAMS,
                "subpicture stream " + std::to_string(k + 1) + " is in the VOBs but the IFO declares " +
                    std::to_string(subpictures),
                "players never show those subtitles");
        else if (!found && k < subpictures)
            add(VTSI_MAT::NR_OF_VTS_SUBP_STREAMS,
                "subpicture stream " + std::to_string(k + 1) + " is declared but no packet carries it",
                "players offer subtitles that never show");
    }
}

}  // namespace lumivale
