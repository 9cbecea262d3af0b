/*
 * Keeps the built-in English texts in one table sorted by id and turns an id into the string a
 * window shows. EnglishText binary-searches the table. GetText looks the English text up as a key
 * in the chosen language file, keeps the translation unless it is blank, and turns every "||" into
 * a newline. SetTranslation and GetText share the language path and flag under one mutex.
 * FormatTextV uses a translated text as a printf format only when its conversions match the
 * English text's, and it sizes the result with a first vsnprintf pass before writing it.
 */
#include "core/ui_text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <utility>

#include "core/profile_text.h"

namespace lumivale {

namespace {

// One built-in text: its id and a string literal. The literal lives for the whole run, so
// EnglishText can hand out the pointer itself.
struct TextEntry {
    int id;
    const char* text;
};

// Sorted by id. Each subsystem's messages sit in its block.
constexpr TextEntry kTexts[] = {
    // Main window
    {100, "Lumivale"},
    {101, "DVD Video Folder"},
    {102, "Change"},
    {103, "Please select a destination folder."},
    {104, "DVD Settings"},
    {105, "TV Standard:"},
    {106, "Resolution:"},
    {107, "Aspect Ratio:"},
    {108, "Advanced Setting..."},
    {109, "Select Language"},
    {110, "Exit"},
    {111, "Create ISO Disc Image"},
    {112, "&Fix DVD Video Table of Contents"},
    {113, "&Show Debug Info"},
    {114, "NTSC"},
    {115, "PAL"},
    {116, "High (720x480)"},
    {117, "Medium (352x480)"},
    {118, "Low (352x240)"},
    {119, "High (720x576)"},
    {120, "Medium (352x576)"},
    {121, "Low (352x288)"},
    {122, "Select a DVD VIDEO_TS Folder."},
    {123, "Done!"},
    {124, "Full Screen (4:3)"},
    {125, "Wide Screen (16:9)"},
    {126, "The window of this task is not part of this version yet: %s"},
    {127, "English"},
    {128, "The language %s is not installed. Installed languages: %s"},
    {129, "The language is now %s."},
    {130, "Choose the language of Lumivale:"},
    {131, "&Tools"},
    {132, "Debug information"},
    {133, "Can not open disc image: %s"},
    {134, "DVD Video File or ISO Disc Image File"},
    {135, "DVD Video Files"},
    {136, "DVD Disc Image File"},
    {137, "Another build or burn is running; wait until it has finished."},
    {138, "Lumivale cannot open these DVD drives:||||%s||Lumivale will not be able to burn discs on them. Ask for your user to be added to the group that owns them (usually \"cdrom\"), then log in again.||||Click OK to continue.||Or click Cancel to quit."},
    // Start-up
    {300, "DirectX 8.0 or greater is needed to run Lumivale."},
    {301, "Lumivale only runs on Windows 2000, XP or greater versions."},
    {302, "Lumivale only runs when the CPU supports MMX."},
    // Progress window
    {401, "Creating DVD"},
    {402, "Elapsed time: %s"},
    {403, "Remaining time: %s"},
    {404, "Cancel"},
    {405, "Cancelling..."},
    // Encoding
    {420, "Lumivale DVD Encoder"},
    {421, "Encoding %s..."},
    {422, "Cannot read the video file %s."},
    {423, "%s is not a YUV4MPEG2 4:2:0 video file."},
    {424, "Cannot write the file %s."},
    {425, "Warning: there is no room left for video at this bit rate; it is coded at the lowest quality."},
    {426, "Encoding was cancelled; the pictures coded so far were kept in %s."},
    {427, "%s: %s pictures coded."},
    {428, "The quantiser matrix text is neither \"Default\" nor 64 hexadecimal bytes: %s"},
    // Tasks
    {1001, "Photo Slide Show to DVD"},
    {1002, "Video Files (avi,wmv...) to DVD"},
    {1003, "Digital Camcorder Direct to DVD"},
    {1004, "Disc Image or DVD Video Folder to DVD"},
    // Advanced settings
    {2000, "Advanced Setting"},
    {2001, "DVD Disc Size"},
    {2002, "4.7G DVD+-R/RW"},
    {2003, "1.47GB MiniDVD"},
    {2004, "650MB CDR/RW"},
    {2005, "Bytes"},
    {2006, "Quantizer Matrix"},
    {2007, "MPEG Standard"},
    {2008, "Animation"},
    {2009, "Compress LPCM audio into MPEG Audio format and leave more disc space to the video."},
    {2010, "Audio Delay"},
    {2011, "Video Delay"},
    {2012, "Starting Footage Number:"},
    {2013, "OK"},
    {2014, "Cancel"},
    {2015, "The custom disc size is not a number of bytes: %s"},
    {2016, "Make a menu (a button with a picture and the name of each title)"},
    {2017, "A chapter menu for each title as well"},
    {2018, "Menu background (empty: a gradient):"},
    {2019, "Browse..."},
    {2020, "Pictures (*.jpg *.jpeg *.png *.bmp *.tif *.tiff *.gif)"},
    {2021, "Quantize matrix for high-contrast footage (cartoons,animations)."},
    {2022, "Audio Video Sync Correction, in Milliseconds"},
    // Video task
    {3001, "Lumivale: Convert video files to DVDs"},
    {3002, "Video File Name"},
    {3003, "Duration"},
    {3004, "AudioType"},
    {3005, "Start"},
    {3006, "End"},
    {3007, "Size"},
    {3008, "Subtitle File Name"},
    {3010, "Unable to open the video file of %s"},
    {3011, "A DVD Video already exists under||%s||||Do you want to replace it?"},
    {3012, "Unable to write file: %s||This file is possibly being used by another program."},
    {3013, "Lumivale found an associated subtitle file, do you want to use it?"},
    {3014, "Your DVD is ready to burn.||Do you want to burn your DVD disc now?||||Click Yes to burn the disc "
           "now.||Or click No to return, and you can burn the disc later.||"},
    {3015, "Your DVD is ready to burn!"},
    {3016, "At most 50 sources make one DVD; %s was not added."},
    {3017, "Unable to create the folder %s"},
    {3018, "Title %d of %d"},
    {3019, "%.0f fps, %s left"},
    {3020, "The DVD was not finished: %s"},
    {3021, "Using the subtitle file %s"},
    {3022, "The DVD %s has no title %d; its titles are 1 to %d."},
    {3023, "A build starting at title %d needs titles 1 to %d in the folder first: title %d is missing."},
    {3024, "The range of %s starts at %d s, but it lasts only %.1f s."},
    {3025, "Another build is writing into %s; try again when it has finished."},
    {3026, "%s ended after %.1f s, short of its length of %.0f s; its title was kept as it is."},
    {3027, "The disc size %s is not a size: give a byte count (4700000000 or 4.7e9), or a size in K, M or G (4.7G, 8.5G, 650M)."},
    {3028, "A disc of %s bytes cannot hold one second of video: a disc needs at least %.0f MB."},
    {3029, "%s of video do not fit on a disc of %s bytes: the video would be coded at %.0f kbit/s. Choose a larger disc size or fewer titles."},
    // Slide-show task
    {3030, "Add Media"},
    {3031, "Add Subtitles"},
    {3032, "Set Source Range"},
    {3033, "Play"},
    {3034, "Remove Media"},
    {3035, "Create DVD"},
    {3036, "Total DVD Time: %s"},
    {3037, "Fills %.1f%% of the disc; video at %.1f Mbit/s"},
    {3038, "Close"},
    {3039, "Remove Subtitles"},
    {3040, "Select the source to set its range."},
    {3041, "All Media Files"},
    {3042, "Video Files"},
    {3043, "DVD Video"},
    {3044, "Slide Show Projects"},
    {3045, "Audio Files"},
    {3046, "Pictures"},
    {3047, "All Files"},
    {3048, "Subtitle Files"},
    {3049, "Move Up"},
    {3050, "Move Down"},
    {3051, "Warning: the video gets only %.1f Mbit/s, too little for full resolution; it will look blocky. Choose the medium resolution or put less on this disc."},
    {3052, "Warning: the video gets only %.1f Mbit/s and will look poor at any resolution. Put less on this disc."},
    {3053, "%s||||Do you want to create the DVD anyway?||Click Yes to create it, or No to go back and change the list."},
    {3054, "MPEG Audio"},
    {3300, "Lumivale: Create Photo Slide Shows on DVDs"},
    {3301, "No photo is in the list!"},
    {3302, "Total %d photos, total time: %s"},
    {3303, "Current Photo: None"},
    {3304, "Current Photo: ShowTime %s, KenBurns Effect: %s, Transition: %s, Transition Length %s, Narration %s"},
    {3305, "Yes"},
    {3306, "No"},
    {3307, "None"},
    {3308, "Now the slide show is synced with the background music."},
    {3309, "Photos"},
    {3310, "Loading..."},
    {3311, "Photo Files"},
    {3312, "%s is not a Lumivale slide-show project."},
    {3313, "Unable to write the slide-show project %s"},
    {3314, "A path with a line break cannot be kept in a project: %s"},
    {3315, "The slide show was not synced: there is no background music, or it is too short for the photos' transitions and narrations."},
    {3316, "The slide-show project was saved as %s"},
    {3317, "Slide show: %d photos, total time: %s"},
    {3318, "The photo %s cannot be read; its slide will be black."},
    {3319, "The sound file %s has no sound that can be read; it is left out."},
    {3320, "The narration of %s is longer than its showing time; the showing time is now %d seconds."},
    {3321, "Unable to open the slide-show project %s"},
    {3322, "Unable to open the file %s"},
    {3323, "The slide-show project %s counts %d photos, but %d of them are missing from it; each is shown as a black slide of 5 + 2 seconds."},
    // Subtitles
    {3400, "The subtitle file %s could not be read; the title is made without subtitles."},
    {3401, "No font for the subtitles (\"Arial\" or one like it) was found; %s is not used."},
    // Source-range window
    {3500, "Source Range"},
    {3501, "Source Length: %s"},
    {3502, "Set Start Time:"},
    {3503, "Set End Time:"},
    {3504, "The end must lie after the start."},
    // Slide-show window
    {4000, "Add Photos"},
    {4001, "Remove"},
    {4002, "Remove All"},
    {4003, "Photo Setting"},
    {4004, "Rotate"},
    {4005, "Add Music"},
    {4006, "Remove"},
    {4007, "Auto Sync Photos with Music"},
    {4008, "Sync the photos with the background music so that the slide show play time is the same as the music play time."},
    {4009, "Save Project"},
    {4010, "Load Project"},
    {4011, "Preview"},
    {4012, "Add a background music file."},
    {4013, "Photo"},
    {4014, "Showing Time"},
    {4015, "Transition Time"},
    {4016, "Transition"},
    {4017, "KenBurns Effect"},
    {4018, "Narration"},
    {4019, "Path"},
    {4020, "Music File Name"},
    {4021, "Background Music"},
    {4022, "Music Files"},
    {4023, "Select the photos first."},
    {4024, "Saving the slide-show project..."},
    {4025, "Stop"},
    {4026, "The sound cannot be played (%s)."},
    {4027, "Select a music file first."},
    {4028, "The preview plays without sound (%s)."},
    {4029, "The slide show has changes that are not saved.||Do you want to save them as a project?"},
    {4030, "Save"},
    {4031, "Discard"},
    // Photo effects window
    {4500, "Photo Setting"},
    {4501, "Showing time (seconds):"},
    {4502, "Transition time (seconds):"},
    {4503, "Ken Burns effect:"},
    {4504, "Transition:"},
    {4505, "Narration:"},
    {4506, "Record"},
    {4507, "Stop"},
    {4508, "Erase"},
    {4509, "Apply setting to all the photos in the slideshow"},
    {4510, "%d seconds"},
    {4511, "Microphone:"},
    {4512, "No microphone was found. Connect one, or choose another input, and try again."},
    {4513, "%s does not record in a format a WAV file holds."},
    {4514, "The narration could not be recorded: %s"},
    {4515, "Recording %s"},
    {4516, "Effect sample"},
    // DVD-Video writer
    {5000, "Creating DVD video data"},
    {5001, "Error Padding!"},
    {5002, "Error 1173!"},
    {5003, "TOO EARLY!"},
    {5004, "Wrong DTS!"},
    {5005, "Unable to write file: %s"},
    {5006, "Unable to create file: %s"},
    {5007, "The video source could not be opened."},
    {5008, "The audio source could not be opened."},
    {5009, "The video source delivered no pictures; no title was written."},
    {5010, "The DVD build was cancelled."},
    {5011, "Title set number %s is out of range (1 to 99)."},
    {5012, "The title has more video object units than a title set can hold."},
    {5013, "&Fix DVD Video Table of Contents"},
    {5014, "No DVD Video title set (VTS_01_0.IFO) was found in %s"},
    {5015, "Creating DVD video, title set %s"},
    {5016, "Multiplexer warnings (see the log): %s"},
    {5017, "The DVD Video table of contents now lists %s title set(s)."},
    {5018, "The title set %s is damaged; the table of contents was not rewritten."},
    {5019, "The earlier DVD in %s is unchanged."},
    {5020, "There is not enough free space in %s for the new DVD: it needs about %d MB, and %d MB are free."},
    {5021, "There is not enough free space in %s to make the new DVD (about %d MB) beside the earlier one (%d MB free).||Remove the earlier DVD first to make room? If the new build then fails, the folder holds no DVD."},
    {5022, "(use --remove-earlier-first to remove it first)"},
    {5023, "The new DVD could not take the place of the earlier one in %s; the earlier DVD is unchanged."},
    // Camcorder capture
    {5101, "Unable to initialize DV device...||Please first, turn on your camcorder, switch it to VCR mode or camera "
           "mode,||then, connect it to the PC via IEEE1394 port,||and then, run Lumivale again."},
    {5102, "No tape is found in the camcorder,VCR control disabled."},
    {5103, "The Camcorder is not in the VCR mode, VCR control disabled."},
    {5104, "DV Live Capture"},
    {5105, "Footage No. %d is not captured: footage numbers run from 1 to 49."},
    {5106, "Capturing footage %d: %d seconds from %s"},
    {5107, "%d of the %d pictures from the camcorder were dropped because the encoder fell behind; the picture after "
           "each gap fills it, so the scene keeps its length."},
    {5108, "Cannot capture from %s: %s"},
    {5109, "Footage %d captured: %.1f seconds, title set %d."},
    {5110, "%.1f seconds of sound from the camcorder were dropped because the DVD build fell behind."},
    {5111, "VCR control"},
    {5112, "no VCR control"},
    {5113, "Device type: %s||Tape: %s||Mode: %s||Tape position: %s"},
    {5114, "The camcorder did not take the transport mode %s."},
    {5115, "VCR"},
    {5116, "camera"},
    {5117, "unknown"},
    {5118, "present"},
    {5119, "none"},
    {5120, "Play"},
    {5121, "Stop"},
    {5122, "Pause"},
    {5123, "Fast Forward"},
    {5124, "Rewind"},
    {5125, "Fast Play Fwd"},
    {5126, "Fast Play Rev"},
    {5127, "Lumivale: Camcorder Direct to DVD"},
    {5128, "Camcorder:"},
    {5129, "Footage No.:"},
    {5130, "Estimated scene length (seconds):"},
    {5131, "Capture"},
    {5132, "Play and Capture"},
    {5133, "The DVD's scenes now take %d MB, %.1f%% of the disc."},
    // Burning
    {6000, "No DVD +-R/RW Drive Found!"},
    {6001, "The source data size is too big to fit in a 4.7GB DVD disc."},
    {6002, "Please insert a blank DVD-R/RW or DVD+R/RW disc!"},
    {6003, "Cannot retrieve disk information ||or the disc is not blank."},
    {6004, "Create DVD movie disc"},
    {6005, "Writing DVD..."},
    {6006, "Please insert another blank disc."},
    {6007, "Done!"},
    {6008, "Unable to reserve track!"},
    {6009, "DVD Disc image file: %s"},
    {6010, "DVD Video files at %s"},
    {6011, "%s, %3.1f%% of a 4.7G DVD Disc"},
    {6012, "Test Write Mode"},
    {6013, "This is a recording test only, the data will not be written on your disc.||"},
    {6014, "However, DVD+R or DVD+RW discs do not support test mode, which ||means data will still be written on DVD+R/RW discs even if you have ||chosen Test Writing.||||"},
    {6015, "Click OK to continue the test writing, Cancel to abort."},
    {6016, "My Movie"},
    {6017, "QX Movie"},
    {6020, "Maximum"},
    {6021, "1x (1385KB/s)"},
    {6022, "2x (2770KB/s)"},
    {6023, "2.4x (3324KB/s)"},
    {6024, "4x (5540KB/s)"},
    {6025, "8x (11080KB/s)"},
    {6030, "Error Trace"},
    {6031, "Cannot start/stop unit."},
    {6032, "Cannot set cd speed."},
    {6033, "Cannot read capacity.\n"},
    {6034, "Requested mode page exceeds provided buffer size."},
    {6035, "No mode page data received."},
    {6036, "Cannot retrieve write parameters mode page."},
    {6037, "Cannot set write parameters mode page."},
    {6038, "Cannot get Track Information."},
    {6039, "KEY,ASC,ASCQ,ASCLEN=%x,%x,%x,%x\n"},
    {6040, "Write data failed."},
    {6041, "Write data failed !!!."},
    {6042, "Cannot set writing speed."},
    {6043, "unable to READ FORMAT CAPACITIES"},
    {6044, "unable to READ FORMAT CAPACITIES 2"},
    {6045, "unable to READ FORMAT CAPACITIES 3"},
    {6050, "Cannot read the source data at sector %u."},
    {6051, "Cannot close the disc."},
    {6052, "%d of %d discs were not recorded."},
    {6053, "%s is not a DVD +-R/RW drive."},
    {6054, "%s is neither a DVD Video folder nor a disc image file."},
    {6055, "Recording cancelled; the disc was not closed."},
    {6056, "Put the next blank disc in the drive, then press Enter (q and Enter to stop)."},
    {6057, "Waiting for the next blank disc in the drive (at most %d seconds)..."},
    {6058, "No blank disc was put in the drive within %d seconds."},
    {6059, "Stopped after %d of %d discs."},
    {6060, "Disc label:"},
    {6061, "Recorder:"},
    {6062, "Write speed:"},
    {6063, "Number of copies:"},
    {6064, "Burn!"},
    {6065, "Burn Proof"},
    {6066, "Reading the disc back..."},
    {6067, "The disc was read back: every sector matches its image."},
    {6068, "The disc does not match its image from sector %u on: it may not play. Record it again on a new disc."},
    {6069, "The disc cannot be read back at sector %u: it may not play. Record it again on a new disc."},
    {6070, "Read the disc back after burning"},
    {6071, "Checking the DVD..."},
    {6072, "Checked: no problems found; the DVD should play."},
    {6073, "Checked: %d problem(s) found; players may stop or jump there:"},
    {6074, "The DVD could not be checked: %s"},
    // Disc image
    {6400, "Create DVD Disc Image From Existing DVD Video Folder"},
    {6401, "Select a DVD VIDEO_TS Folder."},
    {6402, "This folder does not contain required DVD Video files."},
    {6403, "Data size is %s, %3.1f%% of a 4.7G DVD Disc"},
    {6404, "Create ISO Disc Image"},
    {6405, "Failed creating disc image file."},
    {6406, "Create Disc Image"},
    {6407, "Writing "},
    {6408, "Done!"},
    {6409, "Disc Image File"},
    {6410, "Failed writing the disc image file (%s). The incomplete image was removed."},
    {6411, "Failed reading the DVD Video files (%s). The incomplete image was removed."},
    {6412, "Cancelled. The incomplete image was removed."},
    {6413, "%s already exists. Use --yes to replace it."},
    {6414, "Cannot use the DVD Video folder: %s"},
    {6415, "Another run is writing the image %s; this one was not started."},
    // Disc check
    {6500, "%s: no problems found; it should play."},
    {6501, "%s: %d problem(s) found."},
    {6502, "Cannot check %s: %s"},
    {6503, "Effect:"},
    {6504, "sector %llu"},
    {6505, "byte 0x%llX"},
    // Photo rotation
    {7001, "Rotate Photos"},
    {7002, "Rotate the Selected Photos:"},
    {8001, "90 degrees clockwise"},
    {8002, "180 degrees"},
    {8003, "90 degrees counter-clockwise"},
    {8004, "The photo %s could not be rotated: %s"},
    {8005, "Rotating photos..."},
    // Media input
    {9100, "Unable to open audio stream."},
    {9101, "Unable to open video stream."},
    {9102, "Unsupported audio stream"},
    {9103, "Unsupported video stream"},
    {9104, "Photo size is too big! must be smaller than 16384x16384."},
    {9105, "%s is not a regular file."},
    {9110, "Length: %s"},
    {9111, "Audio: %s"},
    {9112, "Picture: %dx%d, %.3f frames per second, %s"},
    {9113, "No Audio"},
    {9114, "progressive"},
    {9115, "interlaced, top field first"},
    {9116, "interlaced, bottom field first"},
    {9117, "Cannot open %s: %s"},
    {9118, "Picture: %dx%d, still picture"},
    {9119, "mixed down to %d channels"},
};

// Runs at compile time over neighbouring pairs. Using >= rather than > rejects a repeated id as
// well as one out of order: a second {2013, ...} right after {2013, ...} fails just as 2014 before
// 2013 does. The binary search in EnglishText relies on this strictly ascending order.
constexpr bool TextsSorted() {
    for (size_t i = 1; i < std::size(kTexts); ++i)
        if (kTexts[i - 1].id >= kTexts[i].id) return false;
    return true;
}
// Any edit that breaks the order stops the build, so a lookup can never miss an id that is in the
// table.
static_assert(TextsSorted(), "text ids must be unique and in ascending order");

// Guards gLanguageFile and gTranslated as a pair. SetTranslation writes both under it and GetText
// copies both under it, so a reader never combines one call's file with another call's flag.
std::mutex gMutex;
std::string gLanguageFile;
// False until SetTranslation is called, so every text is English by default.
bool gTranslated = false;

// True for an empty string too, since all_of over no characters holds. GetText uses this to treat
// a missing key (read back as "") and a value of only spaces or tabs alike: both keep the English
// text.
bool OnlyBlanks(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

}  // namespace

// lower_bound with the comparator e.id < v stops at the first entry whose id is not below id, and
// the equality test then tells a hit from a gap. For id 125 it stops on {125, ...} and returns its
// text. For 139 it stops on {300, ...}; the ids differ, so "...." comes back. For anything above
// 9119 it reaches end and also returns "....". The returned pointer is never freed by the caller.
const char* EnglishText(int id) {
    const auto* end = std::end(kTexts);
    const auto* it = std::lower_bound(std::begin(kTexts), end, id,
                                      [](const TextEntry& e, int v) { return e.id < v; });
    return (it != end && it->id == id) ? it->text : "....";
}

// Walks the table in its stored order, which the static_assert keeps strictly ascending, so the
// result is sorted and has no repeats. Reserving the table size means a single allocation.
std::vector<int> TextIds() {
    std::vector<int> ids;
    ids.reserve(std::size(kTexts));
    for (const auto& e : kTexts) ids.push_back(e.id);
    return ids;
}

// An empty path clears the flag even when translated is true, so GetText never reads a file named
// by an empty string.
void SetTranslation(const std::string& languageFile, bool translated) {
    std::lock_guard lock(gMutex);
    gLanguageFile = languageFile;
    gTranslated = translated && !languageFile.empty();
}

std::string GetText(int id) {
    // The English text is both the fallback result and the key under which the language file is
    // searched.
    std::string result = EnglishText(id);
    std::string file;
    bool translated;
    {
        std::lock_guard lock(gMutex);
        file = gLanguageFile;
        translated = gTranslated;
    }
    // kNeverTranslated is skipped here, so its text stays English whichever language is chosen.
    if (translated && id != text::kNeverTranslated) {
        // The key still holds any "||" of the English text, because line breaks are made only
        // further down. The default "" comes back for a missing key.
        std::string translation = ReadProfileString(file, "String", result, "");
        // A translation longer than 2047 characters is cut to that length before use.
        if (translation.size() > 2047) translation.resize(2047);
        // A translation that is empty or made only of blanks leaves the English text in place.
        if (!OnlyBlanks(translation)) result = std::move(translation);
    }
    std::string out;
    out.reserve(result.size());
    // Scans left to right and turns each "||" pair into one newline, skipping its second bar.
    // "a||b" becomes "a\nb", "||||" becomes two newlines (a blank line), and "|||" becomes a
    // newline followed by one bar. A lone "|" stays as it is.
    for (size_t i = 0; i < result.size(); ++i) {
        if (result[i] == '|' && i + 1 < result.size() && result[i + 1] == '|') {
            out += '\n';
            ++i;
        } else {
            out += result[i];
        }
    }
    return out;
}

namespace {

// The conversions of a printf format, in order, with their size letters:
// what each takes from the argument list ("%3.1f%% %ls" -> "f ls ").
std::string Conversions(const std::string& format) {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        // Characters outside conversions add nothing; only the argument-taking parts of the format
        // are compared.
        if (format[i] != '%') continue;
        size_t j = i + 1;
        while (j < format.size() && std::string("-+ #0123456789.").find(format[j]) != std::string::npos) ++j;
        // A "%%" takes no argument, so it adds nothing. Setting i to the second '%' lets the
        // loop's ++i step past it.
        if (j < format.size() && format[j] == '%') {
            i = j;
            continue;
        }
        // Length modifiers are kept, so "%d", "%ld" and "%lld" compare as different and a
        // translation cannot change the argument size.
        while (j < format.size() && std::string("hlLqjzt").find(format[j]) != std::string::npos)
            out += format[j++];
        // A '%' at the very end of the format adds no letter but still adds the separator space.
        // For "%s, %3.1f%% of a 4.7G DVD Disc" the result is "s f ".
        if (j < format.size()) out += format[j];
        out += ' ';
        // Resumes after the conversion letter; the loop's ++i moves past it.
        i = j;
    }
    return out;
}

}  // namespace

// The caller owns args and must va_end it. This function reads the list twice: once through a copy
// for sizing and once directly.
std::string FormatTextV(int id, va_list args) {
    std::string format = GetText(id);
    // A language file is user-editable: a translation whose conversions differ
    // from the English text's is not trusted as a format.
    const std::string english = EnglishText(id);
    // The two sequences must match in count, order and size letters. For kTitleOfTitles ("Title %d
    // of %d", giving "d d "), a translation with a "%s" anywhere, or with one "%d" left out, falls
    // back to the English text.
    if (Conversions(format) != Conversions(english)) format = english;
    va_list copy;
    // The sizing call consumes the list it is given, so it works on a copy and leaves args fresh
    // for the writing call.
    va_copy(copy, args);
    // With a null buffer and size 0, vsnprintf only counts: it returns the length without the
    // terminator, or a negative value on an encoding error.
    const int n = std::vsnprintf(nullptr, 0, format.c_str(), copy);
    va_end(copy);
    std::string out;
    // A failed count and an empty result both give an empty string, without a second call.
    if (n > 0) {
        // One extra byte lets vsnprintf write its terminating null, and the final resize drops it.
        // "Title %d of %d" with 2 and 5 counts 10, writes into 11 bytes and returns 10 characters.
        out.resize(size_t(n) + 1);
        std::vsnprintf(out.data(), out.size(), format.c_str(), args);
        out.resize(size_t(n));
    }
    return out;
}

// The variadic arguments must fit the English text's conversions, since those decide whether a
// translation is used: ints for %d, doubles for %f, and C strings, not std::string objects, for
// %s.
std::string FormatText(int id, ...) {
    va_list args;
    va_start(args, id);
    std::string out = FormatTextV(id, args);
    va_end(args);
    return out;
}

namespace {
// A second variadic entry that the string overload can call. Handing the same argument to
// FormatText(id, ...) would resolve back to the string overload and call itself.
std::string FormatOne(int id, ...) {
    va_list args;
    va_start(args, id);
    std::string out = FormatTextV(id, args);
    va_end(args);
    return out;
}
}  // namespace

// Passes the string's characters as the one variadic argument, so it fits texts whose only
// conversion is a single %s, such as kDvdCannotWrite. A call with a string literal also lands
// here, because converting to std::string ranks above matching an ellipsis.
std::string FormatText(int id, const std::string& arg) { return FormatOne(id, arg.c_str()); }

}  // namespace lumivale
