#pragma once

#include "config_dlg.h"
#include "settings/settings.h"

// One row per work-around: its field and key, its check box, its label and explanation (base
// numbers to which the language is added) and its INFO button. The table, CConfigDlg::kOptions,
// is config_dlg.cpp's; the files of the dialog's other concerns read it.
struct CConfigDlg::Option {
    int CConfigDlg::*field;
    Setting setting;
    UINT checkBox;
    UINT label;
    UINT info;
    UINT infoButton;
};
