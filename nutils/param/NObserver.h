#pragma once
#include "nutils/param/NObservable.h"
