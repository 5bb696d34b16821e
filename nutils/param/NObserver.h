#pragma once
#include "nutils/NObservable.h"
