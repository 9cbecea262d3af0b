// The pack-by-pack loop of CDVDMplex: which stream goes next, the packet
// headers, clock references and decoder-buffer models.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/byte_io.h"
#include "core/diag_log.h"
#include "core/progress.h"
#include "core/ui_text.h"
#include "dvdvideo/dvd_mplex.h"
#include "dvdvideo/ifo_layout.h"
#include "dvdvideo/ps_syntax.h"

namespace lumivale {

namespace {

constexpr double kScrStep = 27000000.0 * 2048.0 / 1260000.0;  // 27 MHz ticks per pack
constexpr double kVideoLookahead = 4785298.285714285;         // about 0.177 s
constexpr int kRoomForPacket = 2035;
// An audio packet's PES header with its buffer extension and the LPCM
// substream header, the most any audio packet carries.
constexpr int kMaxAudioHeader = 24;
constexpr int kMinAudioPayload = 64;
// 90 kHz ticks before its time at which an audio packet goes ahead of video:
// the pack's own transfer (1.6 ms) and a frame's worth of slack.
constexpr double kAudioMargin = 900.0;

uint32_t ToTicks(double t) {
    if (t <= 0.0) return 0;
    if (t >= 4294967295.0) return 0xFFFFFFFFu;
    return uint32_t(t);
}

void PutPesStart(uint8_t* p, uint8_t streamId) {
    p[0] = 0x00;
    p[1] = 0x00;
    p[2] = 0x01;
    p[3] = streamId;
    p[6] = 0x81;  // MPEG-2 marker bits, original_or_copy
}

}  // namespace

uint32_t CDVDMplex::VideoTime(uint32_t t) const { return ToTicks(double(t) + videoOffset_); }
uint32_t CDVDMplex::AudioTime(uint32_t t) const { return ToTicks(double(t) + audioOffset_); }

void CDVDMplex::Warn(int kind, const char* detail) {
    static const int kTextIds[kWarningKinds] = {text::kDvdErrorScr, text::kDvdTooEarly, text::kDvdWrongDts};
    ++warnings_[size_t(kind)];
    Log("%s %s (sector %u)", GetText(kTextIds[kind]).c_str(), detail, sectorCounter_);
}

void CDVDMplex::ReportProgress() {
    if (!progress_) return;
    const double seconds = double(currentPts_) / 90000.0;
    progress_->Update(seconds, plannedSeconds_ > 0 ? std::max<double>(plannedSeconds_, seconds) : 0.0);
    if (progress_->IsCancelled()) cancelled_ = true;
}

int CDVDMplex::WritePack() {
    scr_ = double(sectorCounter_) * kScrStep + scrBase_;
    const int64_t s = int64_t(scr_);
    if (s < lastWrittenScr_) Warn(kWarnScrOrder, "SCR goes backwards");
    lastWrittenScr_ = s;
    PutScr(pack_.data() + 4, uint64_t(s));
    if (std::fwrite(pack_.data(), 1, pack_.size(), file_) != pack_.size())
        return Fail(EDvdError::kCannotWrite, VobPath(partCount_));
    partBytes_ += kSectorSize;
    ++sectorCounter_;
    return 1;
}

// Fills what a packet left of the pack: a padding packet when 6 bytes or more
// remain, pack stuffing for 1 to 5 bytes (a padding packet needs 6).
int CDVDMplex::ClosePack(int used) {
    return PadPack(pack_.data(), used) ? 1 : Fail(EDvdError::kPadding);
}

int CDVDMplex::RunMultiplexer() {
    scr_ = 0.0;
    scrBase_ = 0.0;
    sectorCounter_ = 0;
    newVobuPending_ = 1;
    firstVideo_ = firstAudio_ = firstSubpicture_ = 1;
    audioEnded_ = 0;
    {
        char name[32];
        std::snprintf(name, sizeof name, "VTS_%02d_NAV.tmp", titleSet_);
        navPacks_.Reset(folder_ + name);
    }
    pictures_ = CPictureScanner();
    prefetched_ = 0;
    refVobu_ = -1;
    refCount_ = 0;
    framesPerSecond_ = video_->FramesPerSecond() == 25 ? 25 : 30;
    partSectors_ = {};
    cancelled_ = false;
    const bool haveAudio = audioPackets_ != nullptr;
    uint64_t stalls = 0;
    uint32_t lastPicturePts = 0;

    for (;;) {
        const uint32_t now = uint32_t(scr_ / 300.0);
        videoModel_.DrainUntil(now);
        audioModel_.DrainUntil(now);

        const uint32_t rawDts = video_->NextDts();
        if (rawDts >= kEndOfStream) break;
        const uint32_t dts = VideoTime(rawDts);
        uint32_t audioTime = kEndOfStream;
        if (haveAudio && !audioEnded_) {
            const uint32_t raw = audio_->NextTime();
            audioTime = raw >= kEndOfStream ? kEndOfStream : AudioTime(raw);
        }
        currentPts_ = VideoTime(video_->NextPts());
        lastPicturePts = std::max(lastPicturePts, currentPts_);

        bool videoOk = videoModel_.Free() >= kRoomForPacket && double(dts) < (scr_ + kVideoLookahead) / 300.0;
        if (double(dts) - (scr_ - 4.0 * kScrStep) / 300.0 > 90000.0) videoOk = false;
        // Sound may go on between groups of pictures too: the packs before
        // the next navigation pack close the VOBU before it. Only the title's
        // first pack must be a navigation pack.
        const bool audioMayGo = haveAudio && audioTime < kEndOfStream && (!newVobuPending_ || !navPacks_.Empty());
        const int audioPayload = audioMayGo ? AudioPayloadRoom(now) : 0;
        const bool audioOk = audioPayload > 0;
        // Sound due within the margin goes before any picture: its buffer is
        // small, and a packet that arrives after its time is lost to it.
        const bool audioDue = audioOk && double(AudioDueTime()) < scr_ / 300.0 + kAudioMargin;

        if (videoOk || (audioOk && (audioTime < dts || audioDue))) {
            const bool sendAudio = audioOk && (!videoOk || audioTime < dts || audioDue);
            if (newVobuPending_ && !sendAudio) {
                // A VOBU opens only when there are pictures to put in it.
                if (!PrefetchVideo()) break;
                if (!StartVobu()) return 0;
                ReportProgress();
                if (cancelled_) return Fail(EDvdError::kCancelled);
            }
            int used;
            if (sendAudio) {
                used = WriteAudioPacket(audioPayload);
                if (used == 0) {
                    // The source had less than it announced: treat its stream as ended.
                    audioEnded_ = 1;
                    continue;
                }
            } else {
                if (subtitleOpen_ && !WriteSubpictureUnits(dts)) return 0;
                used = WriteVideoPacket();
                if (used == 0) break;  // the video ended without announcing it
            }
            if (!ClosePack(used)) return 0;
            newVobuPending_ = 0;
            if (!WritePack()) return 0;
            newVobuPending_ = video_->IsGroupDrained() ? 1 : 0;
        } else {
            scrBase_ += kScrStep;
            scr_ = double(sectorCounter_) * kScrStep + scrBase_;
            const uint32_t t = (videoModel_.Empty() || audioModel_.Empty())
                                   ? 0
                                   : std::min(videoModel_.HeadTime(), audioModel_.HeadTime());
            for (int i = 0; i < 20 && double(t) > scr_ / 300.0; ++i) {
                scrBase_ += kScrStep;
                scr_ = double(sectorCounter_) * kScrStep + scrBase_;
            }
            if ((++stalls & 0x3FF) == 0) {
                ReportProgress();
                if (cancelled_) return Fail(EDvdError::kCancelled);
            }
        }
    }
    if (navPacks_.Empty()) return Fail(EDvdError::kNoVideo);
    // Several pictures may end in the last packet read; the source knows
    // the last one's time, which the sound is held against.
    const uint32_t sourceLast = video_->LastPts();
    if (sourceLast < kEndOfStream) lastPicturePts = std::max(lastPicturePts, VideoTime(sourceLast));
    const uint32_t picturesEnd = lastPicturePts + (framesPerSecond_ == 25 ? 3600 : 3003);
    if (haveAudio && (!FinishAudio(picturesEnd) || !CompleteAudioFrame())) return 0;
    FinishTitle();
    return 1;
}

// Reads the first video payload of the next VOBU ahead of its navigation
// pack; false when the video has ended.
int CDVDMplex::PrefetchVideo() {
    const int header = firstVideo_ ? 22 : 19;  // see WriteVideoPacket
    prefetchDts_ = VideoTime(video_->NextDts());
    prefetchPts_ = VideoTime(video_->NextPts());
    prefetched_ = video_->ReadCoded(prefetch_.data(), kSectorSize - kPackHeaderSize - header);
    if (prefetched_ < 0) prefetched_ = 0;
    return prefetched_ > 0;
}

int CDVDMplex::WriteVideoPacket() {
    const bool held = prefetched_ > 0;
    const uint32_t dts = held ? prefetchDts_ : VideoTime(video_->NextDts());
    const uint32_t pts = held ? prefetchPts_ : VideoTime(video_->NextPts());
    if (double(dts) - scr_ / 300.0 > 90000.0) Warn(kWarnTooEarly, "video DTS more than 1 s ahead");

    uint8_t* p = pack_.data();
    std::memcpy(p, packTemplate_.data(), kPackHeaderSize);
    uint8_t* pes = p + kPackHeaderSize;
    PutPesStart(pes, 0xE0);
    int header;
    if (firstVideo_) {
        pes[7] = 0xC1;  // PTS, DTS, extension
        pes[8] = 0x0D;
        PutTimeStamp(pes + 9, 3, pts);
        PutTimeStamp(pes + 14, 1, dts);
        pes[19] = 0x1E;  // P-STD buffer: scale 1, 232 KiB
        pes[20] = 0x60;
        pes[21] = 0xE8;
        header = 22;
    } else if (newVobuPending_) {
        pes[7] = 0xC0;
        pes[8] = 0x0A;
        PutTimeStamp(pes + 9, 3, pts);
        PutTimeStamp(pes + 14, 1, dts);
        header = 19;
    } else {
        pes[7] = 0x00;
        pes[8] = 0x00;
        header = 9;
    }
    if (header > 9 && GetTimeStamp(pes + 14) != dts) Warn(kWarnWrongDts, "DTS does not read back");
    const int used = kPackHeaderSize + header;
    int n;
    if (held) {
        n = std::min(prefetched_, kSectorSize - used);
        std::memcpy(p + used, prefetch_.data(), size_t(n));
        prefetched_ = 0;
    } else {
        n = video_->ReadCoded(p + used, kSectorSize - used);
    }
    if (n <= 0) return 0;
    NoteVideoPacket(p + used, n);
    firstVideo_ = 0;
    PutBE16(pes, 4, uint32_t(header - 6 + n));
    videoModel_.Add(n, dts);
    return used + n;
}

// How much audio payload may go into the next pack: a whole packet when the
// decoder buffer has room for one. When it has not, and the frame in progress
// is due within two frame times, as much as fits, so that a frame larger
// than half the buffer (AC-3 at 640 kbit/s) is complete in time. Otherwise 0.
int CDVDMplex::AudioPayloadRoom(uint32_t now) {
    const int free = audioModel_.Free();
    if (free >= kRoomForPacket) return kSectorSize;
    const int room = free - kMaxAudioHeader;
    if (room < kMinAudioPayload || audio_->PendingFrameBytes() <= 0) return 0;
    const uint32_t ticks = audioPackets_->FrameTicks();
    const uint32_t due = AudioTime(audio_->NextPts()) - ticks;
    return due <= now + 2 * ticks ? room : 0;
}

// The time by which the next audio packet must have arrived: that of the
// frame its first bytes complete, or of the next frame when none is open.
uint32_t CDVDMplex::AudioDueTime() {
    const uint32_t next = AudioTime(audio_->NextTime());
    return audio_->PendingFrameBytes() > 0 ? next - audioPackets_->FrameTicks() : next;
}

// Moves the clock on, without writing, until an audio packet may go (see
// AudioPayloadRoom); returns the payload it may carry.
int CDVDMplex::WaitForAudioRoom() {
    for (int wait = 0; wait < 65536; ++wait) {
        const uint32_t now = uint32_t(scr_ / 300.0);
        audioModel_.DrainUntil(now);
        const int room = AudioPayloadRoom(now);
        if (room > 0) return room;
        if (audioModel_.Empty()) break;
        scrBase_ += kScrStep;
        scr_ = double(sectorCounter_) * kScrStep + scrBase_;
    }
    return audioModel_.Free() - kMaxAudioHeader;
}

// After the last picture: the sound of every frame that starts before the
// pictures end, paced by the decoder buffer like the rest.
int CDVDMplex::FinishAudio(uint32_t picturesEnd) {
    while (!audioEnded_) {
        const uint32_t raw = audio_->NextTime();
        if (raw >= kEndOfStream || AudioTime(raw) >= picturesEnd) break;
        const int used = WriteAudioPacket(WaitForAudioRoom());
        if (used == 0) {
            audioEnded_ = 1;
            break;
        }
        if (!ClosePack(used) || !WritePack()) return 0;
    }
    return 1;
}

// The sound ended while an audio frame was half written: hand out the rest of
// it so that the title does not end on a broken frame.
int CDVDMplex::CompleteAudioFrame() {
    for (int guard = 0; guard < 8 && !audioEnded_; ++guard) {
        const int pending = audio_->PendingFrameBytes();
        if (pending <= 0) break;
        const int used = WriteAudioPacket(std::min(pending, WaitForAudioRoom()));
        if (used == 0) break;
        if (!ClosePack(used) || !WritePack()) return 0;
    }
    return 1;
}

int CDVDMplex::WriteAudioPacket(int maxPayload) {
    const uint32_t pts = AudioTime(audio_->NextPts());
    uint8_t* p = pack_.data();
    std::memcpy(p, packTemplate_.data(), kPackHeaderSize);
    uint8_t* pes = p + kPackHeaderSize;
    const CAudioPacketizer& packets = *audioPackets_;
    PutPesStart(pes, packets.StreamId());
    const bool extension = firstAudio_ || packets.PstdInEveryPacket();
    int header;
    if (extension) {
        pes[7] = 0x81;
        pes[8] = 0x08;
        PutTimeStamp(pes + 9, 2, pts);
        pes[14] = 0x1E;
        PutBE16(pes, 15, packets.PstdBuffer());
        header = 17;
    } else {
        pes[7] = 0x80;
        pes[8] = 0x05;
        PutTimeStamp(pes + 9, 2, pts);
        header = 14;
    }
    const int substream = packets.SubstreamHeaderBytes();
    const int used = kPackHeaderSize + header + substream;
    const int n = audio_->ReadCoded(p + used, std::min(kSectorSize - used, maxPayload));
    if (n <= 0) return 0;
    packets.WriteSubstreamHeader(pes + header);
    firstAudio_ = 0;
    PutBE16(pes, 4, uint32_t(header + substream - 6 + n));
    NoteAudioPacket(p + used, n, used - kPackHeaderSize, pts);
    if (audioSyncPending_ && !navPacks_.Empty()) {
        navPacks_.Back().PutDsi16(DSI::A_SYNCA, sectorCounter_ - navPacks_.Back().GetSector());
        audioSyncPending_ = 0;
    }
    return used + n;
}

// The audio decoder removes each frame whole at its presentation time. The
// bytes before the first frame starting in the packet finish the frame in
// progress (one frame before `pts`); each frame starting here leaves at its
// own time. The packet's headers leave with its first bytes.
void CDVDMplex::NoteAudioPacket(const uint8_t* payload, int n, int headerBytes, uint32_t pts) {
    const CAudioPacketizer& packets = *audioPackets_;
    const uint32_t ticks = packets.FrameTicks();
    const int frames = packets.FrameCount();
    const int first = frames > 0 ? std::min(packets.FirstAccessUnit(), n) : n;
    int pending = headerBytes;
    if (first > 0 || frames == 0) {
        audioModel_.Add(pending + first, pts - ticks);
        pending = 0;
    }
    int at = first;
    for (int i = 0; i < frames && at < n; ++i) {
        int bytes = n - at;
        if (i + 1 < frames) {
            const int size = packets.FrameBytes(payload + at, n - at);
            if (size > 0 && size < bytes) bytes = size;
        }
        audioModel_.Add(pending + bytes, pts + uint32_t(i) * ticks);
        pending = 0;
        at += bytes;
    }
}

int CDVDMplex::WriteSubpictureUnits(uint32_t dts) {
    // A bounded number of units per video packet: a track whose failed units
    // do not advance must not stall the build.
    for (int units = 0; units < 64; ++units) {
        const uint32_t next = subtitle_->NextUnitTime();
        if (next >= kEndOfStream) return 1;
        const uint32_t start = ToTicks(double(next) + videoOffset_ + 13500.0);
        if (start > dts) return 1;
        const int size = subtitle_->GetNextUnit(unitBuffer_.data(), int(unitBuffer_.size()));
        if (size <= 0 || size > int(unitBuffer_.size())) continue;
        int offset = 0;
        bool firstOfUnit = true;
        while (offset < size) {
            uint8_t* p = pack_.data();
            std::memcpy(p, packTemplate_.data(), kPackHeaderSize);
            uint8_t* pes = p + kPackHeaderSize;
            PutPesStart(pes, 0xBD);
            int header;
            if (firstSubpicture_) {
                pes[7] = 0x81;
                pes[8] = 0x08;
                PutTimeStamp(pes + 9, 2, start);
                pes[14] = 0x1E;
                pes[15] = 0x60;
                pes[16] = 0x3A;
                header = 17;
            } else if (firstOfUnit) {
                pes[7] = 0x80;
                pes[8] = 0x05;
                PutTimeStamp(pes + 9, 2, start);
                header = 14;
            } else {
                pes[7] = 0x00;
                pes[8] = 0x00;
                header = 9;
            }
            pes[header] = 0x20;  // subpicture stream 0
            const int used = kPackHeaderSize + header + 1;
            const int take = std::min(kSectorSize - used, size - offset);
            std::memcpy(p + used, unitBuffer_.data() + offset, size_t(take));
            PutBE16(pes, 4, uint32_t(header + 1 - 6 + take));
            offset += take;
            firstSubpicture_ = 0;
            firstOfUnit = false;
            if (!ClosePack(used + take)) return 0;
            if (subpictureSyncPending_ && !navPacks_.Empty()) {
                navPacks_.Back().PutDsi32(DSI::SP_SYNCA, kSpSyncPresent);
                subpictureSyncPending_ = 0;
            }
            if (!WritePack()) return 0;
        }
    }
    return 1;
}

}  // namespace lumivale
