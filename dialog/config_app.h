#pragma once

#include "app/win_app.h"

// The program: runs the configuration dialog once and ends when it closes.
class CConfigApp : public CWinApp {
public:
    BOOL InitInstance() override;

protected:
    const MessageMap *GetMessageMap() const override;
};
