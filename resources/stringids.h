// The string table's ids by name. resources/strings.txt holds the texts (one "id<TAB>text" line each); the code
// names a string only through a constant of this file, and no other file defines a string id of its own.
//
// Each name and each number stands here once, and every number is a line of the string table: the test
// `stringids` (scripts/check-string-ids) checks both. Keep each group in number order; an id that starts a run
// of consecutive strings (the first of several columns, modules or presets) is named "...First...".
#pragma once

#include <cstdint>

// The shell: start page, bars, messages, update check.
constexpr uint32_t kHintHomeTab = 105;
constexpr uint32_t kHintRecoverTab = 106;
constexpr uint32_t kHintUndeleteModule = 110;
constexpr uint32_t kHintAdvancedModule = 111;
constexpr uint32_t kHintDeepScanModule = 112;
constexpr uint32_t kHintResumeModule = 113;
constexpr uint32_t kMsgNoDevice = 122;
constexpr uint32_t kPageHelp = 123;  // pages of the web site, each after the site's address
constexpr uint32_t kPageFeedback = 124;
constexpr uint32_t kIdsChecking = 133;
constexpr uint32_t kIdsCheckSucceeded = 135;
constexpr uint32_t kIdsCheckFailed = 138;
constexpr uint32_t kPageWizardDeepScan = 171;
constexpr uint32_t kMsgNoNewVersion = 182;
constexpr uint32_t kTextCaseStudyTab = 208;  // also the tab's hint
constexpr uint32_t kTextDefaultHint = 221;   // the status bar's text when no hint is set
constexpr uint32_t kTextHomeTab = 2033;
constexpr uint32_t kTextRecoverTab = 2034;

// Recovery modules.
constexpr uint32_t kTextFirstModuleName = 2035;  // the module names, in module order

// The found-files page, saving, filter and find.
constexpr uint32_t kIdsFileListFirstColumn = 2800;  // the found-files list's column titles, in order
constexpr uint32_t kIdsHintFilter = 2810;
constexpr uint32_t kIdsHintSave = 2811;
constexpr uint32_t kIdsHintFind = 2812;
constexpr uint32_t kIdsDeletedFile = 2813;
constexpr uint32_t kIdsDeletedFolder = 2814;
constexpr uint32_t kIdsLostFolder = 2815;
constexpr uint32_t kIdsBlueCompressed = 2816;
constexpr uint32_t kIdsGreenEncrypted = 2817;
constexpr uint32_t kIdsSelectedFormat = 2818;
constexpr uint32_t kIdsTotalFormat = 2819;
constexpr uint32_t kIdsBackQuestion = 2820;
constexpr uint32_t kIdsNothingChecked = 2821;
constexpr uint32_t kIdsSelectAFile = 2822;
constexpr uint32_t kIdsInvalidSize = 2823;
constexpr uint32_t kIdsNoFolderPreview = 2824;
constexpr uint32_t kIdsNoCompressedPreview = 2825;
constexpr uint32_t kIdsNoEncryptedPreview = 2826;
constexpr uint32_t kIdsTextTooBig = 2827;
constexpr uint32_t kIdsBadImage = 2828;
constexpr uint32_t kIdsFirst10Mb = 2829;
constexpr uint32_t kIdsLoading = 2830;
constexpr uint32_t kIdsNoTempCopy = 2831;
constexpr uint32_t kIdsExportName = 2832;
constexpr uint32_t kIdsExportQuestion = 2833;
constexpr uint32_t kIdsExportFailed = 2834;  // with what went wrong and its code
constexpr uint32_t kIdsMissionComplete = 2835;
constexpr uint32_t kIdsAlreadyExists = 2836;
constexpr uint32_t kIdsMenuPreview = 2837;
constexpr uint32_t kIdsMenuFirstCommand = 2838;  // the list menu's commands after the preview, in order
constexpr uint32_t kIdsExportFilter = 2841;
constexpr uint32_t kIdsOnRecoveredVolume = 2842;
constexpr uint32_t kIdsSelectFolder = 2850;
constexpr uint32_t kIdsPathMissing = 2851;
constexpr uint32_t kIdsNoSpace = 2852;
constexpr uint32_t kIdsBrowseTitle = 2853;
constexpr uint32_t kIdsSaved = 2854;
constexpr uint32_t kIdsCancelQuestion = 2855;
constexpr uint32_t kIdsPartlySaved = 2856;
constexpr uint32_t kIdsDiskFull = 2857;
constexpr uint32_t kIdsCreated = 2860;
constexpr uint32_t kIdsModified = 2861;
constexpr uint32_t kIdsFirstPreset = 2862;  // the filter's size presets, in order
constexpr uint32_t kIdsBadParameter = 2867;
constexpr uint32_t kIdsNotFound = 2868;
constexpr uint32_t kTextFirstResultWord = 2870;  // the words of the result codes, in DescribeResult's order

