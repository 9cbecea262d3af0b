/*
 * Declares the text lookup shared by the windows and messages. The constants in namespace text
 * name entries of the built-in English table, GetText and the FormatText family turn an id into a
 * display string, and SetTranslation chooses the language file those calls consult from then on.
 * Until SetTranslation is called, every text is English. Texts with conversions go through
 * FormatText, whose arguments must suit the English text's conversions, because each translation
 * is checked against those.
 */
#pragma once
// User-interface texts by numeric id, in English or translated through the
// chosen language file. "||" in a text becomes a line break.

#include <cstdarg>
#include <string>
#include <vector>

namespace lumivale {

// The text for id; "...." for an id without a text.
std::string GetText(int id);

// GetText(id) used as a printf format with the given arguments. A
// translation whose conversions differ from the English text's is not
// trusted as a format: the English text is used instead.
std::string FormatText(int id, ...);
// The same for the common text with one "%s".
std::string FormatText(int id, const std::string& arg);
// Sizes the output from a copy of args and then writes from args itself, so the caller starts the
// list before the call and ends it after, without reading it again. Returns an empty string when
// the text formats to nothing or vsnprintf fails.
std::string FormatTextV(int id, va_list args);

// The built-in English text for id, untranslated and with "||" kept.
const char* EnglishText(int id);

// The ids of every built-in text, ascending.
std::vector<int> TextIds();

// The language file whose [String] section translates the English texts; an
// empty path (or translated == false) means English.
void SetTranslation(const std::string& languageFile, bool translated);

// Text ids. Blocks by window: 100-126 main window, 300-303 start-up,
// 401-432 encoding, 1001-1004 tasks, 2000-2104 advanced settings, 3000-3601
// video task, 4000-4303 slide show, 4500-4608 photo effects, 5000-5099
// DVD-Video writer, 5100-5205 camcorder capture, 6000-6303 burning, 6400-6499
// disc image, 6500-6599 disc check, 7001-7002 and
// 8001-8005 photo rotation,
// 9100-9199 media input.
namespace text {
inline constexpr int kMainTitle = 100;
inline constexpr int kDvdVideoFolder = 101;
inline constexpr int kChange = 102;
inline constexpr int kSelectDestination = 103;
inline constexpr int kDvdSettings = 104;
inline constexpr int kTvStandard = 105;
inline constexpr int kResolution = 106;
inline constexpr int kAspectRatio = 107;
inline constexpr int kAdvancedSetting = 108;
inline constexpr int kSelectLanguage = 109;
inline constexpr int kExit = 110;
inline constexpr int kCreateIsoImage = 111;
// Shares its English text with kDvdFixToc. The language file is keyed by the English text, so both
// ids always get the same translation, and the '&' stays part of the key.
inline constexpr int kFixTocMenu = 112;
inline constexpr int kShowDebugInfo = 113;
inline constexpr int kNtsc = 114;
inline constexpr int kPal = 115;
inline constexpr int kHigh480 = 116;
inline constexpr int kMedium480 = 117;
inline constexpr int kLow240 = 118;
inline constexpr int kHigh576 = 119;
inline constexpr int kMedium576 = 120;
inline constexpr int kLow288 = 121;
inline constexpr int kSelectVideoTs = 122;
// One of three ids whose text is "Done!" (with kBurnDone and kIsoDone); a single line of the
// language file translates all three.
inline constexpr int kDone = 123;
// Takes one %s. Its place between 123 and 124 is harmless, since only the table must be sorted.
inline constexpr int kTaskNotYet = 126;
inline constexpr int kFullScreen = 124;
inline constexpr int kWideScreen = 125;
// GetText never looks this id up in the language file, so it reads "English" whichever language is
// chosen.
inline constexpr int kNeverTranslated = 127;
// Takes two %s: the requested language, then the list of installed ones.
inline constexpr int kLanguageUnknown = 128;
inline constexpr int kLanguageChosen = 129;
inline constexpr int kChooseLanguage = 130;
inline constexpr int kToolsMenu = 131;
inline constexpr int kDebugInfoTitle = 132;
inline constexpr int kCannotOpenImage = 133;
inline constexpr int kBurnSourceFilter = 134;
inline constexpr int kDvdVideoFilter = 135;
inline constexpr int kDiscImageFilter = 136;
inline constexpr int kAnotherJobRunning = 137;
// Takes one %s; each "||||" in its text becomes a blank line.
inline constexpr int kRecorderNotOpened = 138;
inline constexpr int kNeedDirectX = 300;
inline constexpr int kNeedWindows2000 = 301;
inline constexpr int kNeedMmx = 302;
inline constexpr int kCreatingDvd = 401;
inline constexpr int kElapsedTime = 402;
inline constexpr int kRemainingTime = 403;
// Shares "Cancel" with kCancelButton, so the two always translate alike.
inline constexpr int kCancel = 404;
inline constexpr int kCancelling = 405;
inline constexpr int kEncoderTitle = 420;
inline constexpr int kEncodingCaption = 421;
inline constexpr int kVideoFileUnreadable = 422;
inline constexpr int kNotY4m420 = 423;
inline constexpr int kCannotWriteFile = 424;
inline constexpr int kNoVideoBudget = 425;
inline constexpr int kEncodingCancelled = 426;
inline constexpr int kPicturesCoded = 427;
inline constexpr int kBadMatrixText = 428;
inline constexpr int kTaskSlideShow = 1001;
inline constexpr int kTaskVideoFiles = 1002;
inline constexpr int kTaskCamcorder = 1003;
inline constexpr int kTaskDiscImage = 1004;
inline constexpr int kAdvancedTitle = 2000;
inline constexpr int kDiscSize = 2001;
inline constexpr int kDiscSize47 = 2002;
inline constexpr int kDiscSize147 = 2003;
inline constexpr int kDiscSize650 = 2004;
inline constexpr int kDiscSizeCustom = 2005;
inline constexpr int kMatrix = 2006;
inline constexpr int kMatrixStandard = 2007;
inline constexpr int kMatrixAnimation = 2008;
inline constexpr int kCompressAudio = 2009;
inline constexpr int kAudioDelay = 2010;
inline constexpr int kVideoDelay = 2011;
inline constexpr int kStartingNumber = 2012;
inline constexpr int kOk = 2013;
inline constexpr int kCancelButton = 2014;
// Has exactly one %s, so FormatText(id, text) fits it.
inline constexpr int kBadDiscSize = 2015;
inline constexpr int kMakeMenu = 2016;
inline constexpr int kChapterMenus = 2017;
inline constexpr int kMenuBackground = 2018;
inline constexpr int kMenuBackgroundBrowse = 2019;
inline constexpr int kMenuBackgroundFilter = 2020;
inline constexpr int kVideoTaskTitle = 3001;
inline constexpr int kColumnFileName = 3002;
inline constexpr int kColumnDuration = 3003;
inline constexpr int kColumnAudioType = 3004;
inline constexpr int kColumnStart = 3005;
inline constexpr int kColumnEnd = 3006;
inline constexpr int kColumnSize = 3007;
inline constexpr int kColumnSubtitle = 3008;
inline constexpr int kUnableToOpenVideoFile = 3010;
inline constexpr int kReplaceDvd = 3011;
inline constexpr int kUnableToWriteFile = 3012;
inline constexpr int kSubtitleFound = 3013;
// Its text is two adjacent literals that the compiler joins into one. Its trailing "||" becomes a
// final newline.
inline constexpr int kReadyToBurn = 3014;
inline constexpr int kReadyToBurnCaption = 3015;
inline constexpr int kTooManySources = 3016;
inline constexpr int kCannotCreateFolder = 3017;
// Two ints; a translation with other conversions is set aside for the English text.
inline constexpr int kTitleOfTitles = 3018;
// A double for %.0f, then a C string for %s: the variadic FormatText needs c_str(), not a
// std::string.
inline constexpr int kFpsTimeLeft = 3019;
inline constexpr int kDvdNotFinished = 3020;
inline constexpr int kUsingSubtitle = 3021;
inline constexpr int kDvdSourceNoTitle = 3022;
inline constexpr int kStartTitleGap = 3023;
// Three arguments in this order: a C string, an int of seconds, then a double of seconds.
inline constexpr int kRangePastEnd = 3024;
inline constexpr int kDvdFolderBusy = 3025;
inline constexpr int kSourceEndedEarly = 3026;
inline constexpr int kDiscSizeUnreadable = 3027;
inline constexpr int kDiscTooSmall = 3028;
// Two C strings, then a double printed without decimals.
inline constexpr int kTitlesDoNotFit = 3029;
inline constexpr int kAddMedia = 3030;
inline constexpr int kAddSubtitles = 3031;
inline constexpr int kSetSourceRange = 3032;
inline constexpr int kPlay = 3033;
inline constexpr int kRemoveMedia = 3034;
inline constexpr int kCreateDvd = 3035;
inline constexpr int kTotalDvdTime = 3036;
// Two doubles; each "%%" prints a percent sign and takes no argument.
inline constexpr int kDiscFill = 3037;
inline constexpr int kClose = 3038;
inline constexpr int kRemoveSubtitles = 3039;
inline constexpr int kSelectSourceFirst = 3040;
inline constexpr int kFilterAllMedia = 3041;
inline constexpr int kFilterVideo = 3042;
inline constexpr int kFilterDvdVideo = 3043;
inline constexpr int kFilterSlideShow = 3044;
inline constexpr int kFilterAudio = 3045;
inline constexpr int kFilterPictures = 3046;
inline constexpr int kFilterAll = 3047;
inline constexpr int kFilterSubtitles = 3048;
inline constexpr int kSubtitleUnreadable = 3400;
inline constexpr int kSubtitleNoFont = 3401;
inline constexpr int kRangeTitle = 3500;
inline constexpr int kSourceLength = 3501;
inline constexpr int kSetStartTime = 3502;
inline constexpr int kSetEndTime = 3503;
inline constexpr int kRangeEndBeforeStart = 3504;
inline constexpr int kSlideShowTaskTitle = 3300;
inline constexpr int kNoPhotoInList = 3301;
inline constexpr int kSlideShowTotal = 3302;
inline constexpr int kCurrentPhotoNone = 3303;
// Five C strings.
inline constexpr int kCurrentPhoto = 3304;
inline constexpr int kYes = 3305;
inline constexpr int kNo = 3306;
inline constexpr int kEffectNone = 3307;
inline constexpr int kSyncedWithMusic = 3308;
inline constexpr int kPhotosProgressTitle = 3309;
inline constexpr int kLoadingProgress = 3310;
inline constexpr int kPhotoFiles = 3311;
inline constexpr int kNotSlideShowProject = 3312;
inline constexpr int kCannotWriteProject = 3313;
inline constexpr int kPathHasLineBreak = 3314;
inline constexpr int kNotSynced = 3315;
inline constexpr int kProjectSaved = 3316;
inline constexpr int kSlideShowSummary = 3317;
inline constexpr int kPhotoUnreadable = 3318;
inline constexpr int kSoundFileUnreadable = 3319;
// A C string, then an int of seconds.
inline constexpr int kNarrationRaisedShowTime = 3320;
inline constexpr int kCannotOpenProject = 3321;
inline constexpr int kCannotOpenSlideShowFile = 3322;
// Slide-show window, photo effects and rotation
inline constexpr int kAddPhotos = 4000;
inline constexpr int kRemovePhoto = 4001;
inline constexpr int kRemoveAllPhotos = 4002;
// Shares "Photo Setting" with kEffectsTitle, so one translation serves both.
inline constexpr int kPhotoSetting = 4003;
inline constexpr int kRotate = 4004;
inline constexpr int kAddMusic = 4005;
// kRemovePhoto and kRemoveMusic both read "Remove" and always translate alike.
inline constexpr int kRemoveMusic = 4006;
inline constexpr int kAutoSync = 4007;
inline constexpr int kAutoSyncHint = 4008;
inline constexpr int kSaveProject = 4009;
inline constexpr int kLoadProject = 4010;
inline constexpr int kPreview = 4011;
inline constexpr int kAddMusicHint = 4012;
inline constexpr int kColumnPhotoName = 4013;
inline constexpr int kColumnShowTime = 4014;
inline constexpr int kColumnTransitionTime = 4015;
inline constexpr int kColumnTransition = 4016;
inline constexpr int kColumnKenBurns = 4017;
inline constexpr int kColumnNarration = 4018;
inline constexpr int kColumnPath = 4019;
inline constexpr int kColumnMusicName = 4020;
inline constexpr int kBackgroundMusic = 4021;
inline constexpr int kFilterMusic = 4022;
inline constexpr int kSelectPhotosFirst = 4023;
inline constexpr int kSavingProject = 4024;
inline constexpr int kStopPlaying = 4025;
inline constexpr int kCannotPlaySound = 4026;
inline constexpr int kSelectMusicFirst = 4027;
inline constexpr int kPreviewWithoutSound = 4028;
inline constexpr int kEffectsTitle = 4500;
inline constexpr int kEffectsShowTime = 4501;
inline constexpr int kEffectsTransitionTime = 4502;
inline constexpr int kEffectsKenBurns = 4503;
inline constexpr int kEffectsTransition = 4504;
inline constexpr int kEffectsNarration = 4505;
inline constexpr int kNarrationRecord = 4506;
// The text "Stop" is shared with kStopPlaying and kVcrStop; one translation serves all three.
inline constexpr int kNarrationStop = 4507;
inline constexpr int kNarrationErase = 4508;
inline constexpr int kApplyToAll = 4509;
// One int, the seconds.
inline constexpr int kNarrationLength = 4510;
inline constexpr int kMicrophone = 4511;
inline constexpr int kNoMicrophone = 4512;
inline constexpr int kMicrophoneFormat = 4513;
inline constexpr int kNarrationNotRecorded = 4514;
inline constexpr int kRecordingTime = 4515;
inline constexpr int kEffectSample = 4516;
inline constexpr int kRotateTitle = 7001;
inline constexpr int kRotateSelected = 7002;
inline constexpr int kRotateClockwise = 8001;
inline constexpr int kRotate180 = 8002;
inline constexpr int kRotateCounterClockwise = 8003;
inline constexpr int kRotateFailed = 8004;
inline constexpr int kRotatingPhotos = 8005;
// DVD-Video writer
inline constexpr int kDvdCreatingVideoData = 5000;
inline constexpr int kDvdErrorPadding = 5001;
inline constexpr int kDvdErrorScr = 5002;
inline constexpr int kDvdTooEarly = 5003;
inline constexpr int kDvdWrongDts = 5004;
inline constexpr int kDvdCannotWrite = 5005;
inline constexpr int kDvdCannotCreate = 5006;
inline constexpr int kDvdVideoOpenFailed = 5007;
inline constexpr int kDvdAudioOpenFailed = 5008;
inline constexpr int kDvdNoVideo = 5009;
inline constexpr int kDvdCancelled = 5010;
inline constexpr int kDvdTitleSetRange = 5011;
inline constexpr int kDvdTooManyVobus = 5012;
inline constexpr int kDvdFixToc = 5013;
inline constexpr int kDvdNoTitleSet = 5014;
inline constexpr int kDvdBuildCaption = 5015;
inline constexpr int kDvdMuxWarnings = 5016;
inline constexpr int kDvdFixTocDone = 5017;
inline constexpr int kDvdDamagedTitleSet = 5018;
inline constexpr int kEarlierDvdUnchanged = 5019;
// A C string, then two ints of megabytes.
inline constexpr int kNoRoomForDvd = 5020;
inline constexpr int kNoRoomBesideEarlierDvd = 5021;
inline constexpr int kRemoveEarlierDvdHint = 5022;
inline constexpr int kCannotReplaceDvd = 5023;
// Camcorder capture
inline constexpr int kDvInitFailed = 5101;
inline constexpr int kNoTapeVcrDisabled = 5102;
inline constexpr int kNotVcrModeVcrDisabled = 5103;
inline constexpr int kDvLiveCapture = 5104;
inline constexpr int kSceneNotCaptured = 5105;
inline constexpr int kCapturingScene = 5106;
// Two ints: the dropped pictures first, then all pictures.
inline constexpr int kPicturesDropped = 5107;
inline constexpr int kCaptureDeviceFailed = 5108;
// A double, then an int title set number.
inline constexpr int kSceneCaptured = 5109;
inline constexpr int kSoundDropped = 5110;
inline constexpr int kVcrControl = 5111;
inline constexpr int kNoVcrControl = 5112;
// Four C strings, each on its own line through the "||" between them.
inline constexpr int kVcrStatus = 5113;
inline constexpr int kVcrModeRefused = 5114;
inline constexpr int kDeviceTypeVcrName = 5115;
inline constexpr int kDeviceTypeCameraName = 5116;
inline constexpr int kDeviceTypeUnknownName = 5117;
inline constexpr int kTapeIn = 5118;
inline constexpr int kNoTape = 5119;
inline constexpr int kVcrPlay = 5120;
inline constexpr int kVcrStop = 5121;
inline constexpr int kVcrPause = 5122;
inline constexpr int kVcrFastForward = 5123;
inline constexpr int kVcrRewind = 5124;
inline constexpr int kVcrFastPlayForward = 5125;
inline constexpr int kVcrFastPlayReverse = 5126;
inline constexpr int kCamcorderTitle = 5127;
inline constexpr int kCamcorderDevice = 5128;
inline constexpr int kFootageNumber = 5129;
inline constexpr int kSceneLength = 5130;
inline constexpr int kCaptureButton = 5131;
inline constexpr int kPlayAndCapture = 5132;
// An int of megabytes, then a double; the "%%" takes nothing.
inline constexpr int kDiscUsedByScenes = 5133;
// Burning
inline constexpr int kNoRecorder = 6000;
inline constexpr int kSourceTooBig = 6001;
inline constexpr int kInsertBlankDisc = 6002;
inline constexpr int kDiscNotBlank = 6003;
inline constexpr int kCreateDvdDisc = 6004;
inline constexpr int kWritingDvd = 6005;
inline constexpr int kInsertAnotherDisc = 6006;
inline constexpr int kBurnDone = 6007;
inline constexpr int kReserveTrackFailed = 6008;
inline constexpr int kBurnImageSource = 6009;
inline constexpr int kBurnFolderSource = 6010;
// A C string and a double; its conversions read "s f ".
inline constexpr int kBurnDataSize = 6011;
inline constexpr int kTestWriteCaption = 6012;
// Ends in "||", which GetText turns into a trailing newline.
inline constexpr int kTestWriteText1 = 6013;
inline constexpr int kTestWriteText2 = 6014;
inline constexpr int kTestWriteText3 = 6015;
inline constexpr int kDefaultDiscLabel = 6016;
inline constexpr int kEmptyDiscLabel = 6017;
inline constexpr int kSpeedMaximum = 6020;
inline constexpr int kSpeed1x = 6021;
inline constexpr int kSpeed2x = 6022;
inline constexpr int kSpeed24x = 6023;
inline constexpr int kSpeed4x = 6024;
inline constexpr int kSpeed8x = 6025;
inline constexpr int kErrorTrace = 6030;
inline constexpr int kCannotStartStop = 6031;
inline constexpr int kCannotSetCdSpeed = 6032;
// Its text ends in its own '\n', which the "||" conversion leaves as it is.
inline constexpr int kCannotReadCapacity = 6033;
inline constexpr int kModePageTooBig = 6034;
inline constexpr int kNoModePageData = 6035;
inline constexpr int kCannotGetWriteParameters = 6036;
inline constexpr int kCannotSetWriteParameters = 6037;
inline constexpr int kCannotGetTrackInfo = 6038;
// Four unsigned ints printed in hex by %x, in the order the text names them. The text ends in its
// own '\n'.
inline constexpr int kSenseTrace = 6039;
inline constexpr int kWriteDataFailed = 6040;
inline constexpr int kWriteDataFailedNoSense = 6041;
inline constexpr int kCannotSetWriteSpeed = 6042;
inline constexpr int kFormatCapacitiesFailed = 6043;
inline constexpr int kFormatCapacitiesFailed2 = 6044;
inline constexpr int kFormatCapacitiesFailed3 = 6045;
// One unsigned int sector number for %u; a translation using %d instead is rejected as a format.
inline constexpr int kSourceReadFailed = 6050;
inline constexpr int kCannotCloseDisc = 6051;
inline constexpr int kDiscsNotRecorded = 6052;
inline constexpr int kNoSuchRecorder = 6053;
inline constexpr int kNotBurnSource = 6054;
inline constexpr int kBurnCancelled = 6055;
inline constexpr int kNextDiscPrompt = 6056;
// One int, the seconds of the wait.
inline constexpr int kNextDiscPolling = 6057;
inline constexpr int kNextDiscTimeout = 6058;
inline constexpr int kCopiesStopped = 6059;
inline constexpr int kDiscLabel = 6060;
inline constexpr int kRecorderLabel = 6061;
inline constexpr int kSpeedLabel = 6062;
inline constexpr int kCopiesLabel = 6063;
inline constexpr int kBurnButton = 6064;
inline constexpr int kBurnProof = 6065;
inline constexpr int kVerifyingDisc = 6066;
inline constexpr int kDiscVerified = 6067;
// One unsigned sector number for %u.
inline constexpr int kDiscDiffers = 6068;
inline constexpr int kDiscUnreadableAt = 6069;
inline constexpr int kVerifyAfterBurn = 6070;
inline constexpr int kCheckingDvd = 6071;
inline constexpr int kDvdCheckedClean = 6072;
// One int count.
inline constexpr int kDvdCheckFindings = 6073;
inline constexpr int kDvdCheckUnreadable = 6074;
// Disc image
inline constexpr int kIsoWindowTitle = 6400;
// Shares its text with kSelectVideoTs, so both get the same translation.
inline constexpr int kIsoSelectFolder = 6401;
inline constexpr int kIsoNotDvdFolder = 6402;
inline constexpr int kIsoDataSize = 6403;
// Shares "Create ISO Disc Image" with kCreateIsoImage; both translate alike.
inline constexpr int kIsoCreateButton = 6404;
inline constexpr int kIsoCreateFailed = 6405;
inline constexpr int kIsoProgressTitle = 6406;
inline constexpr int kIsoWriting = 6407;
inline constexpr int kIsoDone = 6408;
inline constexpr int kIsoFileFilter = 6409;
inline constexpr int kIsoWriteFailed = 6410;
inline constexpr int kIsoReadFailed = 6411;
inline constexpr int kIsoCancelled = 6412;
inline constexpr int kIsoExists = 6413;
inline constexpr int kIsoFolderUnusable = 6414;
inline constexpr int kIsoBusy = 6415;
// Disc check
inline constexpr int kVerifyClean = 6500;
// A C string, then an int count.
inline constexpr int kVerifyProblems = 6501;
inline constexpr int kVerifyUnreadable = 6502;
inline constexpr int kVerifyPlayer = 6503;
// Takes an unsigned long long. The "ll" is part of the compared conversion, so a translation
// writing %lu or %u falls back to English.
inline constexpr int kVerifySector = 6504;
// An unsigned long long shown in upper-case hex; the "0x" prefix is part of the text.
inline constexpr int kVerifyByte = 6505;
inline constexpr int kUnableToOpenAudio = 9100;
inline constexpr int kUnableToOpenVideo = 9101;
inline constexpr int kUnsupportedAudio = 9102;
inline constexpr int kUnsupportedVideo = 9103;
// Has no conversions: the size limit is written into the text, so GetText alone is enough.
inline constexpr int kPhotoTooBig = 9104;
inline constexpr int kNotARegularFile = 9105;
inline constexpr int kProbeLength = 9110;
inline constexpr int kProbeAudio = 9111;
// Two ints, a double with three decimals, then a C string.
inline constexpr int kProbePicture = 9112;
inline constexpr int kProbeNoAudio = 9113;
inline constexpr int kProbeProgressive = 9114;
inline constexpr int kProbeTopFirst = 9115;
inline constexpr int kProbeBottomFirst = 9116;
inline constexpr int kProbeCannotOpen = 9117;
inline constexpr int kProbeStill = 9118;
// One int, the channel count.
inline constexpr int kProbeMixedDown = 9119;
}  // namespace text

}  // namespace lumivale
