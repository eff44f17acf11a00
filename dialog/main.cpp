#include "config_app.h"

CConfigApp theApp;