// Recovery: volume kinds, progress and scans, device page, candidates, saved results, deep scan.
constexpr uint32_t kTextPhysicalDevice = 3000;
constexpr uint32_t kTextBasicVolume = 3001;
constexpr uint32_t kTextSimpleVolume = 3002;
constexpr uint32_t kTextStripedVolume = 3003;
constexpr uint32_t kTextSpannedVolume = 3004;
constexpr uint32_t kTextMirroredVolume = 3005;
constexpr uint32_t kTextRaid5Volume = 3006;
constexpr uint32_t kTextFoundPartition = 3007;
constexpr uint32_t kCaptionScanningDevices = 3010;
constexpr uint32_t kCaptionBuilding = 3011;
constexpr uint32_t kCaptionReading = 3012;
constexpr uint32_t kCaptionCalculating = 3013;
constexpr uint32_t kMsgContinue = 3014;
constexpr uint32_t kTextLessThanMinute = 3015;
constexpr uint32_t kTextAboutMinutes = 3016;
constexpr uint32_t kTextHoursMinutes = 3017;
constexpr uint32_t kColumnDevice = 3020;
constexpr uint32_t kColumnType = 3021;
constexpr uint32_t kColumnStartSector = 3022;
constexpr uint32_t kColumnCapacity = 3023;
constexpr uint32_t kColumnInformation = 3024;
constexpr uint32_t kTextRecover = 3025;
constexpr uint32_t kTextFullScan = 3026;
constexpr uint32_t kTextClickRecover = 3027;
constexpr uint32_t kTextClickOpenOrFullScan = 3028;
constexpr uint32_t kHintUndelete = 3029;
constexpr uint32_t kHintAdvanced = 3030;
constexpr uint32_t kHintDeepScan = 3031;
constexpr uint32_t kHintOpen = 3032;
constexpr uint32_t kHintRefresh = 3033;
constexpr uint32_t kMsgSelectDevice = 3034;
constexpr uint32_t kMsgSectorSize = 3035;
constexpr uint32_t kMsgInternalError = 3036;
constexpr uint32_t kMsgOpenUseFullScan = 3037;
constexpr uint32_t kMsgOpenUseAdvanced = 3038;
constexpr uint32_t kMsgNoFilesFound = 3039;
constexpr uint32_t kMsgReadFailed = 3040;
constexpr uint32_t kColumnPartition = 3050;
constexpr uint32_t kColumnFileSystem = 3051;
constexpr uint32_t kColumnLabel = 3052;
constexpr uint32_t kColumnSize = 3054;
constexpr uint32_t kColumnSuggested = 3055;
constexpr uint32_t kColumnFilesMatch = 3056;
constexpr uint32_t kColumnFolderMatch = 3057;
constexpr uint32_t kMsgSelectPartition = 3058;
constexpr uint32_t kMsgReturnToDevices = 3059;
constexpr uint32_t kMsgSaveFailed = 3060;
constexpr uint32_t kMsgEmptyPath = 3061;
constexpr uint32_t kTextRaw = 3062;
constexpr uint32_t kMsgPathLeavesFolder = 3064;
constexpr uint32_t kCaptionSaveResult = 3065;
constexpr uint32_t kColumnVolume = 3070;
constexpr uint32_t kColumnModule = 3071;
constexpr uint32_t kColumnDate = 3072;
constexpr uint32_t kMsgSelectHistory = 3073;
constexpr uint32_t kMsgResumeFailed = 3074;
constexpr uint32_t kCaptionOpenResult = 3075;
constexpr uint32_t kTextGroupDocument = 3080;  // the deep scan's type groups
constexpr uint32_t kTextGroupArchive = 3081;
constexpr uint32_t kTextGroupPicture = 3082;
constexpr uint32_t kTextGroupAudioVideo = 3083;
constexpr uint32_t kTextGroupEmail = 3084;
constexpr uint32_t kTextGroupDatabase = 3085;
constexpr uint32_t kTextGroupOther = 3086;
constexpr uint32_t kMsgChooseTypes = 3087;
constexpr uint32_t kPageDeepScan = 3088;  // a page of the web site
constexpr uint32_t kTextNoDiskAccess = 3200;

