// Every resource identifier of Kastru, and the names and numbers that the resources share with
// the code and the build. Plain #defines only: windres, CMake and the scripts read this file too.
#pragma once

// The dialog's caption: the template's, and the one by which a second start finds the running
// dialog. A narrow literal; the code writes L"" KASTRU_CAPTION for its UTF-16 form.
#define KASTRU_CAPTION "WavrelConfigTool"
// The release that the dialog's top line shows and that names the package for players.
#define KASTRU_RELEASE "2.1"
// The version record's number, of the file and of the product; its two texts are these digits as
// written here.
#define KASTRU_VERSION 1, 0, 0, 1
// A macro's value as a string literal: KASTRU_TEXT(KASTRU_VERSION) is "1, 0, 0, 1".
#define KASTRU_TEXT_OF(...) #__VA_ARGS__
#define KASTRU_TEXT(...) KASTRU_TEXT_OF(__VA_ARGS__)

// Dialog template
#define IDD_CONFIG_DIALOG 102

// Icon
#define IDI_APP_ICON 128

// Controls of the configuration dialog; IDOK and IDCANCEL (the remove button) come from
// windows.h
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
#define IDC_LANGUAGE_GROUP 1000
#define IDC_LANG_GERMAN 1001
#define IDC_LANG_ENGLISH 1002
#define IDC_VERSION_TEXT 1003
#define IDC_DESCRIPTION_TEXT 1004
#define IDC_OPT_HIGHSPEED 1005
#define IDC_OPT_PAGESYNC 1006
#define IDC_OPT_NOSOUND 1007
#define IDC_OPT_TRAILBUG 1008
#define IDC_INFO_TEXT 1009
#define IDC_INFO_HIGHSPEED 1010
#define IDC_INFO_PAGESYNC 1011
#define IDC_INFO_NOSOUND 1012
#define IDC_INFO_TRAILBUG 1013
#define IDC_OPTIONS_GROUP 1014

// Texts. IDS_VERSION is one text for both languages; every other number is the German text,
// and the English one follows at the next number.
#define IDS_VERSION 1
#define IDS_DESCRIPTION 2
#define IDS_LANGUAGE_CAPTION 4
#define IDS_HIGHSPEED_LABEL 6
#define IDS_HIGHSPEED_INFO 8
#define IDS_PAGESYNC_LABEL 10
#define IDS_PAGESYNC_INFO 12
#define IDS_NOSOUND_LABEL 14
#define IDS_NOSOUND_INFO 16
#define IDS_TRAILBUG_LABEL 18
#define IDS_TRAILBUG_INFO 20
#define IDS_OPTIONS_CAPTION 22
#define IDS_INFO_PROMPT 24
#define IDS_REMOVE_BUTTON 26
#define IDS_REMOVE_CONFIRM 28
#define IDS_WRITE_FAILED 30
#define IDS_READ_FAILED 32
#define IDS_FILE_FORM 34
#define IDS_RESTART_AS_ADMIN 36
#define IDS_STOPPED_AT 38
