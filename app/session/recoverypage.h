// The program's pages by name. The main pages are the ones the tabs choose, in tab order; the recovery pages are
// the ones inside the recovery main page, in the order the main frame adds them. A saved scan result records the
// recovery page it was shown on by its number, so the numbers never change.
#pragma once

enum MainPage : int {
    kStartMainPage = 0,
    kRecoveryMainPage = 1,
    kHelpMainPage = 2,  // the case-study page, or the quick-help page
};

enum RecoveryPage : int {
    kNoRecoveryPage = -1,  // no main window shows one
    kDevicePage = 0,
    kLostPartitionPage = 1,
    kCandidatePage = 2,
    kFileListPage = 3,
    kResumePage = 4,
};
