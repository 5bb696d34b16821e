#pragma once
#include "nutils/param/NUIParam.h"
