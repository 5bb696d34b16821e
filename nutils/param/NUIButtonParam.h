#pragma once
#include "nutils/NUIParam.h"