// Saving: the end message for files that hold zeros where their sectors could not be read.
constexpr uint32_t kIdsSavedWithZeros = 3210;
constexpr uint32_t kIdsAlsoZeros = 3211;
constexpr uint32_t kIdsZeroFilledFile = 3212;
constexpr uint32_t kIdsMoreZeroFilled = 3213;

// Reported failures, the export's new name, the update check and the office previewer run as root.
constexpr uint32_t kIdsLinkNotOpened = 3230;
constexpr uint32_t kMsgHelpNotOpened = 3231;
constexpr uint32_t kIdsExportNewName = 3232;
constexpr uint32_t kIdsNoUpdater = 3233;
constexpr uint32_t kIdsConverterRefused = 3234;

// Dead ends said plainly, long work under the progress dialog, the audio/video player.
constexpr uint32_t kMsgNoPartitionsFound = 3260;
constexpr uint32_t kTextNoUndeleteVolume = 3261;
constexpr uint32_t kMsgNoFilesInPartition = 3262;
constexpr uint32_t kTextCancel = 3263;
constexpr uint32_t kIdsFiltering = 3264;
constexpr uint32_t kIdsExporting = 3265;
constexpr uint32_t kTextPlay = 3266;
constexpr uint32_t kTextPause = 3267;
constexpr uint32_t kTextNoSoundDevice = 3268;

// Saved results that cannot be resumed, and why.
constexpr uint32_t kMsgResumeNotAttached = 3280;  // with the volume and the file
constexpr uint32_t kMsgResumeDamaged = 3281;      // with the file
constexpr uint32_t kMsgResumeUnreadable = 3282;   // with the file
constexpr uint32_t kMsgResumeSeveral = 3283;      // with the volume
constexpr uint32_t kMsgReplaceResult = 3284;      // with the file

// Empty pages said plainly.
constexpr uint32_t kMsgNothingOnVolume = 3285;
constexpr uint32_t kTextOpenNeedsVolume = 3286;

// The update check that failed or was cancelled.
constexpr uint32_t kIdsCheckCancelled = 3287;
constexpr uint32_t kMsgUpdateCheckFailed = 3288;

// Disks left out of the device list, and why: one line per disk or item, after kTextNoDiskAccess's head.
constexpr uint32_t kTextAccessJoinGroup = 3290;
constexpr uint32_t kTextAccessOwnerOnly = 3291;
constexpr uint32_t kTextAccessUnknown = 3292;
constexpr uint32_t kTextBadDiskItems = 3293;

// The help key without its help file.
constexpr uint32_t kMsgHelpMissing = 3294;

// The candidate page's title after a deep scan.
constexpr uint32_t kTextDeepScanFound = 3295;
